/*
 * Tests SafeOutput, which hands out a temporary path beside an output, replaces the output from it
 * only on commit, and otherwise leaves nothing behind. Temporaries are dot-files named after the
 * output, tagged with a host part and a process id, and end in ".qvtmp"; is_temporary_name
 * recognises that form. A folder is swept of stale temporaries of ended local processes once per
 * run, and start_new_sweep begins a new run. shutdown deletes temporaries still open and makes
 * later commits throw FileError.
 */
#include "core/safe_output.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/errors.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(SafeOutput, CommitReplacesTheOutputAndLeavesNoTemporary) {
    TempDir dir;
    const std::string output = dir.file("a.pdf");
    write_file(output, "old");
    {
        SafeOutput safe(output);
        // The temporary must sit in the output's own folder and carry a name the sweep recognises.
        EXPECT_EQ(std::filesystem::path(safe.temp_path()).parent_path(), dir.path());
        EXPECT_TRUE(SafeOutput::is_temporary_name(
            std::filesystem::path(safe.temp_path()).filename().string()));
        write_file(safe.temp_path(), "new");
        EXPECT_EQ(read_file(output), "old");  // nothing reaches the output before the commit
        safe.commit();
    }
    // After the commit the output holds the new bytes and the folder holds nothing but the output.
    EXPECT_EQ(read_file(output), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.pdf"});
}

TEST(SafeOutput, FailureLeavesTheOldFileByteForByteAndNoTemporary) {
    TempDir dir;
    const std::string output = dir.file("a.docx");
    // Built with an explicit length of 10 so the embedded NUL doesn't end the string; the check is
    // then byte for byte.
    const std::string old_content("old\0bytes\xff", 10);
    write_file(output, old_content);
    try {
        SafeOutput safe(output);
        write_file(safe.temp_path(), "half");
        // Unwinding destroys SafeOutput without a commit: the temporary holding "half" must vanish
        // and the output must stay as it was.
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(read_file(output), old_content);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.docx"});
}

TEST(SafeOutput, KeepExtensionNamingEndsInTheOutputsExtension) {
    TempDir dir;
    SafeOutput safe(dir.file("Report.PDF"), SafeOutput::Naming::keep_extension);
    const std::string name = std::filesystem::path(safe.temp_path()).filename().string();
    // With keep_extension the name starts with "." + the output name + ".", ends in ".qvtmp" plus
    // the lower-cased extension, and still counts as a temporary.
    EXPECT_TRUE(name.starts_with(".Report.PDF."));
    EXPECT_TRUE(name.ends_with(".qvtmp.pdf"));
    EXPECT_TRUE(SafeOutput::is_temporary_name(name));
}

TEST(SafeOutput, MissingFolderIsAFileErrorNamingTheOutput) {
    TempDir dir;
    const std::string output = dir.file("missing/a.pdf");
    try {
        // The constructor itself must fail for a missing folder; reaching FAIL() means it didn't.
        SafeOutput safe(output);
        FAIL();
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(output), std::string::npos);
    }
}

TEST(SafeOutput, OutputThatIsAFolderFailsAtCommitAndLeavesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "a.pdf");
    write_file(dir.file("a.pdf/keep"), "x");
    // Construction succeeds even though "a.pdf" is a folder; the error comes only at commit, and
    // the folder's file must survive it.
    SafeOutput safe(dir.file("a.pdf"));
    write_file(safe.temp_path(), "new");
    EXPECT_THROW(safe.commit(), FileError);
    EXPECT_EQ(read_file(dir.file("a.pdf/keep")), "x");
}

TEST(SafeOutput, NamesOfOutputsAreNeverTemporaryNames) {
    // Rejected: no ".qvtmp" ending, no leading dot, the keep_extension shape without ".qvtmp", and
    // upper-case hex in the last part.
    for (const char* name : {"a.pdf", "a.qvtmp", ".a.pdf", ".a.pdf.12-0123456789abcdef.pdf",
                             "a.12-0123456789abcdef.qvtmp", ".a.12-0123456789ABCDEF.qvtmp"}) {
        EXPECT_FALSE(SafeOutput::is_temporary_name(name)) << name;
    }
    // Accepted both without a host part and with an eight-character one before the process id.
    EXPECT_TRUE(SafeOutput::is_temporary_name(".a.pdf.12-0123456789abcdef.qvtmp"));
    EXPECT_TRUE(SafeOutput::is_temporary_name(".a.pdf.0badf00d-12-0123456789abcdef.qvtmp"));
}

// Forks a child that exits at once and reaps it with waitpid, giving the id of a process that has
// ended.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::string other_host_tag() {
    // Returns a tag that differs from this host's whatever host_tag yields.
    return SafeOutput::host_tag() == "00000000" ? "00000001" : "00000000";
}

// Writes and commits one output; the write into a folder is what triggers the sweep of that
// folder.
void write_through(const std::string& output) {
    SafeOutput safe(output);
    write_file(safe.temp_path(), "z");
    safe.commit();
}

// A temporary of a process of this host that has ended is removed by the next run that writes
// into the folder, as is one of the older form without a host part. One of a process that still
// runs, and one of another host sharing the folder (whose process ids mean nothing here), stay.
TEST(SafeOutput, StaleTemporariesOfDeadProcessesOfThisHostAreRemoved) {
    TempDir dir;
    const std::string dead = std::to_string(ended_process());
    const std::string suffix = "-0123456789abcdef.qvtmp";
    const std::string here = SafeOutput::host_tag() + "-";
    const std::string dead_here = ".a.pdf." + here + dead + suffix;
    const std::string dead_old_form = ".b.pdf." + dead + suffix;
    // getppid names the process that started this test, which is still running.
    const std::string alive_here = ".c.pdf." + here + std::to_string(getppid()) + suffix;
    const std::string other_host = ".d.pdf." + other_host_tag() + "-" + dead + suffix;
    for (const std::string& name : {dead_here, dead_old_form, alive_here, other_host}) {
        write_file(dir.file(name), "temporary");
    }
    // "user.qvtmp" lacks the dot-prefixed temporary form, so the sweep must leave it.
    write_file(dir.file("user.qvtmp"), "user");
    // Makes this folder eligible for a sweep again, whatever earlier tests in this process did.
    SafeOutput::start_new_sweep();
    write_through(dir.file("z.pdf"));
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{alive_here, other_host, "user.qvtmp", "z.pdf"}));
}

// A run lists a folder once, however many outputs it writes there; the next run lists it again.
TEST(SafeOutput, AFolderIsSweptOncePerRun) {
    TempDir dir;
    SafeOutput::start_new_sweep();
    write_through(dir.file("a.pdf"));
    const std::string stale = ".x.pdf." + SafeOutput::host_tag() + "-" +
                              std::to_string(ended_process()) + "-0123456789abcdef.qvtmp";
    write_file(dir.file(stale), "stale");
    write_through(dir.file("b.pdf"));
    EXPECT_TRUE(std::filesystem::exists(dir.file(stale)));
    SafeOutput::start_new_sweep();
    write_through(dir.file("c.pdf"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

// Shutdown is process-wide and final, so it runs in a child process.
TEST(SafeOutput, ShutdownRemovesTemporariesInFlightAndRefusesCommits) {
    TempDir dir;
    write_file(dir.file("a.pdf"), "old");
    // The child's exit codes: 2 if the temporary survived shutdown, 3 if commit didn't throw, and
    // 0 if both held; any other status, including a crash, fails the parent's checks.
    const pid_t child = fork();
    if (child == 0) {
        SafeOutput safe(dir.file("a.pdf"));
        write_file(safe.temp_path(), "new");
        SafeOutput::shutdown();
        if (std::filesystem::exists(safe.temp_path())) {
            _exit(2);
        }
        try {
            safe.commit();
        } catch (const FileError&) {
            _exit(0);
        }
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.pdf"});
    EXPECT_EQ(read_file(dir.file("a.pdf")), "old");
}

}  // namespace
}  // namespace quorvane
