// The PDF limits on the command line: --max-memory MB and --page-timeout SECONDS, for convert
// and extract alike, as separate or --name=value arguments.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_run.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::TempDir;

// Takes args by value and appends more, so one base command can be extended without changing the
// caller's vector.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Each bad value is tried on both convert and extract. The exit code is 2, the first line of
// stderr is the message, and the usage text follows it.
TEST(PdfLimitOptions, WrongValuesAreUsageErrors) {
    struct Case {
        std::vector<std::string> options;
        std::string problem;
    };
    // Both messages end with the rejected value in single quotes, so the empty "--max-memory="
    // yields a bare "''".
    const std::string memory = "--max-memory needs a whole number of megabytes above 0, not '";
    const std::string time = "--page-timeout needs a number of seconds above 0, not '";
    for (const Case& c : {
             // Megabytes must be a whole number above 0. Fractions, units, negatives and a
             // 20-digit overflow all fail. Seconds may be fractional (2.5 passes below), but
             // exponents, "inf", "." and two dots are refused.
             Case{{"--max-memory", "0"}, memory + "0'"},
             Case{{"--max-memory", "-5"}, memory + "-5'"},
             Case{{"--max-memory", "1.5"}, memory + "1.5'"},
             Case{{"--max-memory", "64MB"}, memory + "64MB'"},
             Case{{"--max-memory=99999999999999999999"}, memory + "99999999999999999999'"},
             Case{{"--max-memory="}, memory + "'"},
             Case{{"--page-timeout", "0"}, time + "0'"},
             Case{{"--page-timeout", "-1"}, time + "-1'"},
             Case{{"--page-timeout", "1e3"}, time + "1e3'"},
             Case{{"--page-timeout", "1.2.3"}, time + "1.2.3'"},
             Case{{"--page-timeout=."}, time + ".'"},
             Case{{"--page-timeout", "inf"}, time + "inf'"},
         }) {
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 with({"convert", "--to", "xlsx", "--out", "/tmp"}, c.options),
                 with({"extract"}, c.options)}) {
            // "a.pdf" does not exist, yet the option message is what comes back: option values are
            // checked before any file is read.
            const Result r = run_cli(with(command, {"a.pdf"}));
            EXPECT_EQ(r.code, 2) << c.problem;
            EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "quorvane-cli: " + c.problem);
            EXPECT_NE(r.err.find("usage: quorvane-cli"), std::string::npos);
        }
    }
    // With nothing after the option, the message is "needs a value" rather than the range message.
    for (const std::string option : {"--max-memory", "--page-timeout"}) {
        const Result r = run_cli({"extract", "a.pdf", option});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "quorvane-cli: " + option + " needs a value");
    }
}

// A budget too small for the page shows that the value reached the reading of the PDF.
TEST(PdfLimitOptions, TheValuesReachThePdfReading) {
    TempDir dir;
    const std::string pdf = dir.file("rects.pdf");  // 10,000 rectangles, about 1.3 MB of paths
    quorvane::testing::write_file(pdf, quorvane::testing::form_bomb_pdf(100, 100));
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);

    // With a generous 64 MB, extract exits 0, and convert writes rects.docx under the same limits
    // given in --name=value form.
    EXPECT_EQ(run_cli({"extract", "--max-memory", "64", "--page-timeout", "2.5", pdf}).code, 0);
    EXPECT_EQ(run_cli({"convert", "--max-memory=64", "--page-timeout=30", "--to", "docx", "--out",
                       out, pdf})
                  .code,
              0);
    EXPECT_TRUE(std::filesystem::exists(out + "/rects.docx"));

    // One megabyte cannot hold the page's roughly 1.3 MB of paths. Both commands exit 1 with a
    // message naming the file and page 1, and convert leaves no rects.xlsx behind.
    const std::string too_little = pdf + " needs more than 1 MB to read page 1";
    const Result extract = run_cli({"extract", "--max-memory", "1", pdf});
    EXPECT_EQ(extract.code, 1);
    EXPECT_NE(extract.err.find(too_little), std::string::npos) << extract.err;
    const Result convert =
        run_cli({"convert", "--to", "xlsx", "--max-memory", "1", "--out", out, pdf});
    EXPECT_EQ(convert.code, 1);
    EXPECT_NE(convert.err.find(too_little), std::string::npos) << convert.err;
    EXPECT_FALSE(std::filesystem::exists(out + "/rects.xlsx"));
}

TEST(PdfLimitOptions, HelpNamesThemWithTheirDefaults) {
    // Help goes to stdout. Both lines put their text at the same column, and only the memory line
    // shows a default.
    const std::string help = run_cli({"--help"}).out;
    EXPECT_NE(help.find("--max-memory MB         the memory one PDF may take (default 1024)"),
              std::string::npos);
    EXPECT_NE(help.find("--page-timeout SECONDS  the time one page may take"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::cli
