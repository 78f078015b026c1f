// A batch run of the command-line program killed (SIGKILL) while it writes an output: the
// destination holds only complete, valid outputs, and temporaries only under SafeOutput's
// naming; the next run into the same folder removes the temporaries of the dead process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "cli_program.hpp"
#include "core/safe_output.hpp"
#include "hardening_support.hpp"
#include "image_fixtures.hpp"
#include "temp_dir.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Noise does not compress, so each page takes long enough to be caught while it is written.
std::string noise_png(std::uint32_t side) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> rows(std::size_t{side} * side * 3);
    for (auto& byte : rows) {
        byte = static_cast<std::uint8_t>(random());
    }
    return png_bytes({.width = side, .height = side, .colour_type = 2, .rows = rows});
}

struct Destination {
    std::vector<std::string> outputs;
    std::vector<std::string> temporaries;
};

Destination look_into(const fs::path& folder) {
    Destination found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        (SafeOutput::is_temporary_name(name) ? found.temporaries : found.outputs).push_back(name);
    }
    return found;
}

TEST(KilledRun, LeavesOnlyCompleteOutputsAndTheNextRunRemovesItsTemporaries) {
    const TempDir dir;
    fs::create_directory(dir.path() / "in");
    fs::create_directory(dir.path() / "out");
    const std::string image = noise_png(1200);
    std::vector<std::string> arguments{"convert", "--to", "pdf", "--out", dir.file("out")};
    for (int i = 0; i < 12; ++i) {
        const std::string input =
            (dir.path() / "in" / ("page " + std::to_string(i) + ".png")).string();
        write_file(input, image);
        arguments.push_back(input);
    }

    const pid_t run = start_cli(arguments);
    ASSERT_GT(run, 0);
    // Killed once an output is complete and the next one is being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    Destination seen;
    while (std::chrono::steady_clock::now() < deadline) {
        seen = look_into(dir.path() / "out");
        if (!seen.outputs.empty() && !seen.temporaries.empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(run, SIGKILL);
    int status = 0;
    waitpid(run, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
    ASSERT_FALSE(seen.temporaries.empty()) << "no output was caught while it was written";

    const Destination after_kill = look_into(dir.path() / "out");
    EXPECT_FALSE(after_kill.outputs.empty());
    for (const std::string& name : after_kill.outputs) {
        EXPECT_TRUE(is_valid_output(dir.file("out/" + name))) << name;
    }

    const pid_t next =
        start_cli({"convert", "--to", "pdf", "--out", dir.file("out"), dir.file("in/page 0.png")});
    waitpid(next, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Destination after_next = look_into(dir.path() / "out");
    EXPECT_EQ(after_next.temporaries, std::vector<std::string>{});
    for (const std::string& name : after_next.outputs) {
        EXPECT_TRUE(is_valid_output(dir.file("out/" + name))) << name;
    }
}

}  // namespace
}  // namespace quorvane::testing
