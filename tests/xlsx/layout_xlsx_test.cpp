// The layout workbook from hand-made PDFs: tables without rules or with rules one way only,
// the text around them, and numbers read as the document writes them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml_checks.hpp"
#include "pdf/extract_pdf.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"
#include "xlsx/pdf_to_xlsx.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::TestPage;

// Helvetica's advance widths in thousandths of an em, for the characters these tables use:
// right-aligned text is placed from its width.
double helvetica_width(const std::string& text, double size) {
    double units = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            units += 556;
        } else if (c == '.' || c == ',') {
            units += 278;
        } else if (c == '(' || c == ')' || c == '-') {
            units += 333;
        } else if (c == '%') {
            units += 889;
        } else if (c == ' ') {
            units += 278;
        } else {
            units += 556;  // near enough for the letters of these tests
        }
    }
    return units * size / 1000;
}

TestPage& right(TestPage& page, double x1, double baseline, const std::string& text) {
    return page.text(x1 - helvetica_width(text, 10), baseline, 10, text);
}

// Writes one row: a label at `x` (indented by `indent`), then right-aligned values whose right
// edges are `rights`; an empty value writes nothing.
void row(TestPage& page, double baseline, const std::string& label,
         const std::vector<std::string>& values, const std::vector<double>& rights,
         double indent = 0) {
    if (!label.empty()) {
        page.text(72 + indent, baseline, 10, label);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].empty()) {
            right(page, rights[i], baseline, values[i]);
        }
    }
}

std::string sha256_of(const std::string& file) {
    const auto result = testing::run_command("sha256sum " + testing::shell_quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output.substr(0, 64);
}

std::string read_looks(const std::string& file) {
    const auto result = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/xlsx/read_xlsx.py") +
        " " + testing::shell_quote(file) + " --looks");
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

std::string convert_layout(const std::vector<TestPage>& pages) {
    TempDir dir;
    testing::write_test_pdf(dir.file("in.pdf"), pages);
    pdf_to_xlsx(dir.file("in.pdf"), dir.file("out.xlsx"), {}, nullptr, true);
    const auto schema = testing::check_ooxml_schema(dir.file("out.xlsx"));
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.pdf", "out.xlsx"}));
    return read_looks(dir.file("out.xlsx"));
}

const std::vector<double> three = {300, 380, 460};

TEST(LayoutXlsx, UnruledReportWithTextAroundIt) {
    TestPage page;
    page.text(72, 60, 14, "Quarterly report").text(72, 80, 10, "Figures in EUR.");
    row(page, 110, "Department", {"2023", "2024", "Change"}, three);
    row(page, 125, "Finance", {"593,846.33", "550,874.68", "7.2%"}, three);
    row(page, 139, "Sales", {"1,204.50", "(310.00)", "-3.1%"}, three, 12);
    row(page, 153, "Operations", {"42,971.65", "", "0.4%"}, three);
    row(page, 167, "Total", {"638,022.48", "550,564.68", "5.9%"}, three);
    page.text(72, 200, 10, "Note: amounts rounded.");
    EXPECT_EQ(convert_layout({page}),
              "sheets=PDF Extract rows=10\n"
              "A1|s|\"Page 1\"|General\n"
              "A2|s|\"Quarterly report\"|General\n"
              "A3|s|\"Figures in EUR.\"|General\n"
              "A4|s|\"Department\"|General|bold\nB4|s|\"2023\"|General|bold\n"
              "C4|s|\"2024\"|General|bold\nD4|s|\"Change\"|General|bold\n"
              "A5|s|\"Finance\"|General\nB5|n|593846.33|#,##0.00\nC5|n|550874.68|#,##0.00\n"
              "D5|n|0.072|0.0%\n"
              "A6|s|\"Sales\"|General\nB6|n|1204.5|#,##0.00\nC6|n|-310|0.00;(0.00)\n"
              "D6|n|-0.031|0.0%\n"
              "A7|s|\"Operations\"|General\nB7|n|42971.65|#,##0.00\nD7|n|0.004|0.0%\n"
              "A8|s|\"Total\"|General\nB8|n|638022.48|#,##0.00\nC8|n|550564.68|#,##0.00\n"
              "D8|n|0.059|0.0%\n"
              "A10|s|\"Note: amounts rounded.\"|General\n"
              "merged=\n");
}

TEST(LayoutXlsx, WrappedHeaderIsOneRow) {
    TestPage page;
    // "Amount" wraps over "(EUR)", the other headings stand on the second line.
    right(page, 460, 96, "Amount");
    row(page, 110, "Region", {"2023", "2024", "(EUR)"}, three);
    row(page, 125, "North", {"1,000", "1,100", "12.50"}, three);
    row(page, 139, "South", {"900", "950", "7.25"}, three);
    EXPECT_EQ(convert_layout({page}),
              "sheets=PDF Extract rows=4\n"
              "A1|s|\"Page 1\"|General\n"
              "A2|s|\"Region\"|General|bold\nB2|s|\"2023\"|General|bold\n"
              "C2|s|\"2024\"|General|bold\nD2|s|\"Amount\\n(EUR)\"|General|bold\n"
              "A3|s|\"North\"|General\nB3|n|1000|#,##0\nC3|n|1100|#,##0\nD3|n|12.5|0.00\n"
              "A4|s|\"South\"|General\nB4|n|900|0\nC4|n|950|0\nD4|n|7.25|0.00\n"
              "merged=\n");
}

TEST(LayoutXlsx, MergedHeaderSpansItsColumns) {
    TestPage page;
    page.text(310, 96, 10, "Revenue");
    row(page, 110, "Region", {"2023", "2024", "Share"}, three);
    row(page, 125, "North", {"1,000", "1,100", "12.5%"}, three);
    row(page, 139, "South", {"900", "950", "7.25%"}, three);
    EXPECT_EQ(convert_layout({page}),
              "sheets=PDF Extract rows=5\n"
              "A1|s|\"Page 1\"|General\n"
              "B2|s|\"Revenue\"|General|bold\n"
              "A3|s|\"Region\"|General|bold\nB3|s|\"2023\"|General|bold\n"
              "C3|s|\"2024\"|General|bold\nD3|s|\"Share\"|General|bold\n"
              "A4|s|\"North\"|General\nB4|n|1000|#,##0\nC4|n|1100|#,##0\nD4|n|0.125|0.0%\n"
              "A5|s|\"South\"|General\nB5|n|900|0\nC5|n|950|0\nD5|n|0.0725|0.00%\n"
              "merged=B2:C2\n");
}

// As a spreadsheet prints a sheet without grid lines: each text at the left of its cell, each
// number at the right, so the headings stand in the gaps between the columns' numbers (or reach
// into them), and a heading merged over two columns stands at the left of the first.
TEST(LayoutXlsx, SpreadsheetHeadingsStayInTheirColumns) {
    TestPage page;
    page.text(74, 100, 10, "Region").text(152, 100, 10, "Revenue").text(312, 100, 10, "Cost");
    page.text(152, 114, 10, "2023").text(232, 114, 10, "2024").text(312, 114, 10, "2023");
    page.text(392, 114, 10, "2024 plan");
    const std::vector<double> rights = {228, 308, 388, 468};
    row(page, 128, "North", {"1,000", "1,100", "39,800", "(12)"}, rights, 2);
    row(page, 142, "South", {"900", "950", "400", "7"}, rights, 2);
    row(page, 156, "East", {"12,000", "800", "1,230", "15,500"}, rights, 2);
    const std::string sheet = convert_layout({page});
    EXPECT_NE(sheet.find("A2|s|\"Region\"|General|bold\nB2|s|\"Revenue\"|General|bold\n"
                         "D2|s|\"Cost\"|General|bold\n"
                         "B3|s|\"2023\"|General|bold\nC3|s|\"2024\"|General|bold\n"
                         "D3|s|\"2023\"|General|bold\nE3|s|\"2024 plan\"|General|bold\n"
                         "A4|s|\"North\"|General\nB4|n|1000|#,##0\n"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("A6|s|\"East\"|General\nB6|n|12000|#,##0\nC6|n|800|0\n"
                         "D6|n|1230|#,##0\nE6|n|15500|#,##0\n"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("merged=B2:C2,D2:E2\n"), std::string::npos) << sheet;
}

// A description that wraps inside its cell is one cell of two lines, whether the row's other
// cells stand on its first line (as a typeset statement sets them) or on its last (as a
// spreadsheet does by default), and also in the table's last row.
TEST(LayoutXlsx, WrappedBodyCellsStayInTheirRow) {
    TestPage page;
    const std::vector<double> rights = {380};
    const auto entry = [&](double baseline, const std::string& date, const std::string& text,
                           const std::string& amount) {
        page.text(72, baseline, 10, date).text(150, baseline, 10, text);
        right(page, 380, baseline, amount);
    };
    entry(100, "Date", "Description", "Amount");
    entry(115, "03.05.", "Card payment", "-12.40");
    entry(130, "04.05.", "Transfer to savings account", "-200.00");
    page.text(150, 141, 10, "number 4711 0815");
    entry(156, "05.05.", "Salary", "2,100.00");
    page.text(150, 171, 10, "Standing order for rent of");
    entry(182, "06.05.", "May and June", "-1,450.00");
    entry(197, "07.05.", "Groceries", "-54.10");
    entry(212, "08.05.", "Card payment at the", "-8.99");
    page.text(150, 223, 10, "station kiosk");
    page.text(72, 260, 10, "Closing balance on the next page.");
    const std::string sheet = convert_layout({page});
    EXPECT_NE(sheet.find("A4|s|\"04.05.\"|General\n"
                         "B4|s|\"Transfer to savings account\\nnumber 4711 0815\"|General\n"
                         "C4|n|-200|0.00\n"
                         "A5|s|\"05.05.\"|General\nB5|s|\"Salary\"|General\n"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("A6|s|\"06.05.\"|General\n"
                         "B6|s|\"Standing order for rent of\\nMay and June\"|General\n"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("A8|s|\"08.05.\"|General\n"
                         "B8|s|\"Card payment at the\\nstation kiosk\"|General\n"
                         "C8|n|-8.99|0.00\n"
                         "A10|s|\"Closing balance on the next page.\"|General\n"),
              std::string::npos)
        << sheet;
}

// Dot leaders between a label and its value part them and are no cells, whether they touch the
// label, stand a space apart or are set as spaced dots.
TEST(LayoutXlsx, DotLeadersAreNoCells) {
    TestPage page;
    page.text(72, 100, 10, "Coffee......................................");
    right(page, 300, 100, "2.50");
    page.text(72, 114, 10, "Tea ......................................");
    right(page, 300, 114, "1,020.00");
    page.text(72, 128, 10, "Cake . . . . . . . . . . . . . . . . . . . . . . .");
    right(page, 300, 128, "3.10");
    page.text(72, 142, 10, "Total.......................................12.00");
    page.text(72, 170, 10, "Wait... then pay.");
    const std::string sheet = convert_layout({page});
    EXPECT_NE(sheet.find("A2|s|\"Coffee\"|General\nB2|n|2.5|0.00\n"
                         "A3|s|\"Tea\"|General\nB3|n|1020|#,##0.00\n"
                         "A4|s|\"Cake\"|General\nB4|n|3.1|0.00\n"
                         "A5|s|\"Total\"|General\nB5|n|12|0.00\n"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("\"Wait... then pay.\""), std::string::npos) << sheet;
}

// A page of three text columns under a title across them reads column after column.
TEST(LayoutXlsx, ThreePageColumnsReadInTurn) {
    TestPage page;
    page.text(72, 60, 14, "Newsletter of the month");
    const double lefts[] = {72, 250, 428};
    for (int c = 0; c < 3; ++c) {
        for (int l = 0; l < 10; ++l) {
            std::string text = "Column ";
            text.append(std::to_string(c + 1)).append(" line ").append(std::to_string(l + 1));
            page.text(lefts[c], 100 + 12 * l, 10, text.append(" of text"));
        }
    }
    const std::string sheet = convert_layout({page});
    std::string expected = "A1|s|\"Page 1\"|General\nA2|s|\"Newsletter of the month\"|General\n";
    int row = 3;
    for (int c = 1; c <= 3; ++c) {
        for (int l = 1; l <= 10; ++l, ++row) {
            expected.append("A").append(std::to_string(row)).append("|s|\"Column ");
            expected.append(std::to_string(c)).append(" line ").append(std::to_string(l));
            expected.append(" of text\"|General\n");
        }
    }
    EXPECT_NE(sheet.find(expected), std::string::npos) << sheet;
}

TEST(LayoutXlsx, GermanNumbersAndDates) {
    TestPage page;
    row(page, 110, "Datum", {"Betrag", "Saldo"}, {300, 380});
    row(page, 125, "03.05.2024", {"1.234,50", "10.000,00"}, {300, 380});
    row(page, 139, "17.05.2024", {"-12,00", "9.988,00"}, {300, 380});
    row(page, 153, "Konto 0012345", {"0012", "1,5"}, {300, 380});
    const std::string sheet = convert_layout({page});
    EXPECT_NE(sheet.find("A3|d|\"2024-05-03 00:00:00\"|dd.mm.yyyy\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("B3|n|1234.5|#,##0.00\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("C3|n|10000|#,##0.00\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("B4|n|-12|0.00\n"), std::string::npos) << sheet;
    // A number with leading zeros stays text; "1,5" is 1.5 in a document with decimal commas.
    EXPECT_NE(sheet.find("A5|s|\"Konto 0012345\"|General\nB5|s|\"0012\"|General\nC5|n|1.5|0.0\n"),
              std::string::npos)
        << sheet;
}

TEST(LayoutXlsx, TableCarriedOnToTheNextPageIsJoined) {
    TestPage first;
    first.text(72, 60, 12, "Statement");
    row(first, 600, "Date", {"Amount", "Balance"}, {300, 380});
    double y = 615;
    for (int i = 1; i <= 10; ++i, y += 14) {
        row(first, y, "Item " + std::to_string(i), {std::to_string(i) + ".00", "100.00"},
            {300, 380});
    }
    TestPage second;
    row(second, 72, "Date", {"Amount", "Balance"}, {300, 380});
    row(second, 87, "Item 11", {"11.00", "100.00"}, {300, 380});
    row(second, 101, "Item 12", {"12.00", "100.00"}, {300, 380});
    second.text(72, 300, 10, "End of statement");
    const std::string sheet = convert_layout({first, second});
    // One header, twelve items in one run of rows, then page 2's heading and its text.
    EXPECT_NE(sheet.find("A3|s|\"Date\"|General|bold\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("A14|s|\"Item 11\"|General\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("A15|s|\"Item 12\"|General\nB15|n|12|0.00\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("A18|s|\"Page 2\"|General\nA19|s|\"End of statement\"|General\n"),
              std::string::npos)
        << sheet;
    EXPECT_EQ(sheet.find("\"Date\"", sheet.find("A4|")), std::string::npos) << sheet;
}

// A table over three pages whose middle page leaves its fee column empty: every row comes back
// in one table with the fee column kept in its place, and the pages' own text follows it.
TEST(LayoutXlsx, TableOverThreePagesWithAColumnEmptyOnOneIsJoined) {
    const std::vector<double> rights = {300, 380};
    const auto item = [&](TestPage& page, double baseline, int n, const std::string& fee) {
        row(page, baseline, "Item " + std::to_string(n), {fee, "100.00"}, rights);
    };
    TestPage first;
    first.text(72, 60, 12, "Statement");
    row(first, 600, "Item", {"Fee", "Amount"}, rights);
    for (int n = 1; n <= 10; ++n) {
        item(first, 600 + 14 * n, n, n % 3 == 1 ? "1.50" : "");
    }
    TestPage second;
    for (int n = 11; n <= 35; ++n) {
        item(second, 72 + 14 * (n - 11), n, "");
    }
    TestPage third;
    for (int n = 36; n <= 41; ++n) {
        item(third, 72 + 14 * (n - 36), n, n % 2 == 0 ? std::to_string(n - 34) + ".50" : "");
    }
    third.text(72, 300, 10, "End of statement");
    const std::string sheet = convert_layout({first, second, third});
    for (const char* cell :
         {"A13|s|\"Item 10\"|General\n", "B13|n|1.5|0.00\n", "A14|s|\"Item 11\"|General\n",
          "C14|n|100|0.00\n", "A38|s|\"Item 35\"|General\n", "A39|s|\"Item 36\"|General\n",
          "B39|n|2.5|0.00\n", "C39|n|100|0.00\n", "A43|s|\"Item 40\"|General\n", "B43|n|6.5|0.00\n",
          "A44|s|\"Item 41\"|General\n", "A47|s|\"Page 2\"|General\n", "A49|s|\"Page 3\"|General\n",
          "A50|s|\"End of statement\"|General\n"}) {
        EXPECT_NE(sheet.find(cell), std::string::npos) << cell << sheet;
    }
    // Nothing of page 2 lands in the fee column.
    for (int r = 14; r <= 38; ++r) {
        EXPECT_EQ(sheet.find("\nB" + std::to_string(r) + "|"), std::string::npos) << r << sheet;
    }
}

// The page break sends the table's last row on alone: too little to be found as a table on its
// page, it is still the table's last row. A paragraph at the top of the next page is not.
TEST(LayoutXlsx, LastRowAloneOnTheNextPageStaysInTheTable) {
    TestPage first;
    row(first, 600, "Date", {"Amount", "Balance"}, {300, 380});
    for (int n = 1; n <= 10; ++n) {
        row(first, 600 + 14 * n, "Item " + std::to_string(n), {"1.00", "100.00"}, {300, 380});
    }
    TestPage second;
    second.text(72, 40, 9, "Statement, page 2");
    row(second, 72, "Item 11", {"11.00", "111.00"}, {300, 380});
    second.text(72, 120, 10, "End of statement");
    TestPage third = first;
    TestPage fourth;
    fourth.text(72, 72, 10, "Thank you for banking with us");
    const std::string sheet = convert_layout({first, second, third, fourth});
    for (const char* cell :
         {"A12|s|\"Item 10\"|General\n", "A13|s|\"Item 11\"|General\n", "B13|n|11|0.00\n",
          "C13|n|111|0.00\n", "A16|s|\"Page 2\"|General\n", "A17|s|\"Statement, page 2\"|General\n",
          "A18|s|\"End of statement\"|General\n",
          "|s|\"Thank you for banking with us\"|General\n"}) {
        EXPECT_NE(sheet.find(cell), std::string::npos) << cell << sheet;
    }
}

TEST(LayoutXlsx, RulesBetweenColumnsOnly) {
    TestPage page;
    for (const double x : {200.0, 310.0}) {
        page.line(x, 100, x, 160);
    }
    const std::vector<std::string> rows[] = {
        {"Country", "Share", "Units"}, {"Austria", "86.2", "3,375"}, {"Belgium", "13.8", "291"}};
    double y = 115;
    for (const auto& r : rows) {
        page.text(80, y, 10, r[0]);
        right(page, 300, y, r[1]);
        right(page, 400, y, r[2]);
        y += 15;
    }
    const std::string sheet = convert_layout({page});
    EXPECT_NE(sheet.find("A3|s|\"Austria\"|General\nB3|n|86.2|0.0\nC3|n|3375|#,##0\n"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("A4|s|\"Belgium\"|General\nB4|n|13.8|0.0\nC4|n|291|0\n"),
              std::string::npos)
        << sheet;
}

TEST(LayoutXlsx, RulesUnderRowsOnly) {
    TestPage page;
    for (double y = 100; y <= 160; y += 15) {
        page.line(72, y, 420, y);
    }
    const std::vector<std::string> rows[] = {{"Austria", "86.2", "13.8", "3,375"},
                                             {"Belgium", "70.1", "29.9", "1,204"},
                                             {"Croatia", "55.0", "45.0", "980"},
                                             {"Denmark", "60.5", "39.5", "2,001"}};
    double y = 111;
    for (const auto& r : rows) {
        page.text(80, y, 10, r[0]);
        right(page, 250, y, r[1]);
        right(page, 330, y, r[2]);
        right(page, 410, y, r[3]);
        y += 15;
    }
    const std::string sheet = convert_layout({page});
    EXPECT_NE(sheet.find("A2|s|\"Austria\"|General\nB2|n|86.2|0.0\nC2|n|13.8|0.0\n"
                         "D2|n|3375|#,##0\n"),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("A5|s|\"Denmark\"|General"), std::string::npos) << sheet;
}

TEST(LayoutXlsx, RuledTableWithMergedCellKeepsItsTextAroundIt) {
    TestPage page;
    page.text(72, 80, 12, "Price list");
    testing::ruled_table(page, 72, 100, 80, 20, {{"Item", "Qty", "Price"}, {"Bolt", "4", "0.20"}});
    // A merged row under the grid: one cell over all three columns.
    page.rect(72, 140, 312, 160).text(76, 154, 10, "Prices without VAT");
    const std::string sheet = convert_layout({page});
    EXPECT_NE(sheet.find("A2|s|\"Price list\"|General\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("A3|s|\"Item\"|General|bold\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("B4|n|4|0\nC4|n|0.2|0.00\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("A5|s|\"Prices without VAT\"|General\n"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("merged=A5:C5\n"), std::string::npos) << sheet;
}

constexpr const char* plain_digest =
    "668b09a2f928c20eb357ed31c1f2add69f8a3e31d8f64866a43846e480c920df";

// The plain workbook is what it was before layout mode existed, to the byte.
TEST(LayoutXlsx, PlainModeIsUnchanged) {
    TempDir dir;
    TestPage page;
    testing::ruled_table(page, 72, 100, 80, 20, {{"Item", "Qty"}, {"Bolt", "0.20"}});
    page.text(72, 300, 10, "1,234.50 7.2%");
    TestPage text_page;
    text_page.text(72, 100, 10, "Total 1,234.50");
    testing::write_test_pdf(dir.file("in.pdf"), {page, text_page});
    pdf_to_xlsx(dir.file("in.pdf"), dir.file("out.xlsx"));
    // The digest of this workbook as the converter wrote it before layout mode was added.
    EXPECT_EQ(sha256_of(dir.file("out.xlsx")), plain_digest);
}

}  // namespace
}  // namespace quorvane
