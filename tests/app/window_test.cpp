// The window as built: its start state, its layout at several sizes, its colours and fonts, and
// the platform look of the boxes and dialogs it opens.

#include <QDialog>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QTimer>
#include <functional>

#include "app_fixture.hpp"
#include "dialogs.hpp"
#include "main.hpp"

namespace quorvane::testing {
namespace {

using WindowTest = AppTest;

TEST_F(WindowTest, StartState) {
    EXPECT_EQ(window->windowTitle(), "Quorvane " QUORVANE_PROJECT_VERSION);
    EXPECT_EQ(window->size(), QSize(760, 540));
    EXPECT_EQ(window->minimumSize(), QSize(680, 480));
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(target()->currentText(), "PDF");
    EXPECT_FALSE(target()->isEditable());
    ASSERT_EQ(target()->count(), 3);
    EXPECT_EQ(target()->itemText(1), "DOCX");
    EXPECT_EQ(target()->itemText(2), "XLSX");
    EXPECT_EQ(status_text(), "Ready");
    EXPECT_EQ(label("destination_label")->text(), "");
}

TEST_F(WindowTest, FixedTexts) {
    const std::vector<std::pair<const char*, QString>> labels = {
        {"header", "Quorvane"},
        {"subtitle", "Offline document conversion \u2022 Free edition"},
        {"convert_to", "Convert to:"},
        {"hint",
         "Supported: DOC/DOCX \u2022 XLS/XLSX \u2022 PDF \u2022 JPG/JPEG \u2022 PNG \u2022 "
         "WEBP \u2022 TIFF"},
        {"ad_label", "FREE EDITION \u2022 AD SPACE"},
    };
    for (const auto& [name, text] : labels) {
        EXPECT_EQ(label(name)->text(), text) << name;
    }
    const std::vector<std::pair<const char*, QString>> buttons = {
        {"add_files", "ADD FILES"},
        {"clear", "CLEAR"},
        {"convert", "CONVERT"},
        {"set_destination", "SET DESTINATION FOLDER"},
    };
    for (const auto& [name, text] : buttons) {
        EXPECT_EQ(find<QPushButton>(name)->text(), text) << name;
    }
}

// --- layout ---------------------------------------------------------------------------------

class WindowLayout : public AppTest, public ::testing::WithParamInterface<QSize> {
  protected:
    // Maps the widget's own origin into the central widget's coordinates and keeps its size, so
    // widgets nested in different frames can be compared in one coordinate system.
    QRect in_root(const char* name) const {
        QWidget* widget = find<QWidget>(name);
        return QRect(widget->mapTo(window->centralWidget(), QPoint(0, 0)), widget->size());
    }
    // Geometry relative to the direct parent, used for the contents of one row frame.
    QRect in_parent(const char* name) const { return find<QWidget>(name)->geometry(); }
    void resize_to(QSize size) {
        window->resize(size);
        // Processing events lets the resize and the layout pass it triggers take effect before any
        // geometry is read.
        QApplication::processEvents();
    }
};

// The rows from top to bottom with the gap above each.
const std::vector<std::pair<const char*, int>> rows = {
    {"subtitle", 0}, {"bar", 18},         {"listbox", 12}, {"hint", 14},
    {"bottom", 14},  {"destination", 12}, {"ad", 18},
};

// Each row's top must equal the row above's bottom plus one plus its gap, because QRect::bottom()
// is top + height - 1. For example, a header at top 22 and 30 high has bottom 51, so the subtitle,
// with gap 0, must start at 52.
TEST_P(WindowLayout, RowsInOrderWithTheirGaps) {
    resize_to(GetParam());
    // An assert, since a size clamped by the minimum would make every check below compare the
    // wrong layout.
    ASSERT_EQ(window->size(), GetParam());
    const QSize root = window->centralWidget()->size();
    EXPECT_EQ(in_root("header").topLeft(), QPoint(22, 22));
    const char* above = "header";
    for (const auto& [name, gap] : rows) {
        EXPECT_EQ(in_root(name).top(), in_root(above).bottom() + 1 + gap) << name;
        above = name;
    }
    // The ad strip ends 22 pixels above the root's lower edge, the same margin as the header's top
    // and left.
    EXPECT_EQ(in_root("ad").bottom() + 1, root.height() - 22);
    EXPECT_EQ(in_root("ad").height(), 42);
    // Stretched rows take the root width less 22 on each side, so a root 760 wide gives 716.
    for (const char* name : {"bar", "listbox", "bottom", "destination", "ad"}) {
        EXPECT_EQ(in_root(name).left(), 22) << name;
        EXPECT_EQ(in_root(name).width(), root.width() - 44) << name << " fills the width";
    }
    // Text rows are not stretched: their width stays at their size hint while they sit at the left
    // margin.
    for (const char* name : {"header", "subtitle", "hint"}) {
        EXPECT_EQ(in_root(name).left(), 22) << name;
        EXPECT_EQ(in_root(name).width(), find<QWidget>(name)->sizeHint().width()) << name;
    }
}

// Positions here are in each row frame's own coordinates, taken from in_parent.
TEST_P(WindowLayout, RowContentsSideBySide) {
    resize_to(GetParam());
    const auto centre_y = [this](const char* name) { return in_parent(name).center().y(); };
    // tool bar: ADD FILES, 8, CLEAR, 8 + 18, "Convert to:", 6, drop-down
    EXPECT_EQ(in_parent("add_files").left(), 0);
    // The + 1 turns the inclusive right() into the first free column before the gap.
    EXPECT_EQ(in_parent("clear").left(), in_parent("add_files").right() + 1 + 8);
    EXPECT_EQ(in_parent("convert_to").left(), in_parent("clear").right() + 1 + 26);
    EXPECT_EQ(in_parent("target").left(), in_parent("convert_to").right() + 1 + 6);
    for (const char* name : {"clear", "convert_to", "target"}) {
        // A tolerance of 1 absorbs the rounding of centres of widgets whose heights differ by an
        // odd count.
        EXPECT_NEAR(centre_y(name), centre_y("add_files"), 1) << name;
    }
    // action row: status at the left edge, CONVERT at the right edge
    const int bottom_width = find<QWidget>("bottom")->width();
    EXPECT_EQ(in_parent("status_label").left(), 0);
    // CONVERT's right edge must be the last column of the bottom frame, whose width is read in the
    // same parent coordinates.
    EXPECT_EQ(in_parent("convert").right(), bottom_width - 1);
    EXPECT_NEAR(centre_y("status_label"), centre_y("convert"), 1);
    // destination row: the button, 10, the label
    EXPECT_EQ(in_parent("set_destination").left(), 0);
    EXPECT_EQ(in_parent("destination_label").left(), in_parent("set_destination").right() + 1 + 10);
    EXPECT_NEAR(centre_y("destination_label"), centre_y("set_destination"), 1);
}

// Runs the layout tests at the minimum size, the default size and a large one. The name generator
// turns each size into a suffix such as 760x540.
INSTANTIATE_TEST_SUITE_P(Sizes, WindowLayout,
                         ::testing::Values(QSize(680, 480), QSize(760, 540), QSize(1100, 820)),
                         [](const ::testing::TestParamInfo<QSize>& test_case) {
                             return std::to_string(test_case.param.width()) + "x" +
                                    std::to_string(test_case.param.height());
                         });

using WindowResize = WindowLayout;

// Growing from 680x480 to 900x780 adds 300 pixels of height, and all of it must reach the list
// box. Every other row must keep the height it had at the small size.
TEST_F(WindowResize, ExtraHeightGoesToTheListBoxAlone) {
    const char* const names[] = {"header", "subtitle",    "bar", "hint",
                                 "bottom", "destination", "ad"};
    // The small size is measured first, and each row's height is stored in the same order as names
    // for the comparison below.
    resize_to(QSize(680, 480));
    const int list_small = in_root("listbox").height();
    std::vector<int> small;
    for (const char* name : names) {
        small.push_back(in_root(name).height());
    }
    resize_to(QSize(900, 780));
    EXPECT_EQ(in_root("listbox").height() - list_small, 300);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(in_root(names[i]).height(), small[i]) << names[i];
    }
}

TEST_F(WindowResize, NeverSmallerThanTheMinimum) {
    // A resize below the minimum is clamped, so the window stays at 680x480.
    resize_to(QSize(400, 300));
    EXPECT_EQ(window->size(), QSize(680, 480));
    // A long destination or status text is cut, not allowed to widen the window.
    choose_destination("/" + QString("very-long-folder-name/").repeated(30) + "end");
    // The long text must not raise the window's minimum size hint above its minimum width.
    EXPECT_LE(window->minimumSizeHint().width(), 680);
    resize_to(QSize(680, 480));
    EXPECT_EQ(window->size(), QSize(680, 480));
}

// The ad label gets a 48pt font and three lines, yet the ad frame must still be 42 high, so its
// height is fixed rather than taken from its content.
TEST_F(WindowResize, AdStripKeepsItsHeightWhateverItsContentAsks) {
    QLabel* ad_label = label("ad_label");
    ad_label->setStyleSheet(ad_label->styleSheet() + " QLabel { font-size: 48pt; }");
    ad_label->setText("FREE EDITION\nAD SPACE\nthree lines");
    resize_to(QSize(760, 540));
    EXPECT_EQ(find<QWidget>("ad")->height(), 42);
}

// --- colours and fonts ----------------------------------------------------------------------

QImage image_of(QWidget* widget) {
    // The widget is rendered to a pixmap and converted to RGB32, so that pixelColor reads opaque
    // colours in one format.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether some pixel has this colour, give or take a little for anti-aliasing.
bool has_colour(const QImage& image, QColor colour, int tolerance = 6) {
    // Scans row by row and stops at the first pixel whose channels each lie within the tolerance.
    // For example, #9da3ad (157,163,173) matches a pixel (160,160,170), since every difference is
    // 3.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance) {
                return true;
            }
        }
    }
    // Also the result for an empty image.
    return false;
}

std::string hex(const QImage& image, int x, int y) {
    // QColor::name() gives lowercase #rrggbb, so every expected colour in these tests is written
    // in lowercase.
    return image.pixelColor(x, y).name().toStdString();
}

// The requested family, size and weight are checked on the widget's font; QFontInfo then gives the
// family actually resolved for drawing.
void expect_font(QWidget* widget, int points, bool bold) {
    const QFont font = widget->font();
    EXPECT_EQ(font.family(), "Segoe UI") << widget->objectName().toStdString();
    EXPECT_EQ(font.pointSize(), points) << widget->objectName().toStdString();
    EXPECT_EQ(font.bold(), bold) << widget->objectName().toStdString();
    // Drawn with one of the installed stand-ins, not some arbitrary fallback.
    const QString drawn = QFontInfo(font).family();
    EXPECT_TRUE(drawn == "DejaVu Sans" || drawn == "Liberation Sans")
        << "drawn with " << drawn.toStdString();
}

using WindowStyle = AppTest;

// The pixel at (3,3) of the whole window's grab stands for the window and the root background.
TEST_F(WindowStyle, WindowAndFramesAreDark) {
    const QImage shot = image_of(window.get());
    EXPECT_EQ(hex(shot, 3, 3), "#111318") << "window and root";
    for (const char* name : {"bar", "bottom", "destination"}) {
        QWidget* frame = find<QWidget>(name);
        // the frame's own background: its first point (row by row) that no child covers
        QPoint free(-1, -1);
        // Both loop conditions stop once a free point is found, so the first uncovered point in
        // row order is kept.
        for (int y = 0; y < frame->height() && free.x() < 0; ++y) {
            for (int x = 0; x < frame->width() && free.x() < 0; ++x) {
                if (frame->childAt(x, y) == nullptr) {
                    free = QPoint(x, y);
                }
            }
        }
        // An assert, since a frame fully covered by children has no background of its own to
        // sample.
        ASSERT_GE(free.x(), 0) << name;
        // The point is mapped into window coordinates because the shot is of the whole window.
        const QPoint point = frame->mapTo(window.get(), free);
        EXPECT_EQ(hex(shot, point.x(), point.y()), "#111318") << name;
    }
}

TEST_F(WindowStyle, LabelsByStyle) {
    struct Expected {
        const char* name;
        const char* colour;
        int points;  // 0: the theme's
        bool bold;
    };
    const Expected labels[] = {
        {"header", "#f4c45b", 22, true},
        {"subtitle", "#9da3ad", 10, false},
        {"hint", "#9da3ad", 10, false},
        {"status_label", "#9da3ad", 10, false},
        {"destination_label", "#9da3ad", 10, false},
        {"convert_to", "#e8e8e8", 0, false},
    };
    // A destination is chosen so that destination_label has text whose colour can be found.
    choose_destination("/tmp/out");
    for (const Expected& expected : labels) {
        QLabel* widget = label(expected.name);
        const QImage shot = image_of(widget);
        // The label's top-left pixel is taken as background, on the expectation that no glyph
        // reaches that corner.
        EXPECT_EQ(hex(shot, 0, 0), "#111318") << expected.name << " background";
        EXPECT_TRUE(has_colour(shot, QColor(expected.colour))) << expected.name << " text colour";
        // A size of 0 skips the font check and keeps the theme's font.
        if (expected.points > 0) {
            expect_font(widget, expected.points, expected.bold);
        }
    }
}

TEST_F(WindowStyle, ButtonsAndDropDown) {
    for (const char* name : {"add_files", "clear", "convert", "set_destination"}) {
        auto* push = find<QPushButton>(name);
        // All four buttons are expected in 10pt bold.
        expect_font(push, 10, true);
        const QFontMetrics metrics(push->font());
        // 8 pixels of inner padding on every side
        EXPECT_GE(push->width(), metrics.horizontalAdvance(push->text()) + 16) << name;
        EXPECT_GE(push->height(), metrics.height() + 16) << name;
    }
    const QFontMetrics metrics(target()->font());
    // The drop-down must be at least as tall as a line of its font plus 6 pixels above and below.
    EXPECT_GE(target()->height(), metrics.height() + 12) << "6 pixels of padding";
    // The width is compared with 18 times the font's average character width.
    EXPECT_GE(target()->width(), 18 * metrics.averageCharWidth()) << "18 characters wide";
}

TEST_F(WindowStyle, ListBoxCarriesItsOwnLook) {
    add({"/in/first.pdf", "/in/second.pdf"});
    // Selecting row 0 and then clearing focus makes the selection draw in its unfocused state,
    // which is the colour checked below.
    listbox()->setCurrentRow(0);
    listbox()->clearFocus();
    QApplication::processEvents();
    ASSERT_FALSE(listbox()->hasFocus());
    expect_font(listbox(), 10, false);
    const QImage shot = image_of(listbox());
    const int w = shot.width();
    const int h = shot.height();
    // a 1-pixel border in #30343d, flat: the background starts right inside it
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(0, h / 2)}) {
        EXPECT_EQ(hex(shot, corner.x(), corner.y()), "#30343d");
    }
    // One pixel inside the border is already background, so the border has no shadow or bevel.
    EXPECT_EQ(hex(shot, 1, h - 2), "#191c22");
    // Sampled 10 pixels above the bottom, in the middle, where the two items assumed at the top do
    // not reach.
    EXPECT_EQ(hex(shot, w / 2, h - 10), "#191c22");
    const QRect selected = listbox()->visualItemRect(listbox()->item(0));
    // Item rectangles are in viewport coordinates, while the grab covers the whole list box
    // including its frame, hence the mapping. The sample sits 3 pixels in from the row's right
    // end, away from the text.
    const QPoint in_selected = listbox()->viewport()->mapTo(
        listbox(), QPoint(selected.right() - 3, selected.center().y()));
    EXPECT_EQ(hex(shot, in_selected.x(), in_selected.y()), "#3b414d");
    const QRect second = listbox()->visualItemRect(listbox()->item(1));
    const QPoint origin = listbox()->viewport()->mapTo(listbox(), second.topLeft());
    // Only the second item's area is cut out, so the text colour is searched in the unselected
    // row.
    EXPECT_TRUE(has_colour(shot.copy(QRect(origin, second.size())), QColor("#e8e8e8")));
}

TEST_F(WindowStyle, AdvertisingStrip) {
    QWidget* ad = find<QWidget>("ad");
    const QImage shot = image_of(ad);
    const int w = shot.width();
    const int h = shot.height();
    EXPECT_EQ(h, 42);
    // Both opposite corners carry the border colour, while (2,2), inside the 1-pixel border,
    // carries the fill.
    EXPECT_EQ(hex(shot, 0, 0), "#30343d");
    EXPECT_EQ(hex(shot, w - 1, h - 1), "#30343d");
    EXPECT_EQ(hex(shot, 2, 2), "#191c22");
    EXPECT_TRUE(has_colour(shot, QColor("#747b88")));
    expect_font(label("ad_label"), 9, false);
    // the text is centred both ways: the box of the pixels that are not background
    QRect text;
    // Every pixel inside the border that differs from the fill is united into one bounding box,
    // starting from a null QRect.
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            if (hex(shot, x, y) != "#191c22") {
                text |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(text.isEmpty());
    // The text box's centre must lie within 2 pixels of the strip's centre on each axis.
    EXPECT_NEAR(text.center().x(), w / 2, 2);
    EXPECT_NEAR(text.center().y(), h / 2, 2);
}

// What an open box or dialog showed: its picture, where its labels lie in it, its background
// and the fonts of its own and its buttons.
struct ShownDialog {
    QImage image;
    // A label is keyed by its text, or by its object name when it has no text, together with its
    // rectangle in dialog coordinates.
    std::vector<std::pair<QString, QRect>> labels;
    // The dialog palette's Window role, compared against the grab and against the labels' corners.
    QColor background;
    // QFont::toString() serialises every font attribute, so an equality check catches a change in
    // any of them.
    QString font;
    std::vector<std::pair<QString, QString>> buttons;  // text and font
};

// Runs `open`, which shows a modal box or dialog and waits for the user; reads the dialog back
// once it is on screen, then dismisses it.
ShownDialog shown_by(const std::function<void()>& open) {
    // Works only because `open` runs a nested modal event loop: the 10 ms timer ticks inside that
    // loop until a visible QDialog is the active modal widget. It then reads the dialog and
    // rejects it, ending the loop so that `open` returns.
    ShownDialog shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // qobject_cast yields null for a modal widget that is not a QDialog, which is then waited
        // past.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped first, so that a later tick cannot read the dialog a second time.
        poll.stop();
        shown.image = image_of(dialog);
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // Hidden and zero-size labels have no pixels in the grab, so they are left out.
            if (label->isVisible() && label->width() > 0 && label->height() > 0) {
                const QString name = label->text().isEmpty() ? label->objectName() : label->text();
                shown.labels.emplace_back(name,
                                          QRect(label->mapTo(dialog, QPoint(0, 0)), label->size()));
            }
        }
        shown.background = dialog->palette().color(QPalette::Window);
        shown.font = dialog->font().toString();
        for (QPushButton* push : dialog->findChildren<QPushButton*>()) {
            if (push->isVisible()) {
                shown.buttons.emplace_back(push->text(), push->font().toString());
            }
        }
        dialog->reject();
    });
    // Started before open(), since open() does not return until the dialog is dismissed.
    poll.start();
    open();
    return shown;
}

// The window's dark look is for its own widgets: the boxes and dialogs it opens keep the
// light look of the platform, labels and buttons included.
TEST_F(WindowStyle, BoxesAndDialogsKeepThePlatformLook) {
    const std::shared_ptr<Dialogs> desktop = desktop_dialogs();
    QWidget* parent = window.get();
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"information box",
         [&] { desktop->information(parent, APP_NAME, "Converted 3 file(s)."); }},
        {"error box",
         [&] { desktop->error(parent, APP_NAME, "ConversionError: Unsupported file type: .txt"); }},
        {"open dialog",
         [&] {
             // The filter lists two entries separated by ";;".
             desktop->open_files(parent, "Select files", "Supported files (*.pdf);;All files (*)");
         }},
        {"folder chooser", [&] { desktop->choose_folder(parent, "Set destination folder"); }},
    };
    for (const auto& [what, open] : cases) {
        const ShownDialog shown = shown_by(open);
        ASSERT_FALSE(shown.image.isNull()) << what;
        // Lightness runs from 0 to 255, so a value above 128 marks a light background.
        EXPECT_GT(shown.background.lightness(), 128) << what << " keeps the light theme";
        ASSERT_FALSE(shown.labels.empty()) << what;
        for (const auto& [name, rect] : shown.labels) {
            // behind the label, at its top corners where no text reaches: the dialog's own colour
            for (const QPoint corner : {rect.topLeft(), rect.topRight()}) {
                // Compared with the palette's colour name, which is lowercase like the pixel's.
                EXPECT_EQ(hex(shown.image, corner.x(), corner.y()),
                          shown.background.name().toStdString())
                    << what << ": behind \"" << name.toStdString() << "\"";
            }
        }
        for (const auto& [text, font] : shown.buttons) {
            // Each button's font must equal the dialog's own font, so no font set for the window's
            // widgets reaches the dialog's buttons.
            EXPECT_EQ(font.toStdString(), shown.font.toStdString())
                << what << ": button \"" << text.toStdString() << "\"";
        }
    }
}

}  // namespace
}  // namespace quorvane::testing
