// The conversion run: its start, its walk on the worker thread, and what it posts back.

#include <QDir>
#include <future>

#include "app_fixture.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Run : public AppTest {
  protected:
    QString in(const char* name) const { return QString::fromStdString(inputs.file(name)); }
    QString out_dir() const { return QString::fromStdString(out.path().string()); }
    void convert_and_wait() {
        // click only starts the run; wait_for_runs then lets it finish and its posts arrive.
        click("convert");
        wait_for_runs();
    }

    TempDir inputs;
    TempDir out;
};

TEST_F(Run, EmptyListAsksForFilesAndStartsNothing) {
    click("convert");
    EXPECT_FALSE(window->run_in_progress());
    EXPECT_THAT(log, ElementsAre("information Quorvane: Add at least one file first."));
    EXPECT_EQ(status_text(), "Ready");
}

TEST_F(Run, NoDestinationOpensTheChooserAndRunsAtOnce) {
    add({in("a.jpg")});
    log.clear();
    // The answer is queued for the chooser that CONVERT itself opens when no destination is set.
    dialogs->folder_answers.push_back(out_dir());
    convert_and_wait();
    // The log shows the chooser, then the new destination, the file, the completion and the box,
    // in that order; a.jpg becomes a.pdf.
    EXPECT_THAT(log, ElementsAre("choose_folder Set destination folder",
                                 "status Destination: " + out.path().filename().string(),
                                 "status Converting a.jpg...", "status Completed: 1 file(s)",
                                 "information Quorvane: Converted 1 file(s)."));
    EXPECT_THAT(out.entries(), ElementsAre("a.pdf"));
}

TEST_F(Run, CancelledChooserStartsNothingAndShowsNothing) {
    add({in("a.jpg")});
    log.clear();
    // With no folder answer queued, the chooser is cancelled and CONVERT stops there.
    convert_and_wait();
    EXPECT_THAT(log, ElementsAre("choose_folder Set destination folder"));
    EXPECT_EQ(status_text(), "1 file(s) ready");
    EXPECT_FALSE(window->run_in_progress());
}

TEST_F(Run, DestinationIsTrimmed) {
    add({in("a.jpg"), in("b.pdf")});
    target()->setCurrentText("DOCX");
    // The spaces and the tab around the folder are cut off before use. Under DOCX the image still
    // becomes a.pdf, while b.pdf becomes b.docx.
    choose_destination("  " + out_dir() + " \t");
    convert_and_wait();
    EXPECT_THAT(out.entries(), ElementsAre("a.pdf", "b.docx"));
    EXPECT_EQ(status_text(), "Completed: 2 file(s)");
}

TEST_F(Run, FirstFailureEndsTheRunAndEarlierOutputsStay) {
    add({in("a.jpg"), in("b.gif"), in("c.png")});
    choose_destination(out_dir());
    log.clear();
    // a.jpg converts, b.gif fails, and c.png is never tried; the list keeps all three.
    convert_and_wait();
    EXPECT_THAT(log, ElementsAre("status Converting a.jpg...", "status Converting b.gif...",
                                 "status Conversion failed",
                                 "error Quorvane: ConversionError: Unsupported input type: .gif"));
    EXPECT_THAT(out.entries(), ElementsAre("a.pdf"));
    EXPECT_EQ(read_file(out.file("a.pdf")), inputs.file("a.jpg"));
    EXPECT_THAT(lines(),
                ElementsAre(inputs.file("a.jpg"), inputs.file("b.gif"), inputs.file("c.png")));
}

TEST_F(Run, FailureSummaryIsTrimmed) {
    add({in("notes")});
    choose_destination(out_dir());
    convert_and_wait();
    // "notes" has no extension, and the box text ends at the colon with nothing after it.
    EXPECT_EQ(log.back(), "error Quorvane: ConversionError: Unsupported input type:");
    EXPECT_THAT(out.entries(), IsEmpty());
}

TEST_F(Run, MissingDestinationFailsTheFirstFile) {
    add({in("a.jpg"), in("b.jpg")});
    // The destination names a folder that does not exist, so the first file already fails with a
    // FileError.
    choose_destination(out_dir() + "/gone");
    convert_and_wait();
    ASSERT_GE(log.size(), 2u);
    // The failed status comes just before the error box.
    EXPECT_EQ(log[log.size() - 2], "status Conversion failed");
    EXPECT_TRUE(log.back().starts_with("error Quorvane: FileError: ")) << log.back();
    EXPECT_FALSE(QDir(out_dir() + "/gone").exists()) << "the run does not create it";
}

TEST_F(Run, SameStemTwiceCountsTwo) {
    // Both inputs have the stem "a", so both write a.pdf. The count is of conversions, 2, not of
    // outputs, 1.
    add({in("a.jpg"), in("a.png")});
    choose_destination(out_dir());
    convert_and_wait();
    EXPECT_EQ(status_text(), "Completed: 2 file(s)");
    EXPECT_EQ(log.back(), "information Quorvane: Converted 2 file(s).");
    EXPECT_THAT(out.entries(), ElementsAre("a.pdf"));
    EXPECT_EQ(read_file(out.file("a.pdf")), inputs.file("a.png"))
        << "the second replaces the first";
}

TEST_F(Run, OutputNamedAfterTheStemWithTheTargetsExtension) {
    // Only the last extension is dropped: "Report.final.PDF" gives the stem "Report.final", and
    // the upper-case PDF is still accepted.
    add({in("Report.final.PDF")});
    target()->setCurrentText("DOCX");
    choose_destination(out_dir());
    convert_and_wait();
    EXPECT_THAT(out.entries(), ElementsAre("Report.final.docx"));
}

// The run keeps the target and destination it started with, while the whole window stays
// usable; files added during the run are converted too.
TEST_F(Run, ChangesDuringARunAffectOnlyLaterRuns) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first = true;
    // Only the first call, found by exchanging first to false, blocks until release or for 20
    // seconds; later calls convert at once.
    make_window([&](const std::string& path, const std::string& output, const ConversionOptions&) {
        if (first.exchange(false)) {
            started.set_value();
            released.wait_for(std::chrono::seconds(20));
        }
        stand_in_convert(path, output);
    });
    add({in("a.pdf"), in("b.pdf"), in("c.pdf")});
    target()->setCurrentText("DOCX");
    choose_destination(out_dir());
    click("convert");
    // Waiting until the worker is inside the first conversion makes the changes below happen
    // mid-run.
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    TempDir elsewhere;
    target()->setCurrentText("XLSX");
    choose_destination(QString::fromStdString(elsewhere.path().string()));
    // d.pdf joins the same run and is converted with the DOCX target and the first destination.
    add({in("d.pdf")});
    EXPECT_TRUE(window->run_in_progress()) << "the commands did not wait for the conversion";
    release.set_value();
    wait_for_runs();

    EXPECT_THAT(out.entries(), ElementsAre("a.docx", "b.docx", "c.docx", "d.docx"));
    EXPECT_THAT(elsewhere.entries(), IsEmpty());
    EXPECT_EQ(status_text(), "Completed: 4 file(s)");
    EXPECT_THAT(lines(), ElementsAre(inputs.file("a.pdf"), inputs.file("b.pdf"),
                                     inputs.file("c.pdf"), inputs.file("d.pdf")));
}

// A run whose first conversion waits until the test lets it go.
class HeldRun : public Run {
  protected:
    // Replaces AppTest's SetUp, so the only window made is the one with this held converter.
    void SetUp() override {
        make_window(
            [this](const std::string& path, const std::string& output, const ConversionOptions&) {
                if (first.exchange(false)) {
                    started.set_value();
                    released.wait_for(std::chrono::seconds(20));
                }
                stand_in_convert(path, output);
            });
    }
    void start_and_hold() {
        click("convert");
        ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(20)),
                  std::future_status::ready);
        // Delivers the "Converting a.pdf..." status posted before the hold, so it is logged ahead
        // of the test's clicks.
        QApplication::processEvents();
    }

    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first = true;
};

// CLEAR ends the walk after the file in progress; the run completes with the count reached, and
// files added after the clearing wait for the next CONVERT.
TEST_F(HeldRun, ClearEndsTheWalkAfterTheFileInProgress) {
    add({in("a.pdf"), in("b.pdf"), in("c.pdf")});
    target()->setCurrentText("DOCX");
    choose_destination(out_dir());
    log.clear();
    start_and_hold();
    // CLEAR lands while a.pdf is held. The walk stops after it, so b.pdf and c.pdf are never
    // converted.
    click("clear");
    // d.pdf, added after the clear, stays listed for the next CONVERT rather than joining this
    // run.
    add({in("d.pdf")});
    release.set_value();
    wait_for_runs();
    EXPECT_THAT(log,
                ElementsAre("status Converting a.pdf...", "status Ready", "open_files Select files",
                            "status 1 file(s) ready", "status Completed: 1 file(s)",
                            "information Quorvane: Converted 1 file(s)."));
    EXPECT_THAT(out.entries(), ElementsAre("a.docx"));
    EXPECT_THAT(lines(), ElementsAre(inputs.file("d.pdf")));
}

// CONVERT is disabled from its press until the run's box, so a press during a run starts
// nothing; the box enables it again.
TEST_F(HeldRun, ConvertIsDisabledUntilTheRunsBox) {
    add({in("a.pdf"), in("b.pdf")});
    target()->setCurrentText("DOCX");
    choose_destination(out_dir());
    auto* convert = find<QPushButton>("convert");
    bool enabled_at_last_status = false;
    // Records the button's state at each status change. False at the last one means the button
    // came back only with the box.
    QObject::connect(window->findChild<ObservableText*>("status"), &ObservableText::changed,
                     [&] { enabled_at_last_status = convert->isEnabled(); });
    start_and_hold();
    EXPECT_FALSE(convert->isEnabled());
    log.clear();
    // A click on the disabled button and a direct start_convert, which bypasses the button, must
    // both start nothing.
    click("convert");
    window->start_convert();
    EXPECT_THAT(log, IsEmpty()) << "a second run started";
    release.set_value();
    wait_for_runs();
    EXPECT_TRUE(convert->isEnabled());
    EXPECT_FALSE(enabled_at_last_status) << "enabled before the box";
    // Exactly one completion box shows that no second run took place.
    EXPECT_EQ(std::count(log.begin(), log.end(), "information Quorvane: Converted 2 file(s)."), 1);
}

TEST_F(Run, ConvertIsEnabledAgainAfterAFailure) {
    add({in("a.gif")});
    choose_destination(out_dir());
    // A failed run must also enable CONVERT again, not only a completed one.
    convert_and_wait();
    EXPECT_EQ(log.back(), "error Quorvane: ConversionError: Unsupported input type: .gif");
    EXPECT_TRUE(find<QPushButton>("convert")->isEnabled());
}

// The second press comes while the first run is under way and starts nothing.
TEST_F(Run, TwoPressesAtOnceMakeOneRun) {
    std::vector<QString> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(in(("page" + std::to_string(i) + ".png").c_str()));
    }
    add(QStringList(files.begin(), files.end()));
    choose_destination(out_dir());
    log.clear();
    click("convert");
    // The second press comes while the first run holds the button disabled, and must start
    // nothing.
    click("convert");
    wait_for_runs();
    EXPECT_EQ(std::count(log.begin(), log.end(), "information Quorvane: Converted 20 file(s)."), 1);
    // A leftover temporary output file would add an entry beyond the 20 outputs.
    EXPECT_EQ(out.entries().size(), 20u) << "every output once, no temporary left";
}

}  // namespace
}  // namespace quorvane::testing
