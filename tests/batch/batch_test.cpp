/*
 * Tests how batch conversion names outputs and walks a list of inputs. The converter is swapped
 * for stand_ins that write each input's path into its output, so file contents show which input
 * produced a file. A recording BatchObserver captures the walk's events and FileReports in order.
 * The tests cover stopping at the first failure or going on, stop requests, refusals (overwriting
 * an input, inputs that are not regular files, outputs shared in a sharded run), several jobs,
 * shards and skipping outputs that are already up to date. The refusals are checked before any
 * converter runs.
 */
#include "batch/batch.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "batch/convert_one.hpp"
#include "core/errors.hpp"
#include "core/paths.hpp"
#include "core/safe_output.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

// An input path, the requested target, and the expected output under the destination "/out".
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

TEST_P(OutputNaming, StemAndTargetInTheDestination) {
    EXPECT_EQ(output_path_for(GetParam().input, GetParam().target, "/out"), GetParam().output);
}

// Naming alone does not refuse anything: b.gif still gets a .docx name, and its refusal comes
// later in the walk. An input without an extension, such as "notes", just gains one, and only the
// last extension of "Report.final.PDF" is replaced.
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

// The first failure's summary, empty when there is none.
std::string summary_of(const std::optional<Problem>& failure) {
    // Qualified so that it calls the library overload for a Problem rather than recursing into
    // this one.
    return failure ? quorvane::summary_of(*failure) : std::string();
}

// Records the walk's calls to the observer in order.
struct Log : BatchObserver {
    // One line per converting, failure, skip and warning. A converted file adds only its
    // "Converting" line.
    std::vector<std::string> events;
    std::vector<FileReport> reports;
    // The position and total are ignored; only the name matters to these tests.
    void converting(std::size_t, std::size_t, const std::string& name) override {
        events.push_back("Converting " + name + "...");
    }
    void finished(const FileReport& report) override {
        reports.push_back(report);
        if (report.status == FileStatus::failed) {
            events.push_back("failed " + summary_of(*report.failure));
        } else if (report.status == FileStatus::skipped) {
            events.push_back("skipped " + path_name(report.input));
        }
    }
    void warning(const std::string& name, const Problem& problem) override {
        events.push_back("warning " + name + ": " + summary_of(problem));
    }
};

// A converter that writes its input's name through the safe-output helper, as real ones do.
void stand_in(const std::string& path, const std::string& output,
              const ConversionOptions& options = {}) {
    // Writes to the temporary and then commits, so, as with real converters, an output appears
    // only when complete.
    const auto write = [](const std::string& text, const std::string& out) {
        SafeOutput safe(out);
        testing::write_file(safe.temp_path(), text);
        safe.commit();
    };
    // Only the image-to-PDF and PDF-to-DOCX routes are filled in. Images write their first file's
    // path and PDFs write their own, so each output names the input that produced it.
    convert_one(
        path, output,
        Converters{
            .pdf_from_images = [&](const std::vector<std::string>& files, const std::string& out,
                                   const ConversionOptions&) { write(files.front(), out); },
            .office_to_pdf = {},
            .pdf_to_docx = [&](const std::string& in, const std::string& out,
                               const ConversionOptions&) { write(in, out); },
            .pdf_to_xlsx = {},
        },
        options);
}

// Any field not given here (jobs, subfolders, shard, skip_existing) keeps its default.
Batch batch_of(std::vector<std::string> files, std::string target, std::string destination,
               bool keep_going = false) {
    return Batch{.files = std::move(files),
                 .target = std::move(target),
                 .destination = std::move(destination),
                 .keep_going = keep_going};
}

// A front end can end a walk between files: the file in progress ends, no other starts, and
// nothing counts as failed.
TEST(RunBatch, AStopRequestEndsTheWalkAfterTheFileInProgress) {
    struct Stopping : Log {
        // Becomes true once the first report arrives, that is, once the first file has finished.
        bool stop_requested() override { return !reports.empty(); }
    } log;
    TempDir out;
    const BatchOutcome outcome =
        run_batch(batch_of({"/in/a.jpg", "/in/b.jpg", "/in/c.jpg"}, "pdf", out.path().string()),
                  log, stand_in);
    EXPECT_EQ(log.events, std::vector<std::string>{"Converting a.jpg..."});
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_EQ(out.entries(), std::vector<std::string>{"a.pdf"});
}

// An input's subfolder puts its output in that folder under the destination, made when the
// input is converted.
TEST(RunBatch, SubfoldersPlaceOutputsBeneathTheDestination) {
    TempDir out;
    Log log;
    Batch batch = batch_of({"/in/2024/q1/a.jpg", "/in/b.jpg"}, "pdf", out.path().string());
    // One entry per file, in the same order. An empty string puts the output directly in the
    // destination.
    batch.subfolders = {"2024/q1", ""};
    const BatchOutcome outcome = run_batch(batch, log, stand_in);
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(log.reports[0].output, out.file("2024/q1/a.pdf"));
    EXPECT_EQ(testing::read_file(out.file("2024/q1/a.pdf")), "/in/2024/q1/a.jpg");
    EXPECT_EQ(out.entries(), (std::vector<std::string>{"2024", "b.pdf"}));
}

TEST(RunBatch, StopsAtTheFirstFailureAndKeepsEarlierOutputs) {
    TempDir out;
    Log log;
    // b.gif fails at routing, and without keep-going c.png never starts.
    const BatchOutcome outcome =
        run_batch(batch_of({"/in/a.jpg", "/in/b.gif", "/in/c.png"}, "pdf", out.path().string()),
                  log, stand_in);
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(summary_of(outcome.first_failure), "ConversionError: Unsupported input type: .gif");
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"Converting a.jpg...", "Converting b.gif...",
                                        "failed ConversionError: Unsupported input type: .gif"}));
    EXPECT_EQ(out.entries(), std::vector<std::string>{"a.pdf"});
}

TEST(RunBatch, KeepGoingConvertsTheRest) {
    TempDir out;
    Log log;
    const BatchOutcome outcome = run_batch(
        batch_of({"/in/a.jpg", "/in/notes", "/in/c.png"}, "pdf", out.path().string(), true), log,
        stand_in);
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(outcome.failed, 1u);
    // "notes" has no extension, so nothing follows the colon.
    EXPECT_EQ(summary_of(outcome.first_failure), "ConversionError: Unsupported input type:");
    EXPECT_EQ(out.entries(), (std::vector<std::string>{"a.pdf", "c.pdf"}));
}

TEST(RunBatch, SameStemTwiceCountsBothAndTheLaterWinsWhateverTheJobs) {
    for (const std::size_t jobs : {1u, 4u}) {
        TempDir out;
        Log log;
        // Three inputs map to a.pdf. The last of them in the list, a.bmp, must win, and each still
        // counts as converted.
        Batch batch = batch_of({"/in/a.jpg", "/in/b.png", "/in/a.png", "/in/c.bmp", "/in/a.bmp"},
                               "pdf", out.path().string());
        batch.jobs = jobs;
        // The first of the three a's is the slowest, so a walk that did not wait for it would
        // let it win.
        const BatchOutcome outcome =
            run_batch(batch, log,
                      [](const std::string& path, const std::string& output,
                         const ConversionOptions& options) {
                          if (path == "/in/a.jpg") {
                              std::this_thread::sleep_for(std::chrono::milliseconds(200));
                          }
                          stand_in(path, output, options);
                      });
        EXPECT_EQ(outcome.converted, 5u);
        EXPECT_EQ(testing::read_file(out.file("a.pdf")), "/in/a.bmp") << jobs;
    }
}

// report.pdf -> report.docx would replace the input report.docx of the same batch.
TEST(RunBatch, RefusesAnOutputThatWouldOverwriteAnInput) {
    TempDir dir;
    testing::write_file(dir.file("report.pdf"), "pdf");
    testing::write_file(dir.file("report.docx"), "docx");
    Log log;
    std::vector<std::string> converted;
    // Without keep-going, the walk stops at report.pdf's refusal, so report.docx never reaches the
    // converter either.
    const BatchOutcome outcome =
        run_batch(batch_of({dir.file("a.png"), dir.file("report.pdf"), dir.file("report.docx")},
                           "docx", dir.path().string()),
                  log, [&](const std::string& path, const std::string&, const ConversionOptions&) {
                      converted.push_back(path);
                  });
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(summary_of(outcome.first_failure),
              "ConversionError: Output would overwrite an input of this batch: report.docx");
    EXPECT_EQ(converted, std::vector<std::string>{dir.file("a.png")});
    EXPECT_EQ(testing::read_file(dir.file("report.docx")), "docx");
}

// A PDF with the target PDF would also replace itself, but the refusal of the pair comes first.
TEST(RunBatch, RoutingRefusalsComeBeforeTheOverwriteCheck) {
    TempDir dir;
    testing::write_file(dir.file("x.pdf"), "pdf");
    Log log;
    const BatchOutcome outcome =
        run_batch(batch_of({dir.file("x.pdf")}, "pdf", dir.path().string()), log, stand_in);
    EXPECT_EQ(summary_of(outcome.first_failure),
              "ConversionError: PDF output must be DOCX or XLSX.");
}

TEST(RunBatch, TheSameFileReachedByAnotherPathIsAnInputToo) {
    TempDir dir;
    testing::write_file(dir.file("r.pdf"), "pdf");
    testing::write_file(dir.file("r.xlsx"), "xlsx");
    Log log;
    // Reaches r.xlsx through "." and "..". It must still be recognised as the file r.pdf's output
    // would replace, so r.pdf is refused and the walk stops.
    const std::string roundabout = dir.path().string() + "/./sub/../r.xlsx";
    const BatchOutcome outcome =
        run_batch(batch_of({dir.file("r.pdf"), roundabout}, "xlsx", dir.path().string()), log,
                  [](const std::string&, const std::string&, const ConversionOptions&) {});
    EXPECT_EQ(outcome.converted, 0u);
    EXPECT_EQ(outcome.failed, 1u);
}

// A FIFO would block the first read until a writer comes, a device could be read without end:
// both are refused before any converter opens them. A missing file is the converter's to report.
TEST(RunBatch, RefusesInputsThatAreNotRegularFiles) {
    TempDir dir;
    // A FIFO, a folder and a symlink to /dev/zero. The symlink's target is judged, not the link
    // itself. keep-going lets all four be visited.
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.png"));
    std::filesystem::create_symlink("/dev/zero", dir.file("zero.png"));
    TempDir out;
    Log log;
    std::vector<std::string> converted;
    const BatchOutcome outcome =
        run_batch(batch_of({dir.file("fifo.png"), dir.file("folder.png"), dir.file("zero.png"),
                            dir.file("missing.png")},
                           "pdf", out.path().string(), true),
                  log, [&](const std::string& path, const std::string&, const ConversionOptions&) {
                      converted.push_back(path);
                  });
    // missing.png reaches the converter, which here does nothing, so it counts as converted.
    EXPECT_EQ(outcome.failed, 3u);
    const char* const refusals[] = {"it is not a regular file", "it is a folder",
                                    "it is not a regular file"};
    for (std::size_t i = 0; i < 3; ++i) {
        // With one job, the reports come in list order, so index i matches the i-th refusal.
        EXPECT_EQ(summary_of(*log.reports[i].failure),
                  "FileError: Cannot open " + log.reports[i].input + ": " + refusals[i]);
    }
    EXPECT_EQ(converted, std::vector<std::string>{dir.file("missing.png")});
}

TEST(RunBatch, AnyExceptionBecomesASummary) {
    TempDir out;
    Log log;
    // The converter throws an int rather than an exception class; it still becomes a generic
    // summary.
    const BatchOutcome outcome = run_batch(
        batch_of({"a.pdf"}, "docx", out.path().string()), log,
        [](const std::string&, const std::string&, const ConversionOptions&) { throw 42; });
    EXPECT_EQ(summary_of(outcome.first_failure), "Error: An unknown error occurred.");
}

TEST(RunBatch, AWarningLeavesTheFileConverted) {
    TempDir out;
    Log log;
    const BatchOutcome outcome = run_batch(
        batch_of({"/in/a.png"}, "pdf", out.path().string()), log,
        [](const std::string& path, const std::string& output, const ConversionOptions& options) {
            stand_in(path, output);
            // A warning sent through the options leaves the file converted. It is logged after the
            // file's "Converting" line and counted in with_warnings.
            options.warn(AutomationError("Quit failed").problem());
        });
    EXPECT_EQ(outcome.converted, 1u);
    EXPECT_EQ(outcome.failed, 0u);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"Converting a.png...",
                                        "warning a.png: AutomationError: Quit failed"}));
    ASSERT_EQ(log.reports.size(), 1u);
    EXPECT_EQ(log.reports[0].status, FileStatus::converted);
    ASSERT_EQ(log.reports[0].warnings.size(), 1u);
    EXPECT_EQ(log.reports[0].warnings[0].kind, "AutomationError");
    EXPECT_EQ(log.reports[0].warnings[0].message, "Quit failed");
    EXPECT_EQ(outcome.with_warnings, 1u);
}

// With several jobs the outputs are those of one job, and after a failure (without keep-going)
// no further file starts while the files under way are finished.
TEST(RunBatch, ParallelWalkMatchesTheSequentialOne) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back("/in/f" + std::to_string(i) + ".png");
    }
    TempDir one, four;
    Log log_one, log_four;
    // The same batch runs once with one job and once with four, into separate destinations, and
    // their names and contents must match.
    Batch batch = batch_of(files, "pdf", one.path().string());
    EXPECT_EQ(run_batch(batch, log_one, stand_in).converted, 40u);
    batch.destination = four.path().string();
    batch.jobs = 4;
    EXPECT_EQ(run_batch(batch, log_four, stand_in).converted, 40u);
    EXPECT_EQ(one.entries(), four.entries());
    for (const std::string& name : one.entries()) {
        EXPECT_EQ(testing::read_file(one.file(name)), testing::read_file(four.file(name)));
    }
}

TEST(RunBatch, ParallelWalkStartsNothingAfterAFailure) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(i == 3 ? "/in/bad.gif" : "/in/f" + std::to_string(i) + ".png");
    }
    TempDir out;
    Log log;
    std::atomic<int> started = 0;
    Batch batch = batch_of(files, "pdf", out.path().string());
    batch.jobs = 3;
    const BatchOutcome outcome = run_batch(
        batch, log,
        [&](const std::string& path, const std::string& output, const ConversionOptions& options) {
            ++started;
            // The delay keeps other files in progress while bad.gif is refused.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stand_in(path, output, options);
        });
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(summary_of(outcome.first_failure), "ConversionError: Unsupported input type: .gif");
    // The three files before the failure, and at most the two others under way beside it; the
    // refused file never reaches the converter.
    EXPECT_GE(outcome.converted, 3u);
    EXPECT_LE(outcome.converted, 5u);
    // Every started file was converted, and the refused gif never started. The output count equals
    // converted, so no temporary is left behind.
    EXPECT_EQ(static_cast<std::size_t>(started.load()), outcome.converted);
    EXPECT_EQ(out.entries().size(), outcome.converted);
}

TEST(RunBatch, AShardConvertsEveryNthInput) {
    const std::vector<std::string> files = {"/in/a.png", "/in/b.png", "/in/c.png", "/in/d.png",
                                            "/in/e.png"};
    TempDir out;
    Log log;
    Batch batch = batch_of(files, "pdf", out.path().string());
    // Of the five inputs, numbered from 0, this shard takes positions 1 and 3, giving b and d.
    batch.shard = Shard{1, 2};
    EXPECT_EQ(run_batch(batch, log, stand_in).converted, 2u);
    EXPECT_EQ(out.entries(), (std::vector<std::string>{"b.pdf", "d.pdf"}));
}

// Across machines nothing orders two inputs with one output, so a sharded run refuses them all
// before converting anything; the overwrite check still sees the whole list.
TEST(RunBatch, AShardedRunRefusesInputsThatShareAnOutput) {
    TempDir out;
    Log log;
    // a.jpg and a.png both map to a.pdf. This shard would convert only b.png, yet the whole list
    // is checked and the refusal is thrown rather than reported in the outcome.
    Batch batch = batch_of({"/in/a.jpg", "/in/b.png", "/in/a.png"}, "pdf", out.path().string());
    batch.shard = Shard{1, 2};
    try {
        run_batch(batch, log, stand_in);
        FAIL() << "no refusal";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(),
                     "Inputs /in/a.jpg and /in/a.png would both be written to a.pdf; a sharded run "
                     "cannot tell which of them wins");
    }
    EXPECT_TRUE(out.entries().empty());

    TempDir dir;
    testing::write_file(dir.file("r.pdf"), "pdf");
    testing::write_file(dir.file("r.docx"), "docx");
    // r.pdf falls in this shard and its output r.docx is an input. This is reported as a failure
    // in the outcome, not thrown.
    batch = batch_of({dir.file("r.docx"), dir.file("r.pdf")}, "docx", dir.path().string());
    batch.shard = Shard{1, 2};
    EXPECT_EQ(summary_of(run_batch(batch, log, stand_in).first_failure),
              "ConversionError: Output would overwrite an input of this batch: r.docx");
}

TEST(RunBatch, SkipExistingLeavesUpToDateOutputs) {
    TempDir in, out;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        testing::write_file(in.file(name), name);
    }
    // a.docx is written after its input, so it counts as up to date. b.docx is set one hour older
    // than b.pdf, so it is converted again. c.docx does not exist.
    testing::write_file(out.file("a.docx"), "kept");
    testing::write_file(out.file("b.docx"), "older");
    namespace fs = std::filesystem;
    fs::last_write_time(out.file("b.docx"),
                        fs::last_write_time(in.file("b.pdf")) - std::chrono::hours(1));
    Log log;
    Batch batch = batch_of({in.file("a.pdf"), in.file("b.pdf"), in.file("c.pdf")}, "docx",
                           out.path().string());
    batch.skip_existing = true;
    const BatchOutcome outcome = run_batch(batch, log, stand_in);
    EXPECT_EQ(outcome.converted, 2u);
    EXPECT_EQ(outcome.skipped, 1u);
    // A skipped file gets no "Converting" line.
    EXPECT_EQ(log.events, (std::vector<std::string>{"skipped a.pdf", "Converting b.pdf...",
                                                    "Converting c.pdf..."}));
    EXPECT_EQ(testing::read_file(out.file("a.docx")), "kept");
    EXPECT_EQ(testing::read_file(out.file("b.docx")), in.file("b.pdf"));
}

}  // namespace
}  // namespace quorvane
