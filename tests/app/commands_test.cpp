// The three list and folder commands, through their buttons, with the dialogs answered here.

#include "app_fixture.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using AddFiles = AppTest;

// The status counts the whole list, not only the files just added: 3 first, then 3 + 1 = 4 after
// the second add.
TEST_F(AddFiles, AppendsInTheDialogsOrderAndCountsTheWholeList) {
    add({"/in/c.pdf", "/in/a.docx", "/in/b.jpg"});
    EXPECT_THAT(lines(), ElementsAre("/in/c.pdf", "/in/a.docx", "/in/b.jpg"));
    EXPECT_EQ(status_text(), "3 file(s) ready");
    EXPECT_THAT(log, ElementsAre("open_files Select files", "status 3 file(s) ready"));
    // These are the filters the window handed to open_files, kept by the fake.
    EXPECT_EQ(dialogs->last_filters,
              "Supported files (*.pdf *.doc *.docx *.xls *.xlsx *.xlsm *.jpg *.jpeg *.png *.webp "
              "*.bmp *.tif *.tiff);;All files (*)");
    add({"/in/d.png"});
    EXPECT_EQ(status_text(), "4 file(s) ready");
}

TEST_F(AddFiles, OneFileHasNoSingularForm) {
    add({"/in/only.pdf"});
    EXPECT_EQ(status_text(), "1 file(s) ready");
}

TEST_F(AddFiles, SkipsExactDuplicatesOnly) {
    add({"/in/a.pdf"});
    // the same text again, also twice in one answer; letter case and separators make new texts
    add({"/in/a.pdf", "/in/b.pdf", "/in/b.pdf", "/in/A.pdf", "/in//a.pdf", "\\in\\a.pdf"});
    // Of the six texts, only the existing a.pdf and the repeated b.pdf are dropped, so the list
    // grows from 1 to 5.
    EXPECT_THAT(lines(),
                ElementsAre("/in/a.pdf", "/in/b.pdf", "/in/A.pdf", "/in//a.pdf", "\\in\\a.pdf"));
    EXPECT_EQ(status_text(), "5 file(s) ready");
    // A text already listed adds nothing, yet the count is still written, as 5.
    add({"/in/b.pdf"});
    EXPECT_EQ(status_text(), "5 file(s) ready");
}

TEST_F(AddFiles, CancelledDialogStillSetsTheCount) {
    // No answer is queued, so the dialog is cancelled, and the status still shows the count, here
    // 0.
    click("add_files");
    EXPECT_EQ(status_text(), "0 file(s) ready");
    add({"/in/a.pdf", "/in/b.pdf"});
    // A cancel after files were added keeps the list and its count of 2.
    click("add_files");
    EXPECT_THAT(lines(), ElementsAre("/in/a.pdf", "/in/b.pdf"));
    EXPECT_EQ(status_text(), "2 file(s) ready");
}

using ClearFiles = AppTest;

TEST_F(ClearFiles, OnAnEmptyListSaysReady) {
    // An empty answer is a cancelled dialog, so clear meets an empty list.
    add({});
    click("clear");
    EXPECT_EQ(status_text(), "Ready");
}

TEST_F(ClearFiles, EmptiesTheListAndKeepsDestinationAndTarget) {
    add({"/in/a.pdf", "/in/b.pdf"});
    choose_destination("/out/reports");
    target()->setCurrentText("XLSX");
    click("clear");
    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_EQ(status_text(), "Ready");
    EXPECT_EQ(label("destination_label")->text(), "/out/reports");
    EXPECT_EQ(target()->currentText(), "XLSX");
    // the list really is empty, not only the list box
    click("convert");
    EXPECT_EQ(log.back(), "information Quorvane: Add at least one file first.");
}

using SetDestination = AppTest;

TEST_F(SetDestination, ShowsTheFullPathAndNamesTheFolder) {
    // The status names only the last path component, with its space kept.
    choose_destination("/home/user/My Reports");
    EXPECT_EQ(label("destination_label")->text(), "/home/user/My Reports");
    EXPECT_EQ(status_text(), "Destination: My Reports");
    EXPECT_EQ(log.front(), "choose_folder Set destination folder");
}

TEST_F(SetDestination, CancelledChooserChangesNothing) {
    choose_destination("/out/first");
    add({"/in/a.pdf"});
    // No folder answer is queued, so the chooser returns a null text, and both the label and the
    // file count stay as they were.
    click("set_destination");
    EXPECT_EQ(label("destination_label")->text(), "/out/first");
    EXPECT_EQ(status_text(), "1 file(s) ready");
}

TEST_F(SetDestination, RootHasAnEmptyName) {
    // The root's last component is empty, so the status ends right after "Destination: ".
    choose_destination("/");
    EXPECT_EQ(label("destination_label")->text(), "/");
    EXPECT_EQ(status_text(), "Destination: ");
}

}  // namespace
}  // namespace quorvane::testing
