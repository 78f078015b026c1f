// app_responsiveness_bench [FILES]: the window stays responsive during a run. Converts a batch
// of small PNGs (400 by default) with the real window, offscreen, and reports the longest gap
// between two iterations of the UI thread's event loop while the run is under way.
//
// The conversions go through convert_one. Where this build's image converter is not available
// yet, a stand-in reads the input and writes it through the safe-output helper (temporary,
// flush to disk, rename), so the run still does real file work per input; the report says which.

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app.hpp"
#include "convert_one.hpp"
#include "errors.hpp"
#include "safe_output.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Answers final : public quorvane::Dialogs {
  public:
    Answers(QStringList files, QString destination, std::function<void()> done)
        : files_(std::move(files)), destination_(std::move(destination)), done_(std::move(done)) {}
    QStringList open_files(QWidget*, const QString&, const QString&) override { return files_; }
    QString choose_folder(QWidget*, const QString&) override { return destination_; }
    void information(QWidget*, const QString&, const QString& text) override {
        std::printf("box: %s\n", qPrintable(text));
        done_();
    }
    void error(QWidget*, const QString&, const QString& text) override {
        std::printf("error box: %s\n", qPrintable(text));
        done_();
    }

  private:
    QStringList files_;
    QString destination_;
    std::function<void()> done_;
};

void stand_in(const std::string& path, const std::string& output) {
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    quorvane::SafeOutput safe(output);
    std::ofstream(safe.temp_path(), std::ios::binary) << content;
    safe.commit();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    const fs::path work =
        fs::temp_directory_path() /
        ("quorvane-app-bench-" + std::to_string(QCoreApplication::applicationPid()));
    fs::create_directories(work / "in");
    fs::create_directories(work / "out");
    QStringList files;
    for (int i = 0; i < count; ++i) {
        QImage image(96, 64, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
        const QString path =
            QString::fromStdString((work / "in" / ("image" + std::to_string(i) + ".png")).string());
        image.save(path, "PNG");
        files.append(path);
    }

    quorvane::ConvertFunction convert = [](const std::string& path, const std::string& output) {
        quorvane::convert_one(path, output);
    };
    const char* converter = "the engine's image converter";
    try {
        convert(files.front().toStdString(), (work / "probe.pdf").string());
    } catch (const std::exception& error) {
        std::printf("image converter unavailable (%s); using the safe-output stand-in\n",
                    quorvane::failure_summary(error).c_str());
        convert = stand_in;
        converter = "the safe-output stand-in";
    }

    std::vector<Clock::duration> gaps;
    Clock::time_point last = Clock::now();
    bool running = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (running) {
            gaps.push_back(now - last);
        }
        last = now;
    });

    Clock::time_point start;
    quorvane::App window({.dialogs = std::make_shared<Answers>(
                              files, QString::fromStdString((work / "out").string()),
                              [&] {
                                  running = false;
                                  QTimer::singleShot(0, &application, &QApplication::quit);
                              }),
                          .convert = convert});
    window.show();
    window.add_files();
    window.set_destination();
    tick.start(0);
    QTimer::singleShot(0, &window, [&] {
        start = Clock::now();
        last = start;
        running = true;
        window.start_convert();
    });
    application.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::sort(gaps.begin(), gaps.end());
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const double longest = gaps.empty() ? 0.0 : ms(gaps.back());
    const double p99 = gaps.empty() ? 0.0 : ms(gaps[gaps.size() * 99 / 100]);
    std::printf("app_responsiveness_bench %d: %d conversions with %s in %.2f s\n", count, count,
                converter, seconds);
    std::printf("  event-loop iterations during the run: %zu\n", gaps.size());
    std::printf(
        "  longest gap between iterations: %.2f ms (goal: under 50 ms), 99th percentile "
        "%.3f ms\n",
        longest, p99);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    while (window.run_in_progress()) {
        QApplication::processEvents();
    }
    return longest < 50.0 ? 0 : 1;
}
