// close_during_run_driver DEST: shows the real window on the X server named by DISPLAY, adds two
// files and converts them into DEST; the first converts at once, the second hangs half written.
// While it hangs the window is closed, and the program must end at once through the same path
// as the real program, leaving DEST with the first output only.

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app.hpp"
#include "core/safe_output.hpp"
#include "display.hpp"
#include "event_loop.hpp"
#include "observable_text.hpp"

namespace {

class Answers final : public quorvane::Dialogs {
  public:
    explicit Answers(QString destination) : destination_(std::move(destination)) {}
    QStringList open_files(QWidget*, const QString&, const QString&) override {
        return {"/in/first.png", "/in/second.png"};
    }
    QString choose_folder(QWidget*, const QString&) override { return destination_; }
    void information(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
    }
    void error(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
    }

  private:
    QString destination_;
};

std::atomic<bool> second_half_written = false;

// The first output completes; the second is left half written, as a long conversion would be.
void convert(const std::string& path, const std::string& output,
             const quorvane::ConversionOptions&) {
    quorvane::SafeOutput safe(output);
    std::ofstream(safe.temp_path(), std::ios::binary) << "half of " << path;
    if (path.ends_with("second.png")) {
        second_half_written = true;
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    safe.commit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_during_run_driver DEST\n");
        return 2;
    }
    const QString destination = QString::fromLocal8Bit(argv[1]);
    int qt_argc = 1;
    const auto application = quorvane::start_toolkit(qt_argc, argv);
    if (QGuiApplication::platformName() != "xcb") {
        std::fprintf(stderr, "not on an X server: %s\n",
                     qPrintable(QGuiApplication::platformName()));
        return 3;
    }
    quorvane::App window({.dialogs = std::make_shared<Answers>(destination), .convert = convert});
    window.show();
    window.add_files();
    window.set_destination();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (second_half_written && window.isVisible()) {
            std::fprintf(stderr, "closing the window during the run\n");
            window.close();
        }
    });
    poll.start(20);
    QTimer::singleShot(0, &window, &quorvane::App::start_convert);
    const int code = quorvane::run_until_closed(*application, window);
    std::fprintf(stderr, "the run ended before the window was closed\n");
    return code == 0 ? 4 : code;
}
