// What a user does besides clicking: keys on a focused button, files dropped onto the list, and
// paths too long for their place.

#include <QApplication>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "app_fixture.hpp"
#include "widgets.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;

using Keys = AppTest;

TEST_F(Keys, ReturnAndEnterPressTheFocusedButton) {
    // Focus is set before each key so the press goes to add_files. Clear then resets the count to
    // 0 for the next key.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* add_files = find<QPushButton>("add_files");
        add_files->setFocus();
        dialogs->file_answers.push_back({"/in/a.pdf"});
        // sendEvent delivers the key synchronously, so the dialog and the status change are done
        // when it returns.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(add_files, &press);
        EXPECT_EQ(status_text(), "1 file(s) ready") << key;
        click("clear");
    }
}

TEST_F(Keys, TabOrderIsTheOrderOfTheWidgets) {
    window->activateWindow();
    QWidget* widget = find<QWidget>("add_files");
    std::vector<std::string> order;
    // Walks the focus chain once round, from add_files back to it, keeping only widgets that take
    // Tab focus.
    do {
        if (widget->focusPolicy() & Qt::TabFocus) {
            order.push_back(widget->objectName().toStdString());
        }
        widget = widget->nextInFocusChain();
    } while (widget != find<QWidget>("add_files"));
    EXPECT_THAT(order, ElementsAre("add_files", "clear", "target", "listbox", "convert",
                                   "set_destination"));
}

class Drops : public AppTest {
  protected:
    // Sends a drag enter and then a drop to the list's viewport, where an item view receives drag
    // events, and checks that the enter is accepted.
    void drop(const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls.append(QUrl::fromLocalFile(path));
        }
        QMimeData data;
        data.setUrls(urls);
        QWidget* viewport = listbox()->viewport();
        const QPoint centre = viewport->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &dropped);
    }
    // Only names a path under dir. touch creates the file, along with any parent folders.
    QString in(const std::string& name) const {
        return QString::fromStdString(dir.path().string() + "/" + name);
    }
    void touch(const std::string& name) const {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        write_file(dir.file(name), "x");
    }

    TempDir dir;
};

TEST_F(Drops, FilesAreAddedAsAddFilesAddsThem) {
    add({in("b.pdf")});
    log.clear();
    // c.pdf is dropped twice and b.pdf is already listed, so only c.pdf and a.txt are appended, in
    // drop order. a.txt is kept even though it is not a supported type.
    drop({in("c.pdf"), in("a.txt"), in("b.pdf"), in("c.pdf")});
    EXPECT_THAT(lines(), ElementsAre(in("b.pdf").toStdString(), in("c.pdf").toStdString(),
                                     in("a.txt").toStdString()));
    // The whole drop makes one status change and opens no dialog.
    EXPECT_THAT(log, ElementsAre("status 3 file(s) ready"));
}

TEST_F(Drops, AFolderAddsTheSupportedFilesBeneathItInPathOrder) {
    // A dropped folder contributes its supported files at any depth, sorted by path. "2024/a.PNG"
    // sorts before "a.pdf" since '2' comes before 'a', the upper-case extension still matches, and
    // notes.txt is skipped.
    for (const char* name : {"scans/b.tif", "scans/2024/a.PNG", "scans/2024/notes.txt",
                             "scans/a.pdf", "scans/z/deep/c.docx", "other.pdf"}) {
        touch(name);
    }
    // The link points back to the temp root, so following it would reach scans and other.pdf again
    // without end; none of that shows in the list.
    std::filesystem::create_directory_symlink(dir.path(), dir.path() / "scans" / "loop");
    drop({in("other.pdf"), in("scans")});
    EXPECT_THAT(lines(),
                ElementsAre(in("other.pdf").toStdString(), in("scans/2024/a.PNG").toStdString(),
                            in("scans/a.pdf").toStdString(), in("scans/b.tif").toStdString(),
                            in("scans/z/deep/c.docx").toStdString()));
    EXPECT_EQ(status_text(), "5 file(s) ready");
}

TEST_F(Drops, SomethingElseThanLocalFilesIsRefused) {
    QMimeData data;
    // A URL that is not a local file makes the enter refused.
    data.setUrls({QUrl("https://example.com/a.pdf")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(listbox()->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Even a drop sent after the refusal, now also carrying plain text, adds nothing.
    data.setText("/in/a.pdf");
    QDropEvent dropped(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(listbox()->viewport(), &dropped);
    EXPECT_TRUE(lines().empty());
}

using LongPaths = AppTest;

// Eight 24-character segments plus "/home/user/" make a 203-character folder, too long for the
// labels to show whole.
const QString long_folder = "/home/user/" + QString("a-very-long-folder-name/").repeated(8);

// The tooltip of a widget when the pointer rests on it, or the empty text.
QString tooltip_of(QWidget* widget) {
    const QPoint centre = widget->rect().center();
    // Sending a ToolTip help event first lets the widget set its tooltip as it would under a
    // resting pointer.
    QHelpEvent help(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &help);
    return widget->toolTip();
}

TEST_F(LongPaths, LabelsAreCutInTheMiddleAndTellTheWholeTextAsTooltip) {
    choose_destination(long_folder + "Converted-final");
    auto* destination = find<ElidedLabel>("destination_label");
    EXPECT_EQ(destination->text(), long_folder + "Converted-final") << "the text is whole";
    EXPECT_TRUE(destination->elided());
    EXPECT_EQ(tooltip_of(destination), long_folder + "Converted-final");
    // The rendered label is no wider than the window, so the cut really happens on screen.
    const QImage shown = destination->grab().toImage();
    EXPECT_LE(shown.width(), window->width());

    choose_destination("/out/short");
    // A path that fits clears both the cut and the tooltip.
    EXPECT_FALSE(destination->elided());
    EXPECT_EQ(tooltip_of(destination), "");

    auto* status = find<ElidedLabel>("status_label");
    add({long_folder + QString("report-").repeated(8) + ".pdf"});
    EXPECT_FALSE(status->elided()) << "the count fits";
    // A 200-character folder name makes "Destination: " plus the name too long. The tooltip gives
    // that whole status text.
    choose_destination(long_folder + QString("x").repeated(200));
    EXPECT_TRUE(status->elided());
    EXPECT_EQ(tooltip_of(status), "Destination: " + QString("x").repeated(200));
}

TEST_F(LongPaths, ListLinesFitTheListCutInTheMiddleWithTheWholePathAsTooltip) {
    const QString path = long_folder + "quarterly-report.pdf";
    add({path, "/in/short.pdf"});
    // Lets the list lay out its items before their rectangles are measured.
    QApplication::processEvents();
    EXPECT_EQ(listbox()->textElideMode(), Qt::ElideMiddle);
    const QRect line = listbox()->visualItemRect(listbox()->item(0));
    EXPECT_LE(line.width(), listbox()->viewport()->width()) << "no sideways scrolling";
    EXPECT_EQ(listbox()->item(0)->text(), path);
    // The tooltip holds the whole path for long and short lines alike.
    EXPECT_EQ(listbox()->item(0)->toolTip(), path);
    EXPECT_EQ(listbox()->item(1)->toolTip(), "/in/short.pdf");
}

}  // namespace
}  // namespace quorvane::testing
