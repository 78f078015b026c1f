#include "batch.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "convert_one.hpp"
#include "errors.hpp"
#include "safe_output.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

struct OutputCase {
    const char* input;
    const char* target;
    const char* output;
};

// Readable test names: the case's input.
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.input;
}

class OutputNaming : public ::testing::TestWithParam<OutputCase> {};

// The stem is everything before the last dot, so "Report.final.PDF" becomes "Report.final". An
// input without an extension just gains the target. Image and Office inputs become PDF whatever
// target is asked for.
TEST_P(OutputNaming, StemAndTargetInTheDestination) {
    EXPECT_EQ(output_path_for(GetParam().input, GetParam().target, "/out"), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputNaming,
    ::testing::Values(OutputCase{"/in/report.pdf", "docx", "/out/report.docx"},
                      OutputCase{"/in/report.pdf", "xlsx", "/out/report.xlsx"},
                      OutputCase{"/in/report.pdf", "pdf", "/out/report.pdf"},
                      OutputCase{"/in/Report.final.PDF", "docx", "/out/Report.final.docx"},
                      OutputCase{"/in/notes", "pdf", "/out/notes.pdf"},
                      OutputCase{"/in/b.gif", "docx", "/out/b.docx"},
                      // image and Office inputs can only become PDF
                      OutputCase{"/in/a.JPG", "docx", "/out/a.pdf"},
                      OutputCase{"/in/a.png", "xlsx", "/out/a.pdf"},
                      OutputCase{"/in/book.xlsx", "xlsx", "/out/book.pdf"},
                      OutputCase{"/in/letter.DOCX", "docx", "/out/letter.pdf"}));

TEST(ParseTarget, AcceptsTheThreeTargetsInAnyCase) {
    EXPECT_EQ(parse_target("PDF"), "pdf");
    EXPECT_EQ(parse_target("Docx"), "docx");
    EXPECT_EQ(parse_target("xlsx"), "xlsx");
    EXPECT_FALSE(parse_target("txt"));
    EXPECT_FALSE(parse_target(""));
}

// Records the walk's calls to the observer in order.
struct Log : BatchObserver {
    std::vector<std::string> events;
    void converting(std::size_t, std::size_t, const std::string& name) override {
        events.push_back("Converting " + name + "...");
    }
    void failed(std::size_t, const std::string&, const std::string& summary) override {
        events.push_back("failed " + summary);
    }
};

// A converter that writes its input's name through the safe-output helper, as real ones do.
void stand_in(const std::string& path, const std::string& output) {
    convert_one(path, output,
                Converters{
                    .pdf_from_images =
                        [](const std::vector<std::string>& files, const std::string& out) {
                            SafeOutput safe(out);
                            testing::write_file(safe.temp_path(), files.front());
                            safe.commit();
                        },
                    .office_to_pdf = {},
                    .pdf_to_docx = {},
                    .pdf_to_xlsx = {},
                });
}

// b.gif fails and the walk stops, so c.png is never announced while a.pdf from before the failure
// stays on disk.
TEST(RunBatch, StopsAtTheFirstFailureAndKeepsEarlierOutputs) {
    TempDir out;
    Log log;
    const BatchOutcome outcome = run_batch({"/in/a.jpg", "/in/b.gif", "/in/c.png"}, "pdf",
                                           out.path().string(), log, stand_in);
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(outcome.first_failure, "ConversionError: Unsupported input type: .gif");
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"Converting a.jpg...", "Converting b.gif...",
                                        "failed ConversionError: Unsupported input type: .gif"}));
    EXPECT_EQ(out.entries(), std::vector<std::string>{"a.pdf"});
}

TEST(RunBatch, KeepGoingConvertsTheRest) {
    TempDir out;
    Log log;
    // The trailing true keeps going past the failure. "/in/notes" has no extension, and its
    // summary loses the trailing space to trimming.
    const BatchOutcome outcome = run_batch({"/in/a.jpg", "/in/notes", "/in/c.png"}, "pdf",
                                           out.path().string(), log, stand_in, true);
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(outcome.first_failure, "ConversionError: Unsupported input type:");
    EXPECT_EQ(out.entries(), (std::vector<std::string>{"a.pdf", "c.pdf"}));
}

TEST(RunBatch, SameStemTwiceCountsBothAndTheSecondWins) {
    TempDir out;
    Log log;
    // Both inputs map to a.pdf. Both count as converted, and the file holds "/in/a.png" because
    // the later write replaces the earlier.
    const BatchOutcome outcome =
        run_batch({"/in/a.jpg", "/in/a.png"}, "pdf", out.path().string(), log, stand_in);
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(testing::read_file(out.file("a.pdf")), "/in/a.png");
}

// report.pdf -> report.docx would replace the input report.docx of the same batch.
TEST(RunBatch, RefusesAnOutputThatWouldOverwriteAnInput) {
    TempDir dir;
    testing::write_file(dir.file("report.pdf"), "pdf");
    testing::write_file(dir.file("report.docx"), "docx");
    Log log;
    std::vector<std::string> converted;
    // report.pdf would become report.docx, which is itself an input. The batch refuses before
    // calling the converter, so only a.png reaches the callback and report.docx keeps its "docx"
    // content.
    const BatchOutcome outcome =
        run_batch({dir.file("a.png"), dir.file("report.pdf"), dir.file("report.docx")}, "docx",
                  dir.path().string(), log,
                  [&](const std::string& path, const std::string&) { converted.push_back(path); });
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(outcome.first_failure,
              "ConversionError: Output would overwrite an input of this batch: report.docx");
    EXPECT_EQ(converted, std::vector<std::string>{dir.file("a.png")});
    EXPECT_EQ(testing::read_file(dir.file("report.docx")), "docx");
}

TEST(RunBatch, TheSameFileReachedByAnotherPathIsAnInputToo) {
    TempDir dir;
    testing::write_file(dir.file("r.pdf"), "pdf");
    testing::write_file(dir.file("r.xlsx"), "xlsx");
    Log log;
    // The "./sub/.." detour names r.xlsx, the output of r.pdf, so the collision is caught and
    // nothing is converted.
    const std::string roundabout = dir.path().string() + "/./sub/../r.xlsx";
    const BatchOutcome outcome =
        run_batch({dir.file("r.pdf"), roundabout}, "xlsx", dir.path().string(), log,
                  [](const std::string&, const std::string&) {});
    EXPECT_EQ(outcome.converted, 0u);
    EXPECT_EQ(outcome.failed, 1u);
}

TEST(RunBatch, AnyExceptionBecomesASummary) {
    TempDir out;
    Log log;
    const BatchOutcome outcome =
        run_batch({"a.pdf"}, "docx", out.path().string(), log,
                  [](const std::string&, const std::string&) { throw 42; });
    EXPECT_EQ(outcome.first_failure, "Error: An unknown error occurred.");
}

}  // namespace
}  // namespace quorvane
