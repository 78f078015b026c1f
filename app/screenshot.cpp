// quorvane-screenshot FILE.png: renders the main window offscreen into a PNG, with three files
// added and a destination chosen so that the list box shows its look. The dialogs are answered
// by this program; nothing is converted.

#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <cstdio>

#include "app.hpp"

namespace {

class ExampleAnswers final : public quorvane::Dialogs {
  public:
    QStringList open_files(QWidget*, const QString&, const QString&) override {
        return {"/home/user/Documents/quarterly-report.pdf", "/home/user/Documents/budget.xlsx",
                "/home/user/Pictures/receipt.jpg"};
    }
    QString choose_folder(QWidget*, const QString&) override { return "/home/user/Converted"; }
    void information(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-screenshot FILE.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    quorvane::App window(
        {.dialogs = std::make_shared<ExampleAnswers>(), .convert = [](auto&, auto&, auto&) {}});
    window.add_files();
    window.set_destination();
    window.findChild<QListWidget*>("listbox")->setCurrentRow(0);
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "quorvane-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
