/*
 * Tests the extract command end to end through run_cli, which returns the exit code with the
 * captured standard output and standard error, and tests json_string, the escaper that output
 * relies on. A plain run prints one object per page holding its text and its ruled tables as
 * arrays of rows of cell strings. With --layout each page also carries a layout object, which a
 * Python one-liner reads back. Failures must leave standard output empty and put a one-line
 * summary on standard error, and malformed arguments must give the usage exit code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.hpp"
#include "extract_json.hpp"
#include "ooxml_checks.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::TempDir;
using quorvane::testing::TestPage;

// Quotes, backslashes and control characters are escaped and valid multi-byte UTF-8 passes through
// unchanged. Each invalid byte becomes its own U+FFFD (EF BF BD), so the three bytes of an encoded
// surrogate give three replacements, and a lone 0xC3 followed by a space gives one.
TEST(ExtractJson, StringsAreEscapedAndAlwaysValidUtf8) {
    struct Case {
        std::string text;
        std::string json;
    };
    for (const Case& c : {
             Case{"plain", "\"plain\""}, Case{"say \"hi\" \\ back", "\"say \\\"hi\\\" \\\\ back\""},
             Case{"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
             Case{std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
             Case{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                  "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
             Case{"bad \xFF\xC3 end", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD end\""},
             Case{"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
         }) {
        EXPECT_EQ(json_string(c.text), c.json) << c.text;
    }
}

// Three pages: two lines of text with quotes in them, an empty page, and a heading above a 2 x 2
// ruled table with one empty cell.
TEST(ExtractCommand, PrintsEachPageTextAndTables) {
    TempDir dir;
    const std::string path = dir.file("doc.pdf");
    TestPage tables(400, 300);
    tables.text(20, 20, 10, "Totals");
    quorvane::testing::ruled_table(tables, 20, 40, 80, 20, {{"a", "b"}, {"c", ""}});
    quorvane::testing::write_test_pdf(
        path, {TestPage(400, 200).text(20, 30, 10, "Hello \"there\"").text(20, 60, 10, "next"),
               TestPage(400, 200), tables});
    // The empty middle page still gets its own entry, so entries line up with page indices.
    const Result r = run_cli({"extract", path});
    EXPECT_EQ(r.code, 0) << r.err;
    // Lines of a page's text are joined by \n. The table's cells also appear in the text in
    // reading order, while the empty cell is kept as "" only in the table.
    EXPECT_EQ(r.out,
              "{\"pages\": [\n"
              "  {\"text\": \"Hello \\\"there\\\"\\nnext\", \"tables\": []},\n"
              "  {\"text\": \"\", \"tables\": []},\n"
              "  {\"text\": \"Totals\\na b\\nc\", \"tables\": [[[\"a\", \"b\"], [\"c\", \"\"]]]}\n"
              "]}\n");
    EXPECT_EQ(r.err, "");
}

// With --layout each page keeps its text and its tables in the same shape, now with the tables
// found without rules too, and the structure beside them, read here with Python's own parser.
TEST(ExtractCommand, LayoutPrintsTheStructureBesideTheTables) {
    TempDir dir;
    const std::string path = dir.file("doc.pdf");
    TestPage page(400, 300);
    page.text(20, 20, 12, "Totals");
    quorvane::testing::ruled_table(page, 20, 40, 80, 20, {{"a", "b"}, {"c", ""}});
    // Two rows of three words in aligned columns with no rules; with --layout they are expected as
    // a second table whose rules are 'none'.
    page.text(20, 140, 10, "North").text(150, 140, 10, "1.50").text(250, 140, 10, "3%");
    page.text(20, 154, 10, "South").text(150, 154, 10, "2.00").text(250, 154, 10, "4%");
    quorvane::testing::write_test_pdf(path, {page});
    const Result plain = run_cli({"extract", path});
    // The plain run is kept so the end of the test can check that, without the option, only the
    // ruled table is reported.
    const Result r = run_cli({"extract", "--layout", path});
    ASSERT_EQ(r.code, 0) << r.err;
    // Parsing with python3's json module checks that the output is valid JSON and not just
    // matching text.
    quorvane::testing::write_file(dir.file("out.json"), r.out);
    const auto summary = quorvane::testing::run_command(
        "/usr/bin/python3 -c 'import json,sys; p=json.load(open(sys.argv[1]))[\"pages\"][0]; "
        "L=p[\"layout\"]; print(p[\"text\"]); print(p[\"tables\"]); "
        "print([t[\"rules\"] for t in L[\"tables\"]], [t[\"header_rows\"] for t in "
        "L[\"tables\"]]); "
        "print([[l[\"text\"] for l in b[\"lines\"]] for b in L[\"blocks\"]]); "
        "print(L[\"styles\"][L[\"blocks\"][0][\"lines\"][0][\"words\"][0][\"style\"]]); "
        "print(L[\"order\"])' " +
        quorvane::testing::shell_quote(dir.file("out.json")));
    EXPECT_EQ(summary.status, 0) << summary.output;
    // The heading alone forms a block. Its first word's style is an index into the shared styles
    // list, and the order lists the block first, then both tables by index.
    EXPECT_EQ(summary.output,
              "Totals\na b\nc\nNorth 1.50 3%\nSouth 2.00 4%\n"
              "[[['a', 'b'], ['c', '']], [['North', '1.50', '3%'], ['South', '2.00', '4%']]]\n"
              "['full', 'none'] [0, 0]\n"
              "[['Totals']]\n"
              "{'font': 'Helvetica', 'size': 12, 'bold': False, 'italic': False, 'colour': "
              "'#000000'}\n"
              "[{'kind': 'block', 'index': 0}, {'kind': 'table', 'index': 0}, {'kind': 'table', "
              "'index': 1}]\n");
    // Without the option the output is as it was: the ruled table alone.
    EXPECT_NE(plain.out.find("\"tables\": [[[\"a\", \"b\"], [\"c\", \"\"]]]}"), std::string::npos)
        << plain.out;
}

TEST(ExtractCommand, FailuresPrintTheSummaryAndNoJson) {
    TempDir dir;
    const std::string text = dir.file("notes.pdf");
    // A file named .pdf that holds plain text gets past argument parsing and fails at open, so the
    // result is exit_failed rather than exit_usage.
    quorvane::testing::write_file(text, "plain text");
    const Result failed = run_cli({"extract", text});
    EXPECT_EQ(failed.code, exit_failed);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "PdfError: Cannot open " + text + ": the file is not a PDF\n");
    // Each of these counts as a usage error: no path, two paths, and --pages followed only by the
    // path.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"extract"}, {"extract", text, text}, {"extract", "--pages", text}}) {
        EXPECT_EQ(run_cli(args).code, exit_usage) << args.size();
    }
}

}  // namespace
}  // namespace quorvane::cli
