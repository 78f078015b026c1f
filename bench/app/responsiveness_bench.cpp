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

#include <time.h>

#include "app.hpp"
#include "batch/convert_one.hpp"
#include "core/errors.hpp"
#include "core/safe_output.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The CPU time the calling thread has used: a gap in which it grew little was spent waiting for
// a processor (other programs on the machine), not working.
Clock::duration thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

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

void stand_in(const std::string& path, const std::string& output,
              const quorvane::ConversionOptions&) {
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

    quorvane::ConvertFunction convert = quorvane::engine_convert();
    const char* converter = "the engine's image converter";
    try {
        convert(files.front().toStdString(), (work / "probe.pdf").string(), {});
    } catch (const std::exception& error) {
        std::printf("image converter unavailable (%s); using the safe-output stand-in\n",
                    quorvane::failure_summary(error).c_str());
        convert = stand_in;
        converter = "the safe-output stand-in";
    }

    // Every iteration of the event loop runs the zero timer once; the gaps between two runs of
    // it are recorded into the current phase: first one second idle, as a baseline for what the
    // machine's scheduling alone costs, then the run.
    std::vector<Clock::duration> idle_gaps;
    std::vector<Clock::duration> run_gaps;
    std::vector<Clock::duration>* phase = nullptr;
    Clock::duration longest_busy{};  // the most UI-thread CPU time between two iterations
    Clock::time_point last = Clock::now();
    Clock::duration last_cpu = thread_cpu_time();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const Clock::duration cpu = thread_cpu_time();
        if (phase != nullptr) {
            phase->push_back(now - last);
            if (phase == &run_gaps) {
                longest_busy = std::max(longest_busy, cpu - last_cpu);
            }
        }
        last = now;
        last_cpu = cpu;
    });

    Clock::time_point start;
    quorvane::App window({.dialogs = std::make_shared<Answers>(
                              files, QString::fromStdString((work / "out").string()),
                              [&] {
                                  phase = nullptr;
                                  QTimer::singleShot(0, &application, &QApplication::quit);
                              }),
                          .convert = convert});
    window.show();
    window.add_files();
    window.set_destination();
    tick.start(0);
    // The baseline starts once the window has been painted for the first time.
    QTimer::singleShot(200, &window, [&] {
        last = Clock::now();
        phase = &idle_gaps;
    });
    QTimer::singleShot(1200, &window, [&] {
        start = Clock::now();
        last = start;
        last_cpu = thread_cpu_time();
        phase = &run_gaps;
        window.start_convert();
    });
    application.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const auto longest = [&](std::vector<Clock::duration>& gaps) {
        return gaps.empty() ? 0.0 : ms(*std::max_element(gaps.begin(), gaps.end()));
    };
    const auto p99 = [&](std::vector<Clock::duration>& gaps) {
        if (gaps.empty()) {
            return 0.0;
        }
        std::sort(gaps.begin(), gaps.end());
        return ms(gaps[gaps.size() * 99 / 100]);
    };
    const double run_longest = longest(run_gaps);
    std::printf("%s %d: %d conversions with %s in %.2f s\n", argv[0], count, count, converter,
                seconds);
    std::printf(
        "  during the run: %zu event-loop iterations, longest gap %.2f ms "
        "(goal: under 50 ms, %s), 99th percentile %.3f ms\n",
        run_gaps.size(), run_longest, run_longest < 50.0 ? "met" : "missed", p99(run_gaps));
    std::printf(
        "  longest UI-thread work between two iterations during the run: %.2f ms of CPU "
        "time\n",
        ms(longest_busy));
    std::printf("  idle baseline (1 s, no run): longest gap %.2f ms, 99th percentile %.3f ms\n",
                longest(idle_gaps), p99(idle_gaps));
    std::error_code ignored;
    fs::remove_all(work, ignored);
    while (window.run_in_progress()) {
        QApplication::processEvents();
    }
    return 0;
}
