#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.hpp"
#include "extract_json.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::TempDir;
using quorvane::testing::TestPage;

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

TEST(ExtractCommand, PrintsEachPageTextAndTables) {
    TempDir dir;
    const std::string path = dir.file("doc.pdf");
    TestPage tables(400, 300);
    tables.text(20, 20, 10, "Totals");
    quorvane::testing::ruled_table(tables, 20, 40, 80, 20, {{"a", "b"}, {"c", ""}});
    quorvane::testing::write_test_pdf(
        path, {TestPage(400, 200).text(20, 30, 10, "Hello \"there\"").text(20, 60, 10, "next"),
               TestPage(400, 200), tables});
    const Result r = run_cli({"extract", path});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"pages\": [\n"
              "  {\"text\": \"Hello \\\"there\\\"\\nnext\", \"tables\": []},\n"
              "  {\"text\": \"\", \"tables\": []},\n"
              "  {\"text\": \"Totals\\na b\\nc\", \"tables\": [[[\"a\", \"b\"], [\"c\", \"\"]]]}\n"
              "]}\n");
    EXPECT_EQ(r.err, "");
}

TEST(ExtractCommand, FailuresPrintTheSummaryAndNoJson) {
    TempDir dir;
    const std::string text = dir.file("notes.pdf");
    quorvane::testing::write_file(text, "plain text");
    const Result failed = run_cli({"extract", text});
    EXPECT_EQ(failed.code, exit_failed);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "PdfError: Cannot open " + text + ": the file is not a PDF\n");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"extract"}, {"extract", text, text}, {"extract", "--pages", text}}) {
        EXPECT_EQ(run_cli(args).code, exit_usage) << args.size();
    }
}

}  // namespace
}  // namespace quorvane::cli
