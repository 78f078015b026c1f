// PDFs that ask for far more than they are, through the command-line program as a user runs it,
// with the default budget: a page of JBIG2 data declaring a bitmap of 10^10 pixels, and a form
// drawn thousands of times. Each fails with an error naming the file, the page and the limit;
// nothing is written, and a batch that keeps going converts the next file normally.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_program.hpp"
#include "hardening_support.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string err;
};

// Runs quorvane-cli with the arguments, its standard output discarded.
ProgramRun run_cli_program(const std::vector<std::string>& arguments, const TempDir& dir) {
    const std::string err_path = dir.file("stderr.txt");
    const pid_t pid = start_cli(arguments, err_path);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(err_path)};
}

struct BombCase {
    std::string name;
    std::string (*bytes)();
    std::vector<std::string> command;  // the input and the output folder follow
};

// The JBIG2 page through every command. The form's paths are kept by the one reading of a page
// that every command shares, so extracting it is enough. Filling the budget takes seconds of
// processor time, which a loaded machine or a sanitizer can stretch past a minute, so the time
// limit is raised there: the budget alone must end it.
const BombCase bomb_cases[] = {
    {"jbig2.pdf", [] { return jbig2_bomb_pdf(100'000); }, {"extract"}},
    {"jbig2.pdf", [] { return jbig2_bomb_pdf(100'000); }, {"convert", "--to", "docx", "--out"}},
    {"jbig2.pdf", [] { return jbig2_bomb_pdf(100'000); }, {"convert", "--to", "xlsx", "--out"}},
    // 25 million rectangles: 5,000 in each of 5,000 draws of one form.
    {"forms.pdf",
     [] { return form_bomb_pdf(5'000, 5'000); },
     {"extract", "--page-timeout", "3600"}},
};

TEST(PdfLimitsCli, EachBombFailsAtTheBudgetAndWritesNothing) {
    for (const BombCase& c : bomb_cases) {
        const TempDir dir;
        const std::string input = dir.file(c.name);
        write_file(input, c.bytes());
        const std::string out = dir.file("out");
        fs::create_directory(out);
        std::vector<std::string> args = c.command;
        if (args.back() == "--out") {
            args.push_back(out);
        }
        args.push_back(input);
        const ProgramRun run = run_cli_program(args, dir);
        EXPECT_EQ(run.status, 1) << c.name << " " << c.command[0];
        EXPECT_NE(run.err.find(input + " needs more than 1024 MB to read page 1"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(fs::is_empty(out)) << c.name;
    }
}

TEST(PdfLimitsCli, AKeptGoingBatchConvertsTheGoodFileAfterABomb) {
    const TempDir dir;
    const std::string bomb = dir.file("bomb.pdf");
    write_file(bomb, jbig2_bomb_pdf(100'000));
    const std::string good = dir.file("good.pdf");
    write_file(good, valid_input(".pdf"));
    const std::string out = dir.file("out");
    fs::create_directory(out);
    for (const char* target : {"docx", "xlsx"}) {
        const ProgramRun run = run_cli_program(
            {"convert", "--keep-going", "--to", target, "--out", out, bomb, good}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("Failed: bomb.pdf\nPdfError: " + bomb + " needs more than 1024 MB"),
                  std::string::npos)
            << run.err;
        const std::string output = out + "/good." + target;
        EXPECT_TRUE(is_valid_output(output)) << output;
        EXPECT_EQ(temporaries_in(out), std::vector<std::string>{});
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

// A billion form draws that keep nothing: only the time limit ends them.
TEST(PdfLimitsCli, APagePastItsTimeFailsNamingPageAndLimit) {
    const TempDir dir;
    const std::string input = dir.file("nested.pdf");
    write_file(input, nested_form_pdf(9, 10));
    const std::string out = dir.file("out");
    fs::create_directory(out);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"extract", "--page-timeout", "1", input},
             {"convert", "--page-timeout=0.5", "--to", "docx", "--out", out, input}}) {
        const ProgramRun run = run_cli_program(args, dir);
        EXPECT_EQ(run.status, 1) << args[1];
        const std::string limit = args[1] == "--page-timeout" ? "1 s" : "0.5 s";
        EXPECT_NE(run.err.find(input + " takes longer than " + limit + " to read page 1"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
}  // namespace quorvane::testing
