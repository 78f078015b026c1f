#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli_run.hpp"
#include "temp_dir.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::TempDir;

TEST(Cli, RefusalsExitOneWithTheSummaryAndWriteNothing) {
    struct Case {
        const char* file;
        const char* target;
        const char* summary;
    };
    for (const Case& c :
         {Case{"notes", "pdf", "ConversionError: Unsupported input type:\n"},
          Case{"archive.tar.gz", "pdf", "ConversionError: Unsupported input type: .gz\n"},
          Case{"Report.PDF", "pdf", "ConversionError: PDF output must be DOCX or XLSX.\n"}}) {
        TempDir out;
        const Result r =
            run_cli({"convert", "--to", c.target, "--out", out.path().string(), c.file});
        EXPECT_EQ(r.code, 1) << c.file;
        EXPECT_EQ(r.out, std::string("Converting ") + c.file + "...\n");
        EXPECT_EQ(r.err, std::string("Conversion failed\n") + c.summary);
        EXPECT_TRUE(out.entries().empty());
    }
}

TEST(Cli, KeepGoingReportsEveryFailureAndTheCounts) {
    TempDir out;
    const Result r = run_cli(
        {"convert", "--keep-going", "--to", "PDF", "--out", out.path().string(), "a.gif", "b.pdf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Converting a.gif...\nConverting b.pdf...\nCompleted: 0 file(s), 2 failed\n");
    EXPECT_EQ(r.err,
              "Failed: a.gif\nConversionError: Unsupported input type: .gif\n"
              "Failed: b.pdf\nConversionError: PDF output must be DOCX or XLSX.\n");
}

TEST(Cli, WrongUsageExitsTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"convert", "--to", "pdf", "--out", "/tmp"},
             {"convert", "--out", "/tmp", "a.png"},
             {"convert", "--to", "pdf", "a.png"},
             {"convert", "--to", "txt", "--out", "/tmp", "a.png"},
             {"convert", "--to"},
             {"convert", "--bogus", "--to", "pdf", "--out", "/tmp", "a.png"},
             {"frobnicate"}}) {
        const Result r = run_cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage: quorvane-cli convert"), std::string::npos);
    }
}

TEST(Cli, HelpAndVersion) {
    EXPECT_EQ(run_cli({"--version"}).out, "Quorvane 0.1.0\n");
    const Result help = run_cli({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--to", "--out", "--keep-going", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

// The program itself, as a script would run it: exit status and streams.
TEST(CliProgram, ExitStatusAndStreams) {
    TempDir out;
    const std::string command = std::string(QUORVANE_CLI_PATH) + " convert --to pdf --out " +
                                out.path().string() + " notes 2>" + out.file("err.txt");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string stdout_text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        stdout_text += buffer;
    }
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(stdout_text, "Converting notes...\n");
    EXPECT_EQ(quorvane::testing::read_file(out.file("err.txt")),
              "Conversion failed\nConversionError: Unsupported input type:\n");
}

}  // namespace
}  // namespace quorvane::cli
