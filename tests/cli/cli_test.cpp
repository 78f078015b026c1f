/*
 * End-to-end tests of the command-line convert and extract commands. The Cli tests go through
 * run_cli and compare the exit code and the exact text on standard output and standard error. The
 * CliProgram tests start the built program through the shell, with popen or with std::system in
 * run_program, and read its streams back from files. Together they pin down exit statuses 0, 1, 2
 * and 3, usage and help, input lists and the JSON-lines report, byte-identical outputs across job
 * counts, folders mirrored under --out, and which shared libraries each conversion loads.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.hpp"
#include "image_fixtures.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::TempDir;

// A single-file refusal prints the progress line on standard output. It then prints "Conversion
// failed" and the error kind with its message on standard error, exits 1 and leaves --out empty.
// The test does not create the named inputs.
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

// With --keep-going both files are attempted although the first fails, and each failure gets a
// "Failed:" line before its error. The run uses --jobs 1 and expects the lines in exact order; the
// upper-case PDF target is accepted, and any failure gives exit code 1.
TEST(Cli, KeepGoingReportsEveryFailureAndTheCounts) {
    TempDir out;
    const Result r = run_cli({"convert", "--keep-going", "--jobs", "1", "--to", "PDF", "--out",
                              out.path().string(), "a.gif", "b.pdf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Converting a.gif...\nConverting b.pdf...\nCompleted: 0 file(s), 2 failed\n");
    EXPECT_EQ(r.err,
              "Failed: a.gif\nConversionError: Unsupported input type: .gif\n"
              "Failed: b.pdf\nConversionError: PDF output must be DOCX or XLSX.\n");
}

// Each list is a usage error: no command, no files, a missing --to or --out, an unknown target or
// option, --to without a value, a job count of 0 or not a number, --shard 3/3, --null without a
// list, --report without a value, or an unknown command. Every one must exit 2 and print the usage
// line on standard error.
TEST(Cli, WrongUsageExitsTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"convert", "--to", "pdf", "--out", "/tmp"},
             {"convert", "--out", "/tmp", "a.png"},
             {"convert", "--to", "pdf", "a.png"},
             {"convert", "--to", "txt", "--out", "/tmp", "a.png"},
             {"convert", "--to"},
             {"convert", "--bogus", "--to", "pdf", "--out", "/tmp", "a.png"},
             {"convert", "--jobs", "0", "--to", "pdf", "--out", "/tmp", "a.png"},
             {"convert", "--jobs=x", "--to", "pdf", "--out", "/tmp", "a.png"},
             {"convert", "--shard", "3/3", "--to", "pdf", "--out", "/tmp", "a.png"},
             {"convert", "--null", "--to", "pdf", "--out", "/tmp", "a.png"},
             {"convert", "--to", "pdf", "--out", "/tmp", "--report"},
             {"frobnicate"}}) {
        const Result r = run_cli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage: quorvane-cli convert"), std::string::npos);
    }
}

TEST(Cli, HelpAndVersion) {
    // QUORVANE_PROJECT_VERSION is a string-literal macro, joined at compile time with the literals
    // around it.
    EXPECT_EQ(run_cli({"--version"}).out, "Quorvane " QUORVANE_PROJECT_VERSION "\n");
    const Result help = run_cli({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--to", "--out", "--keep-going", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

// A value or a file named like an option is not a request for help.
TEST(Cli, HelpOnlyAsAnOption) {
    // --help after the command still asks for help and exits 0.
    EXPECT_EQ(run_cli({"convert", "--help"}).code, 0);
    TempDir dir;
    // Here --help is the value of --out, so it is taken as a folder name, and the run fails with
    // exit 1 because no such folder exists.
    const Result value = run_cli({"convert", "--to", "pdf", "--out", "--help", "a.gif"});
    EXPECT_EQ(value.code, 1);
    EXPECT_EQ(value.err, "FileError: The destination folder --help does not exist\n");
    // After --, --help is a file name: its conversion is started and fails, with exit 1.
    const Result file =
        run_cli({"convert", "--to", "pdf", "--out", dir.path().string(), "--", "--help"});
    EXPECT_EQ(file.code, 1);
    EXPECT_EQ(file.out, "Converting --help...\n");
}

// A list from a file or a pipe follows the files named; each input ends as one JSON line.
TEST(Cli, FilesFromAListAndAReportLinePerInput) {
    TempDir dir;
    // Each input holds one byte and, as a .gif, is refused, which is enough to check listing and
    // reporting. The leading space in " b.gif" must survive the list.
    for (const char* name : {"a.gif", " b.gif", "c.gif"}) {
        quorvane::testing::write_file(dir.file(name), "x");
    }
    for (const bool null_separated : {false, true}) {
        // The list is written once with newlines and once with NUL separators, read with --null.
        // The doubled separator makes an empty entry, which is skipped, since only three
        // conversions are reported.
        const std::string sep = null_separated ? std::string(1, '\0') : std::string("\n");
        quorvane::testing::write_file(dir.file("list"),
                                      dir.file(" b.gif") + sep + sep + dir.file("c.gif") + sep);
        std::vector<std::string> args = {"convert",        "--keep-going",
                                         "--jobs",         "1",
                                         "--to",           "pdf",
                                         "--out",          dir.path().string(),
                                         "--files-from",   dir.file("list"),
                                         "--report",       dir.file("r.jsonl"),
                                         dir.file("a.gif")};
        if (null_separated) {
            args.push_back("--null");
        }
        const Result r = run_cli(args);
        EXPECT_EQ(r.code, 1);
        // a.gif, named on the command line, comes before the two files from the list.
        EXPECT_EQ(r.out,
                  "Converting a.gif...\nConverting  b.gif...\nConverting c.gif...\n"
                  "Completed: 0 file(s), 3 failed\n");
        const std::string report = quorvane::testing::read_file(dir.file("r.jsonl"));
        // The report line for " b.gif" keeps the space in both paths and swaps .gif for .pdf in
        // the output. It ends with a seconds field whose value varies, so only the text up to that
        // field is matched.
        const std::string line_b = "{\"input\": \"" + dir.file(" b.gif") + "\", \"output\": \"" +
                                   dir.file(" b.pdf") +
                                   "\", \"status\": \"failed\", \"kind\": \"ConversionError\", "
                                   "\"message\": \"Unsupported input type: .gif\", \"seconds\": ";
        EXPECT_NE(report.find(line_b), std::string::npos) << report;
        // One newline per input: three report lines, the skipped empty entry adding none.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3);
    }
    // A --files-from path that does not exist is a FileError; only its first 17 characters are
    // compared.
    EXPECT_EQ(run_cli({"convert", "--to", "pdf", "--out", dir.path().string(), "--files-from",
                       dir.file("missing")})
                  .err.substr(0, 17),
              "FileError: Cannot");
}

// A TIFF of several pages says that only its first became a page, on standard error and in the
// report, and exits 3 (converted, with a warning); --all-pages converts them all without a word.
TEST(Cli, ATiffOfSeveralPagesWarnsThatOnlyTheFirstIsConverted) {
    TempDir dir;
    quorvane::testing::TiffPage page;
    page.width = 2;
    page.height = 2;
    page.data = std::vector<std::uint8_t>(12, 50);
    const std::vector<quorvane::testing::TiffPage> pages(3, page);
    quorvane::testing::write_file(dir.file("fax.tif"), quorvane::testing::tiff_bytes(pages));
    const Result r = run_cli({"convert", "--to", "pdf", "--out", dir.path().string(), "--report",
                              dir.file("r.jsonl"), dir.file("fax.tif")});
    // Exit 3 means converted with a warning. The warning appears on standard error and in the
    // report with status converted and kind Warning, and the PDF has a single page.
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err,
              "Warning: fax.tif: 3 pages, only the first is converted (--all-pages converts them "
              "all)\n");
    const std::string report = quorvane::testing::read_file(dir.file("r.jsonl"));
    EXPECT_NE(report.find("\"status\": \"converted\", \"kind\": \"Warning\", \"message\": \"3 "
                          "pages, only the first is converted (--all-pages converts them all)\""),
              std::string::npos)
        << report;
    EXPECT_EQ(quorvane::testing::read_pdf_pages(dir.file("fax.pdf")).size(), 1u);

    // The same input with --all-pages writes fax.pdf again with all three pages, exits 0 and
    // prints nothing on standard error.
    const Result all = run_cli({"convert", "--all-pages", "--to", "pdf", "--out",
                                dir.path().string(), dir.file("fax.tif")});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(quorvane::testing::read_pdf_pages(dir.file("fax.pdf")).size(), 3u);
}

// A 24-bit BMP of w x h pixels with a gradient.
std::string bmp_bytes(int w, int h) {
    // Each pixel row is padded to a multiple of four bytes: for w = 21, 63 bytes round up to (63 +
    // 3) / 4 * 4 = 64.
    const int row = (w * 3 + 3) / 4 * 4;
    // Pixel data starts after 54 header bytes, the offset also written at byte 10; padding bytes
    // stay zero.
    std::string bytes(54 + static_cast<std::size_t>(row * h), '\0');
    // Writes value into size bytes at offset at, least significant byte first: 54 at offset 10
    // gives the bytes 54, 0, 0, 0.
    const auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The standard BMP header fields, little-endian: file size, pixel data offset, header size,
    // width, height, one plane and 24 bits per pixel.
    put(2, static_cast<std::uint32_t>(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 3; ++x) {
            // Each byte is x * 7 + y * 3 truncated to a char, so bytes vary across rows and
            // columns: for y = 1 and x = 2 the byte is 17.
            bytes[54 + static_cast<std::size_t>(y * row + x)] = static_cast<char>(x * 7 + y * 3);
        }
    }
    return bytes;
}

// The same inputs give the same bytes whatever the number of jobs, the run and the folder.
TEST(Cli, OutputsAreTheSameWhateverTheJobsTheRunAndTheFolder) {
    // Four BMPs of sizes 20 x 10 up to 23 x 13, and below them two PDFs, each with two identical
    // pages holding a line of text and a ruled 2 x 2 table.
    TempDir in;
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        inputs.push_back(in.file("image" + std::to_string(i) + ".bmp"));
        quorvane::testing::write_file(inputs.back(), bmp_bytes(20 + i, 10 + i));
    }
    quorvane::testing::TestPage page;
    page.text(72, 100, 12, "Quarterly figures");
    quorvane::testing::ruled_table(page, 72, 140, 90, 20, {{"a", "b"}, {"1", "2"}});
    for (const char* name : {"report.pdf", "tables.pdf"}) {
        inputs.push_back(in.file(name));
        quorvane::testing::write_test_pdf(inputs.back(), {page, page});
    }
    const auto convert_all = [&](const std::string& target, const char* jobs,
                                 const std::string& out) {
        std::vector<std::string> args = {"convert", "--jobs", jobs, "--to", target, "--out", out};
        for (const std::string& input : inputs) {
            // BMPs are the inputs for pdf; PDFs are the inputs for docx and xlsx.
            if (target == "pdf" ? input.ends_with(".bmp") : input.ends_with(".pdf")) {
                args.push_back(input);
            }
        }
        EXPECT_EQ(run_cli(args).code, 0) << target << " " << jobs;
    };
    // Each target is converted twice into separate folders, once with one job and once with two.
    // The folders must list the same names, and every file must hold the same bytes.
    for (const std::string target : {"pdf", "docx", "xlsx"}) {
        TempDir one, two;
        convert_all(target, "1", one.path().string());
        // Before the second xlsx run the test waits 2.1 seconds, so that run starts at a later
        // clock time than the first; its files must still match byte for byte.
        std::this_thread::sleep_for(std::chrono::milliseconds(target == "xlsx" ? 2100 : 0));
        convert_all(target, "2", two.path().string());
        ASSERT_FALSE(one.entries().empty());
        EXPECT_EQ(one.entries(), two.entries());
        for (const std::string& name : one.entries()) {
            EXPECT_EQ(quorvane::testing::read_file(one.file(name)),
                      quorvane::testing::read_file(two.file(name)))
                << name;
        }
    }
}

// The program itself, as a script would run it: exit status and streams.
TEST(CliProgram, ExitStatusAndStreams) {
    // Standard output is read through the pipe, while the shell redirects standard error into
    // err.txt. The status from pclose gives the exit code through WEXITSTATUS.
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

// Runs `command` through the shell; its exit status, and what it printed on each stream.
struct ProgramResult {
    int code;
    std::string out;
    std::string err;
};
ProgramResult run_program(const std::string& command, const TempDir& scratch) {
    const std::string out = scratch.file("stdout.txt");
    const std::string err = scratch.file("stderr.txt");
    // Both streams go to fixed files in scratch, so a later call with the same scratch overwrites
    // them. A program that did not exit normally yields code -1.
    const int status = std::system((command + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, quorvane::testing::read_file(out),
            quorvane::testing::read_file(err)};
}

// Exit status 3: every file converted, and at least one with a warning; a failure still gives 1.
TEST(CliProgram, ExitStatusThreeForWarnings) {
    struct Case {
        std::string options;
        std::vector<std::string> files;
        int code;
    };
    // The test expects the program at WARNING_CLI_PATH to report "AutomationError: Quit failed"
    // for each input whose name contains warn. A warning with every file converted exits 3, also
    // with --jobs 2, no warning exits 0, and a warning beside a failed .gif still exits 1.
    for (const Case& c : {
             Case{"", {"a.pdf", "b-warn.pdf"}, 3},
             Case{"--jobs 2", {"a-warn.pdf", "b.pdf", "c.pdf"}, 3},
             Case{"", {"a.pdf", "b.pdf"}, 0},
             Case{"--keep-going", {"a-warn.pdf", "b.gif"}, 1},
         }) {
        TempDir dir;
        const std::string out = dir.file("out");
        // out is made beforehand because a missing destination stops the run before any file is
        // started.
        std::filesystem::create_directory(out);
        std::string command = WARNING_CLI_PATH;
        command.append(" convert --to docx --out ").append(out).append(" ").append(c.options);
        for (const std::string& file : c.files) {
            quorvane::testing::write_file(dir.file(file), "x");
            command.append(" ").append(dir.file(file));
        }
        const ProgramResult r = run_program(command, dir);
        EXPECT_EQ(r.code, c.code) << command << "\n" << r.err;
        // Only the first two files are checked for warn; each case with a warning file has it in
        // one of those two places.
        const bool warns = c.files[0].find("warn") != std::string::npos ||
                           c.files[1].find("warn") != std::string::npos;
        EXPECT_EQ(r.err.find(": AutomationError: Quit failed\n") != std::string::npos, warns)
            << r.err;
    }
    // The help and the manual page name the status.
    TempDir dir;
    // The help text must name status 3 in these words.
    EXPECT_NE(run_program(std::string(QUORVANE_CLI_PATH) + " convert --help", dir)
                  .out.find("3 all converted but with warnings"),
              std::string::npos);
}

// The destination is checked before anything starts: nothing is written, no file is started.
TEST(CliProgram, AWrongDestinationStopsTheRunBeforeItStarts) {
    TempDir dir;
    quorvane::testing::write_file(dir.file("a.bmp"), bmp_bytes(4, 4));
    quorvane::testing::write_file(dir.file("file.txt"), "x");
    struct Case {
        std::string out;
        std::string error;
    };
    for (const Case& c :
         {Case{"newdir", "FileError: The destination folder newdir does not exist"},
          Case{"file.txt", "FileError: The destination file.txt is not a folder"}}) {
        // Both cases run from inside dir with relative paths: newdir does not exist and file.txt
        // is a file. Neither run may print progress, write the report r.jsonl or create anything,
        // so dir keeps just its two files.
        std::string command = "cd " + dir.path().string() + " && ";
        command.append(QUORVANE_CLI_PATH)
            .append(" convert --to pdf --report r.jsonl --out ")
            .append(c.out)
            .append(" a.bmp");
        TempDir scratch;
        const ProgramResult r = run_program(command, scratch);
        EXPECT_EQ(r.code, 1) << c.out;
        EXPECT_EQ(r.out, "") << c.out;
        EXPECT_EQ(r.err, c.error + "\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "file.txt"})) << c.out;
    }
}

// A folder stands for the accepted files beneath it, in path order; their outputs go into the
// same folders under --out, made as needed, and the other files are counted as passed over.
TEST(CliProgram, AFolderIsMirroredUnderTheDestination) {
    TempDir dir;
    // The tree holds three accepted BMPs, one with an upper-case extension, four files of other
    // kinds, an empty folder and a link back to scans.
    const std::filesystem::path scans = dir.path() / "scans";
    std::filesystem::create_directories(scans / "2024" / "q1");
    std::filesystem::create_directories(scans / "empty");
    for (const char* name : {"2024/a.bmp", "2024/q1/c.BMP", "b.bmp"}) {
        quorvane::testing::write_file((scans / name).string(), bmp_bytes(4, 4));
    }
    // A PDF is passed over for --to pdf, as the other types are.
    for (const char* name : {"notes.txt", "2024/README", "2024/q1/.hidden", "2024/report.pdf"}) {
        quorvane::testing::write_file((scans / name).string(), "x");
    }
    // A link back up would make a loop if it were followed.
    std::filesystem::create_directory_symlink(scans, scans / "2024" / "up");
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    std::string command = QUORVANE_CLI_PATH;
    command.append(" convert --jobs 1 --to pdf --out ").append(out).append(" ").append(scans);
    const ProgramResult r = run_program(command, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    // With --jobs 1 the order is path order: 2024/a.bmp, then 2024/q1/c.BMP, then b.bmp, because
    // the folder 2024 sorts before b.bmp. The four other files are passed over rather than failed,
    // so the exit code is 0, and the link adds no outputs.
    EXPECT_EQ(r.out,
              "Converting a.bmp...\nConverting c.BMP...\nConverting b.bmp...\n"
              "Completed: 3 file(s), 4 passed over\n");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        written.push_back(std::filesystem::relative(entry.path(), out).string());
    }
    std::sort(written.begin(), written.end());
    // Only folders that receive an output are made: empty has no mirror, and c.BMP gives c.pdf.
    EXPECT_EQ(written, (std::vector<std::string>{"2024", "2024/a.pdf", "2024/q1", "2024/q1/c.pdf",
                                                 "b.pdf"}));
}

// The check that no output replaces an input sees the mirrored paths: the image's output is
// in/sub/a.pdf, which is also an input, named on its own.
TEST(CliProgram, AMirroredOutputThatWouldReplaceAnInputIsRefused) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "in" / "sub");
    quorvane::testing::write_file(dir.file("in/sub/a.png"), "x");
    quorvane::testing::write_file(dir.file("in/sub/a.pdf"), "x");
    std::string command = QUORVANE_CLI_PATH;
    // --out is the input folder itself, so the output path of in/sub/a.png is in/sub/a.pdf, which
    // is also named on its own as an input.
    command.append(" convert --jobs 1 --keep-going --to pdf --out ")
        .append(dir.file("in"))
        .append(" ")
        .append(dir.file("in"))
        .append(" ")
        .append(dir.file("in/sub/a.pdf"));
    const ProgramResult r = run_program(command, dir);
    EXPECT_EQ(r.code, 1);
    // The a.pdf found in the folder is passed over, while the same file named on its own is
    // converted and fails, giving 2 failed and 1 passed over.
    EXPECT_EQ(r.out,
              "Converting a.png...\nConverting a.pdf...\nCompleted: 0 file(s), 2 failed, 1 passed "
              "over\n");
    // Only the first two lines of standard error are compared: the a.png failure and its message.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n', r.err.find('\n') + 1) + 1),
              "Failed: a.png\nConversionError: Output would overwrite an input of this batch: "
              "a.pdf\n");
    // The input still holds its one byte, so the refusal wrote nothing over it.
    EXPECT_EQ(quorvane::testing::read_file(dir.file("in/sub/a.pdf")), "x");
}

// A folder that cannot be read fails the run before it starts, naming the folder.
TEST(CliProgram, AnUnreadableFolderIsAnErrorNamingIt) {
    // Root is not stopped by file permissions, so the folder could still be read and the test
    // could not fail the run.
    if (geteuid() == 0) {
        GTEST_SKIP() << "a folder cannot be made unreadable for root";
    }
    TempDir dir;
    const std::filesystem::path locked = dir.path() / "in" / "locked";
    std::filesystem::create_directories(locked);
    quorvane::testing::write_file(dir.file("in/a.bmp"), bmp_bytes(4, 4));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    std::string command = QUORVANE_CLI_PATH;
    command.append(" convert --to pdf --out ")
        .append(dir.path())
        .append(" ")
        .append(dir.file("in"));
    const ProgramResult r = run_program(command, dir);
    // Owner permissions are restored right after the run, so locked does not stay unreadable once
    // the test ends.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // Nothing on standard output shows that no file was started; the message names the full path
    // and the system's reason.
    EXPECT_EQ(r.err,
              "FileError: Cannot read the folder " + locked.string() + ": Permission denied\n");
}

// Scripts start the program once per file, so a library is loaded only by the conversion that
// uses it: Tesseract by --ocr, libarchive by DOCX and XLSX outputs, libxlsxwriter by XLSX.
TEST(CliProgram, LoadsTheLibrariesOfAConversionOnlyWhenItRuns) {
    TempDir dir;
    quorvane::testing::TestPage page;
    page.text(72, 100, 12, "Quarterly figures");
    const std::string pdf = dir.file("report.pdf");
    quorvane::testing::write_test_pdf(pdf, {page});
    // One pixel of each format whose library is opened when first needed.
    quorvane::testing::TiffPage tiff_page;
    tiff_page.data = {1, 2, 3};
    quorvane::testing::PngFixture png_image;
    png_image.rows = {1, 2, 3};
    const std::string tiff = dir.file("scan.tiff");
    quorvane::testing::write_file(tiff, quorvane::testing::tiff_bytes({tiff_page}));
    const std::string webp = dir.file("photo.webp");
    quorvane::testing::write_file(webp, quorvane::testing::webp_bytes(1, 1, {9, 9, 9}, false));
    const std::string png = dir.file("chart.png");
    quorvane::testing::write_file(png, quorvane::testing::png_bytes(png_image));
    const std::string convert = "convert --out " + dir.path().string() + " ";
    struct Case {
        std::string arguments;
        std::vector<std::string> loaded;
    };
    // Each case lists, in the order checked below, exactly the libraries of the checked set that
    // must be loaded; extract of a PDF loads none of them.
    std::vector<Case> cases = {
        {"extract " + pdf, {}},
        {convert + "--to docx " + pdf, {"libarchive.so"}},
        {convert + "--to xlsx " + pdf, {"libarchive.so", "libxlsxwriter.so"}},
        {convert + "--to pdf " + png, {"libisal.so"}},
        // libtiff reads WEBP-compressed images with libwebp.
        {convert + "--to pdf " + tiff, {"libisal.so", "libtiff.so", "libwebp.so"}},
        {convert + "--to pdf " + webp, {"libisal.so", "libwebp.so", "libwebpdemux.so"}},
    };
#ifndef __SANITIZE_THREAD__
    // Tesseract and its OpenMP runtime are not built for ThreadSanitizer. Its image library
    // (Leptonica) brings libtiff and libwebp with it.
    cases.push_back({convert + "--ocr --to docx " + pdf,
                     {"libarchive.so", "libtesseract.so", "libtiff.so", "libwebp.so"}});
#endif
    for (const Case& c : cases) {
        // The loader names every library it opens on standard error.
        const std::string log = dir.file("loader.txt");
        // LD_DEBUG=files makes the dynamic loader log a file= line for each object it loads; the
        // shell sends that log into loader.txt and discards standard output.
        const std::string command = "LD_DEBUG=files " + std::string(QUORVANE_CLI_PATH) + " " +
                                    c.arguments + " >/dev/null 2>" + log;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string opened = quorvane::testing::read_file(log);
        std::vector<std::string> loaded;
        // The names are checked in this fixed order, so loaded comes out in the order of each
        // case's list and can be compared whole. A name is matched as a prefix, so a file name
        // with a version suffix after it also counts.
        for (const char* soname : {"libarchive.so", "libisal.so", "libtesseract.so", "libtiff.so",
                                   "libwebp.so", "libwebpdemux.so", "libxlsxwriter.so"}) {
            if (opened.find(std::string("file=") + soname) != std::string::npos) {
                loaded.emplace_back(soname);
            }
        }
        EXPECT_EQ(loaded, c.loaded) << c.arguments;
    }
}

}  // namespace
}  // namespace quorvane::cli
