/*
 * Checks how failures become one-line summaries and Problems. Each error kind reports its own
 * name, and failure_summary joins kind and trimmed message with ": ". problem_of turns any
 * exception pointer, including a non-standard one, into a Problem whose path survives a note added
 * by with_note.
 */
#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>

namespace quorvane {
namespace {

TEST(FailureSummary, KindColonMessageTrimmed) {
    // Trailing spaces and newlines are trimmed, but inner ones are kept. An empty message leaves
    // the kind alone, with no colon.
    EXPECT_EQ(failure_summary(ConversionError("Unsupported input type: .gif")),
              "ConversionError: Unsupported input type: .gif");
    EXPECT_EQ(failure_summary(ConversionError("Unsupported input type: ")),
              "ConversionError: Unsupported input type:");
    EXPECT_EQ(failure_summary(ConversionError("")), "ConversionError");
    EXPECT_EQ(failure_summary(PdfError("line one\nline two\n")), "PdfError: line one\nline two");
}

TEST(FailureSummary, EveryKindHasItsName) {
    EXPECT_EQ(FileError("x").kind(), "FileError");
    EXPECT_EQ(ImageError("x").kind(), "ImageError");
    EXPECT_EQ(PdfError("x").kind(), "PdfError");
    EXPECT_EQ(WriteError("x").kind(), "WriteError");
    EXPECT_EQ(AutomationError("x").kind(), "AutomationError");
    EXPECT_EQ(OcrError("x").kind(), "OcrError");
    EXPECT_EQ(MemoryError("x").kind(), "MemoryError");
}

// The file a problem is about travels with it, also when a note is added to the message.
TEST(Problem, NamesItsFileAndKeepsItThroughANote) {
    // The expected text joins the path with the system's message for ENOSPC.
    const WriteError error(cannot_write("out/a.docx", system_reason(ENOSPC)));
    EXPECT_EQ(error.problem().kind, "WriteError");
    EXPECT_EQ(error.problem().path, "out/a.docx");
    EXPECT_EQ(failure_summary(error),
              "WriteError: Cannot write out/a.docx: No space left on device");
    const Problem noted = problem_of(with_note(std::make_exception_ptr(error), "then Quit failed"));
    EXPECT_EQ(noted.path, "out/a.docx");
    // The note is appended in parentheses after the original message, and the path is unchanged.
    EXPECT_EQ(noted.message, "Cannot write out/a.docx: No space left on device (then Quit failed)");
    EXPECT_EQ(summary_of(problem_of(std::make_exception_ptr(42))),
              "Error: An unknown error occurred.");
}

TEST(FailureSummary, StandardExceptions) {
    // bad_alloc maps to MemoryError with fixed text. Only the "FileError: " prefix of a
    // filesystem_error is checked, because the rest is the library's wording. Any other
    // std::exception gives "Error: " plus what().
    EXPECT_EQ(failure_summary(std::bad_alloc()),
              "MemoryError: Not enough memory to complete the conversion.");
    const std::filesystem::filesystem_error fs_error(
        "cannot open", std::filesystem::path("/x/a.pdf"),
        std::make_error_code(std::errc::permission_denied));
    EXPECT_TRUE(failure_summary(fs_error).starts_with("FileError: "));
    EXPECT_EQ(failure_summary(std::runtime_error("boom")), "Error: boom");
}

}  // namespace
}  // namespace quorvane
