/*
 * Tests ExtractSheet, which lays extracted pages out on one worksheet through a CellSink. Each
 * page starts with a "Page N" row, followed by its table rows or trimmed text lines. Each table is
 * followed by one blank row, and each page by another. next_row reports the first unused row.
 * RecordingSink turns every write into an "A1=text" line, and NullSink discards writes for layouts
 * that reach the worksheet's limits, where WriteError must name the file, the page and the limit.
 */
#include "xlsx/extract_sheet.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "core/errors.hpp"
#include "xlsx/cell_text.hpp"

namespace quorvane::xlsx {
namespace {

// Keeps the cells as "A1=text" lines, so a layout reads like the sheet.
struct RecordingSink : CellSink {
    std::string cells;
    void write_text(std::uint32_t row, std::uint32_t column, std::string_view text) override {
        std::string name;
        // Bijective base 26: 26 gives "Z", and 27 gives "AA" because (27-1)%26 is 0, then
        // (27-1)/26 is 1, which again gives 'A'.
        for (std::uint32_t c = column; c > 0; c = (c - 1) / 26) {
            name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
        }
        // Text is kept raw, so a value containing a line break spans two lines of the recording.
        cells += name + std::to_string(row) + "=" + std::string(text) + "\n";
    }
};

// Writes nothing, for layouts that run to the sheet's limits.
struct NullSink : CellSink {
    void write_text(std::uint32_t, std::uint32_t, std::string_view) override {}
};

TEST(ExtractSheet, WorkedLayoutTakesTheRowsOfTheExample) {
    RecordingSink sink;
    ExtractSheet sheet(sink, "out.xlsx");
    sheet.add_table_page(
        1, {{{"Item", "Qty", "Price"}, {"Bolt", std::nullopt, "0.20"}}, {{"Total", "12"}}});
    sheet.add_text_page(2, "  Delivery note\n\n   \nShipped 3 May  ");
    EXPECT_EQ(sink.cells,
              "A1=Page 1\nA2=Item\nB2=Qty\nC2=Price\nA3=Bolt\nC3=0.20\nA5=Total\nB5=12\n"
              "A8=Page 2\nA9=Delivery note\nA10=Shipped 3 May\n");
    EXPECT_EQ(sheet.next_row(), 12u);
}

TEST(ExtractSheet, BlankRowsForEmptyRowsTablesAndPages) {
    struct Case {
        const char* name;
        std::vector<extract::Table> tables;  // empty: a page without tables, with `text`
        std::string text;
        std::string cells;
        std::uint64_t next_row;
    };
    // Row counts follow the blank-row rule: an empty table still costs its trailing blank row, so
    // two empty tables give 1 + 2 + 1 and next_row 5.
    const std::vector<Case> cases = {
        {"empty and absent-only rows keep their row",
         {{{"a"}, {}, {std::nullopt, std::nullopt}, {"b"}}},
         "",
         "A1=Page 1\nA2=a\nA5=b\n",
         8},
        {"tables that are all empty", {{}, {}}, "", "A1=Page 1\n", 5},
        {"a page with neither tables nor text", {}, "", "A1=Page 1\n", 3},
        {"blank lines, no-break spaces and other white space",
         {},
         "\n \xc2\xa0\xc2\xa0\n\t\r\n\xe3\x80\x80\x0b\xe2\x80\xa8",
         "A1=Page 1\n",
         3},
        {"a value keeps its line break and padding; a text line is split and trimmed",
         {{{" two\nlines "}}},
         "",
         "A1=Page 1\nA2= two\nlines \n",
         5},
        {"text lines break at every line separator",
         {},
         " one\r\ntwo\xc2\x85three\xe2\x80\xa9 four ",
         "A1=Page 1\nA2=one\nA3=two\nA4=three\nA5=four\n",
         7},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        ExtractSheet sheet(sink, "out.xlsx");
        // An empty tables vector selects add_text_page, so cases with tables ignore their text.
        if (c.tables.empty()) {
            sheet.add_text_page(1, c.text);
        } else {
            sheet.add_table_page(1, c.tables);
        }
        EXPECT_EQ(sink.cells, c.cells) << c.name;
        EXPECT_EQ(sheet.next_row(), c.next_row) << c.name;
    }
}

TEST(ExtractSheet, PageNumbersHaveNoLeadingZeros) {
    RecordingSink sink;
    ExtractSheet sheet(sink, "out.xlsx");
    for (int page = 1; page <= 10; ++page) {
        // An empty text page still takes its heading row and a blank row, so page 10's heading
        // lands on row 1 + 2 * 9 = 19.
        sheet.add_text_page(page, "");
    }
    EXPECT_NE(sink.cells.find("A19=Page 10\n"), std::string::npos) << sink.cells;
}

void expect_limit_error(const std::function<void(ExtractSheet&)>& layout,
                        const std::string& message) {
    NullSink sink;
    ExtractSheet sheet(sink, "out.xlsx");
    try {
        layout(sheet);
        // FAIL() returns from this function instead of throwing, so the catch below does not
        // swallow it; an exception of any other type reaches gtest.
        FAIL() << "no error for: " << message;
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST(ExtractSheet, ContentBeyondTheSheetsLimitsFailsNamingPageAndLimit) {
    // Rows: a table whose value lands one row past the last.
    expect_limit_error(
        [](ExtractSheet& sheet) {
            // Table row i goes to sheet row i + 2, so the last index, max_rows - 1, needs row
            // max_rows + 1.
            extract::Table table(max_rows - 1);
            table.push_back({"x"});
            sheet.add_table_page(3, {table});
        },
        "Cannot write out.xlsx: page 3 needs row 1048577, past the last row of a worksheet "
        "(1048576)");
    // Columns: a value in column 16,385.
    expect_limit_error(
        [](ExtractSheet& sheet) {
            // max_columns default entries plus "x" make max_columns + 1 entries, one more than a
            // worksheet has columns.
            extract::Row row(max_columns);
            row.push_back("x");
            sheet.add_table_page(2, {{row}});
        },
        "Cannot write out.xlsx: page 2 has a table row of more than 16384 values, the columns "
        "of a worksheet");
    // Cell text, counted in UTF-16 code units: 16,384 characters outside the BMP are 32,768.
    std::string astral;
    for (std::size_t i = 0; i < 16'384; ++i) {
        // The length is checked in UTF-16 units rather than bytes; the 65,536 bytes here are not
        // what the message reports.
        astral += "\xf0\x9f\x98\x80";
    }
    expect_limit_error([&](ExtractSheet& sheet) { sheet.add_table_page(1, {{{astral}}}); },
                       "Cannot write out.xlsx: page 1 has a text of 32768 characters, more than "
                       "a cell holds (32767)");
}

TEST(ExtractSheet, ContentRightAtTheLimitsIsWritten) {
    NullSink sink;
    ExtractSheet sheet(sink, "out.xlsx");
    // These rows hold exactly max_columns entries; the tall table's last value lands on row
    // max_rows, and its text is exactly max_cell_length.
    extract::Row wide(max_columns - 1);
    wide.push_back("x");
    extract::Table tall(max_rows - 2);
    tall.push_back({std::string(max_cell_length, 'x')});
    EXPECT_NO_THROW(sheet.add_table_page(1, {{wide}}));
    // The tall table needs a fresh sheet: on the first sheet, the wide table's rows would push it
    // past the last row. The test also expects no error from the blank rows that would fall past
    // that limit.
    ExtractSheet tall_sheet(sink, "out.xlsx");
    EXPECT_NO_THROW(tall_sheet.add_table_page(1, {tall}));
}

// The cell-length limit in the tests above is counted this way, which is why the four-byte
// characters count double.
TEST(CellText, Utf16LengthCountsAsSpreadsheetsDo) {
    EXPECT_EQ(utf16_length(""), 0u);
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("\xc3\xa9\xe2\x82\xac"), 2u);  // two BMP characters, five bytes
    EXPECT_EQ(utf16_length("\xf0\x9f\x98\x80"), 2u);      // one surrogate pair
    EXPECT_EQ(utf16_length("\xff\xfe"), 2u);              // invalid bytes, one U+FFFD each
}

}  // namespace
}  // namespace quorvane::xlsx
