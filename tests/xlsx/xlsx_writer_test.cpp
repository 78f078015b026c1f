/*
 * Exercises SheetWriter and ExtractSheet directly, without a PDF. Cells are written, read back
 * with the openpyxl script, and checked against the OOXML schema. The tests also cover the cell,
 * row and column limits, errors that name the intended workbook rather than the path actually
 * written, and SafeOutput keeping an existing file when writing fails. On glibc, one test checks
 * that the library's gmtime calls reach the program's per-thread gmtime.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "ooxml_checks.hpp"
#include "temp_dir.hpp"
#include "xlsx/cell_text.hpp"
#include "xlsx/extract_sheet.hpp"
#include "xlsx/sheet_writer.hpp"

namespace quorvane::xlsx {
namespace {

using testing::TempDir;

// Only the lossless-values test asks for --unescape.
std::string read_with_openpyxl(const std::string& file, bool unescape = false) {
    const auto result = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/xlsx/read_xlsx.py") +
        " " + testing::shell_quote(file) + (unescape ? " --unescape" : ""));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// Two pages: two tables with an absent value and a short row (and text, which is not written),
// then a page without tables whose text has padded and blank lines.
void write_worked_layout(ExtractSheet& sheet) {
    // The arguments are a page number, then the page's tables, each a list of rows of optional
    // cells; nullopt is a cell with no value.
    sheet.add_table_page(
        1, {{{"Item", "Qty", "Price"}, {"Bolt", std::nullopt, "0.20"}}, {{"Total", "12"}}});
    // Going by the expected cells, each line is trimmed and blank or whitespace-only lines are
    // dropped, which leaves only rows 9 and 10.
    sheet.add_text_page(2, "  Delivery note\n\n   \nShipped 3 May  ");
}

const char* const worked_layout_cells =
    "A1|s|\"Page 1\"\n"
    "A2|s|\"Item\"\n"
    "B2|s|\"Qty\"\n"
    "C2|s|\"Price\"\n"
    "A3|s|\"Bolt\"\n"
    "C3|s|\"0.20\"\n"
    "A5|s|\"Total\"\n"
    "B5|s|\"12\"\n"
    "A8|s|\"Page 2\"\n"
    "A9|s|\"Delivery note\"\n"
    "A10|s|\"Shipped 3 May\"\n";

TEST(XlsxWriter, WorkedLayoutReadsBackCellByCellInOpenpyxl) {
    TempDir dir;
    const std::string file = dir.file("extract.xlsx");
    {
        SheetWriter writer(file, file, "PDF Extract");
        // The second argument is the workbook named in error messages, here the same path the
        // writer writes to.
        ExtractSheet sheet(writer, file);
        write_worked_layout(sheet);
        // The last text line is in row 10 and row 11 stays blank, so the next free row is 12.
        EXPECT_EQ(sheet.next_row(), 12u);
        writer.close();
    }
    EXPECT_EQ(read_with_openpyxl(file),
              std::string("sheets=PDF Extract rows=10\n") + worked_layout_cells);

    const auto schema = testing::check_ooxml_schema(file);
    // This is the only test that also requires the schema checker to exit with status 0.
    EXPECT_EQ(schema.status, 0) << schema.output;
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
    EXPECT_NE(schema.output.find("xl/worksheets/sheet1.xml validates"), std::string::npos)
        << schema.output;
}

TEST(XlsxWriter, EmptyWorkbookHasOneEmptySheetThatPassesTheSchemaCheck) {
    TempDir dir;
    const std::string file = dir.file("empty.xlsx");
    {
        SheetWriter writer(file, file, "PDF Extract");
        writer.close();
    }
    // The closed writer still produces one sheet with the given name, which openpyxl reports as
    // one row.
    EXPECT_EQ(read_with_openpyxl(file), "sheets=PDF Extract rows=1\n");
    const auto schema = testing::check_ooxml_schema(file);
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
}

TEST(XlsxWriter, ValuesAreStoredAsTextAndReadBackLosslessly) {
    // Formula-, number- and date-like text must stay strings, and control characters including NUL
    // must come back. Literal "_x0041_" and "_x005F_x0041_" sequences must not be decoded, and
    // neither must malformed ones followed by control characters. The two noncharacters must be
    // kept, an invalid byte must come back as the replacement character, and XML specials and a
    // four-byte character must survive.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=1+2", "\"=1+2\""},
        {"0.20", "\"0.20\""},
        {"2024-05-03", "\"2024-05-03\""},
        {"tab\tand\nline feed", "\"tab\\tand\\nline feed\""},
        {"bell\x07"
         "cr\r",
         "\"bell\\u0007cr\\r\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"_x0041_ and _X0041_ and _x004_", "\"_x0041_ and _X0041_ and _x004_\""},
        {"_x005F_x0041_", "\"_x005F_x0041_\""},
        {std::string("_x0041\x16|_x0042\r|_x0043") + '\0',
         "\"_x0041\\u0016|_x0042\\r|_x0043\\u0000\""},
        {"\xef\xbf\xbe|\xef\xbf\xbf", "\"\xef\xbf\xbe|\xef\xbf\xbf\""},
        {"bad\xff", "\"bad\xef\xbf\xbd\""},
        {"<&> \xf0\x9f\x98\x80", "\"<&> \xf0\x9f\x98\x80\""},
    };
    TempDir dir;
    const std::string file = dir.file("values.xlsx");
    // Each case fills one row, so the row count equals the number of cases.
    std::string expected = "sheets=PDF Extract rows=" + std::to_string(cases.size()) + "\n";
    {
        SheetWriter writer(file, file, "PDF Extract");
        for (std::size_t i = 0; i < cases.size(); ++i) {
            writer.write_text(static_cast<std::uint32_t>(i + 1), 1, cases[i].first);
            expected.append("A").append(std::to_string(i + 1)).append("|s|");
            expected.append(cases[i].second).append("\n");
        }
        writer.close();
    }
    EXPECT_EQ(read_with_openpyxl(file, true), expected);
    const auto schema = testing::check_ooxml_schema(file);
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
}

// Kept with xml:space="preserve", as Excel writes it; the transitional worksheet schema does not
// declare that attribute, so this file is left out of the schema check.
TEST(XlsxWriter, WhiteSpaceAtTheEndsOfAValueIsKept) {
    TempDir dir;
    const std::string file = dir.file("padded.xlsx");
    {
        SheetWriter writer(file, file, "PDF Extract");
        writer.write_text(1, 1, "  padded ");
        // A tab and a line feed at the ends count as padding too and must be kept.
        writer.write_text(1, 2, "\tand\n");
        writer.close();
    }
    EXPECT_EQ(read_with_openpyxl(file),
              "sheets=PDF Extract rows=1\nA1|s|\"  padded \"\nB1|s|\"\\tand\\n\"\n");
}

TEST(XlsxWriter, FailureLeavesTheExistingOutputAndNoTemporary) {
    TempDir dir;
    const std::string output = dir.file("report.xlsx");
    testing::write_file(output, "old workbook");
    try {
        SafeOutput safe(output);
        // The writer writes to the temporary path given by SafeOutput, but the error must name
        // report.xlsx.
        SheetWriter writer(safe.temp_path(), output, "PDF Extract");
        ExtractSheet sheet(writer, output);
        sheet.add_text_page(1, "fine");
        // One character over max_cell_length makes the second page throw, unwinding the sheet,
        // writer and SafeOutput.
        sheet.add_text_page(2, std::string(max_cell_length + 1, 'x'));
        FAIL() << "an oversized cell was accepted";
    } catch (const WriteError& error) {
        EXPECT_NE(std::string(error.what()).find(output), std::string::npos) << error.what();
    }
    EXPECT_EQ(testing::read_file(output), "old workbook");
    // Only the old file remains afterwards; no temporary is left.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.xlsx"});
}

TEST(XlsxWriter, CellsOutsideTheSheetAreRefusedNotWrappedRound) {
    TempDir dir;
    SheetWriter writer(dir.file("x.xlsx"), "x.xlsx", "PDF Extract");
    // A column one past max_columns, a row one past max_rows, and row 0 each throw instead of
    // landing elsewhere on the sheet.
    EXPECT_THROW(writer.write_text(1, max_columns + 1, "x"), WriteError);
    EXPECT_THROW(writer.write_text(max_rows + 1, 1, "x"), WriteError);
    EXPECT_THROW(writer.write_text(0, 1, "x"), WriteError);
}

TEST(XlsxWriter, UnwritablePlaceIsAWriteErrorNamingTheWorkbook) {
    TempDir dir;
    // The folder "missing" does not exist, so the failure surfaces at close and must name
    // wanted.xlsx, not the real path.
    SheetWriter writer(dir.file("missing/x.xlsx"), "wanted.xlsx", "PDF Extract");
    try {
        writer.close();
        FAIL();
    } catch (const WriteError& error) {
        EXPECT_NE(std::string(error.what()).find("wanted.xlsx"), std::string::npos) << error.what();
    }
}

#if defined(__GLIBC__)
// Workbooks are closed on several threads at once, and the library formats their dates with
// gmtime(): it must bind to the program's gmtime(), whose buffer is the calling thread's, not to
// glibc's one buffer for the process.
TEST(XlsxWriter, TheLibraryFormatsItsDatesWithAGmtimeOfTheCallingThread) {
    TempDir dir;
    // Four workbooks are closed on four threads at once, so any date formatting in the library
    // runs concurrently.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&dir, i] {
            const std::string file = dir.file(std::to_string(i) + ".xlsx");
            SheetWriter writer(file, file, "PDF Extract");
            writer.close();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The name gmtime resolved through the global symbol scope must be the same function this
    // program calls.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "gmtime"), reinterpret_cast<void*>(&gmtime));
    const std::time_t now = std::time(nullptr);
    const std::tm* here = gmtime(&now);
    const std::tm* there = nullptr;
    std::thread([&] { there = gmtime(&now); }).join();
    // Another thread's call must return a different buffer from this thread's.
    EXPECT_NE(here, there);
}
#endif

}  // namespace
}  // namespace quorvane::xlsx
