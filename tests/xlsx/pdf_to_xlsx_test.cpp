/*
 * Exercises pdf_to_xlsx end to end. Each case builds a PDF from TestPage descriptions, converts it
 * in a fresh temporary folder, and validates the workbook against the OOXML schema. It then reads
 * the workbook back through a Python openpyxl script, whose output is the sheet name and row count
 * followed by one "reference|type|quoted value" line per cell. The failing cases check that an
 * existing output is left byte for byte and that no extra file remains in the folder.
 */
#include "xlsx/pdf_to_xlsx.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "ooxml_checks.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::TestPage;

// A nonzero exit records a failure, but the output is still returned so the comparison shows what
// the script printed.
std::string read_with_openpyxl(const std::string& file) {
    const auto result = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/xlsx/read_xlsx.py") +
        " " + testing::shell_quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// The entries check proves the conversion leaves only the input and the output in the folder, with
// no temporary behind.
std::string convert(const std::vector<TestPage>& pages) {
    TempDir dir;
    testing::write_test_pdf(dir.file("in.pdf"), pages);
    pdf_to_xlsx(dir.file("in.pdf"), dir.file("out.xlsx"));
    const auto schema = testing::check_ooxml_schema(dir.file("out.xlsx"));
    // Passes only if no part fails validation and the worksheet part is reported as valid.
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
    EXPECT_NE(schema.output.find("xl/worksheets/sheet1.xml validates"), std::string::npos)
        << schema.output;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "out.xlsx"}));
    return read_with_openpyxl(dir.file("out.xlsx"));
}

TEST(PdfToXlsx, WorkedLayout) {
    TestPage first;
    // The table's empty Qty cell produces no B3 at all, and the loose text on this page produces
    // no cell.
    testing::ruled_table(first, 72, 100, 80, 20, {{"Item", "Qty", "Price"}, {"Bolt", "", "0.20"}});
    testing::ruled_table(first, 72, 200, 80, 20, {{"Total", "12"}});
    first.text(72, 400, 12, "Text on a page with tables is not written");
    TestPage second;
    second.text(72, 100, 12, "Delivery note").text(72, 160, 12, "Shipped 3 May");
    // Page 1's header is in row 1, the first table in rows 2–3, a blank row, then the one-row
    // table in row 5. Rows 6 and 7 stay blank before page 2's header in row 8, and that page's two
    // lines fill rows 9 and 10.
    EXPECT_EQ(convert({first, second}),
              "sheets=PDF Extract rows=10\n"
              "A1|s|\"Page 1\"\n"
              "A2|s|\"Item\"\nB2|s|\"Qty\"\nC2|s|\"Price\"\n"
              "A3|s|\"Bolt\"\nC3|s|\"0.20\"\n"
              "A5|s|\"Total\"\nB5|s|\"12\"\n"
              "A8|s|\"Page 2\"\n"
              "A9|s|\"Delivery note\"\n"
              "A10|s|\"Shipped 3 May\"\n");
}

TEST(PdfToXlsx, FormulaLikeValuesStayText) {
    TestPage page;
    testing::ruled_table(page, 72, 100, 80, 20, {{"=1+2", "0.20", "2024-05-03"}});
    // Every value keeps type s, so none is read as a formula, a number or a date.
    EXPECT_EQ(convert({page}),
              "sheets=PDF Extract rows=2\n"
              "A1|s|\"Page 1\"\nA2|s|\"=1+2\"\nB2|s|\"0.20\"\nC2|s|\"2024-05-03\"\n");
}

TEST(PdfToXlsx, PagesWithoutContentAndPageNumbers) {
    // With no pages there are no cells, yet openpyxl still reports one row for the empty sheet.
    EXPECT_EQ(convert({}), "sheets=PDF Extract rows=1\n");
    const std::vector<TestPage> ten_blank_pages(10);
    const std::string cells = convert(ten_blank_pages);
    // Each blank page still gets its header two rows after the previous one, so page n lands in
    // row 2n − 1: page 9 in row 17 and page 10 in row 19.
    EXPECT_NE(cells.find("A17|s|\"Page 9\"\nA19|s|\"Page 10\"\n"), std::string::npos) << cells;
}

TEST(PdfToXlsx, CellTooLongForTheSheetFailsNamingThePageAndKeepsTheOldOutput) {
    TempDir dir;
    TestPage first;
    testing::ruled_table(first, 72, 100, 80, 20, {{"fine"}});
    TestPage second;
    // The first page is valid, so the error must come from page 2, whose single text is 233
    // characters over the limit.
    second.rect(72, 100, 272, 140).text(80, 130, 0.01, std::string(33'000, 'x'));
    testing::write_test_pdf(dir.file("long.pdf"), {first, second});
    testing::write_file(dir.file("long.xlsx"), "old workbook");
    try {
        pdf_to_xlsx(dir.file("long.pdf"), dir.file("long.xlsx"));
        FAIL() << "a cell of 33,000 characters was written";
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write " + dir.file("long.xlsx") +
                      ": page 2 has a text of 33000 characters, more than a cell holds (32767)");
    }
    // The refused conversion leaves the earlier file unchanged and no temporary beside it.
    EXPECT_EQ(testing::read_file(dir.file("long.xlsx")), "old workbook");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"long.pdf", "long.xlsx"}));
}

TEST(PdfToXlsx, UnreadablePdfLeavesTheOutputFolderAsItWas) {
    TempDir dir;
    // The file has only a header line, so reading fails with PdfError before anything is written.
    testing::write_file(dir.file("broken.pdf"), "%PDF-1.4 but nothing else");
    testing::write_file(dir.file("broken.xlsx"), "old workbook");
    EXPECT_THROW(pdf_to_xlsx(dir.file("broken.pdf"), dir.file("broken.xlsx")), PdfError);
    EXPECT_EQ(testing::read_file(dir.file("broken.xlsx")), "old workbook");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"broken.pdf", "broken.xlsx"}));
}

}  // namespace
}  // namespace quorvane
