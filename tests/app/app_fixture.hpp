/*
 * Builds the real App window with scripted dialogs and a converter that writes each input's path
 * as its output. It gives tests helpers to find named widgets, press buttons, and read back the
 * list and the status. FakeDialogs pops one queued answer per dialog and records every call. The
 * fixture's connection to the window's status text records each status change into that same log.
 * A test queues an answer before pressing the button that opens the dialog, which add and
 * choose_destination do together.
 */
#pragma once
// A real window whose dialogs are answered by the test and whose conversion of one file is the
// test's own. Status changes and dialog calls land in one log, in the order the user sees them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app.hpp"
#include "batch/convert_one.hpp"
#include "core/safe_output.hpp"
#include "observable_text.hpp"
#include "temp_dir.hpp"

namespace quorvane::testing {

using Log = std::vector<std::string>;

// Each call appends a line naming the dialog and its title, so tests can compare the exact
// sequence of dialogs and statuses.
class FakeDialogs final : public Dialogs {
  public:
    explicit FakeDialogs(Log& log) : log_(log) {}

    std::deque<QStringList> file_answers;  // one per dialog; none left means cancelled
    // Follows the same rule as file_answers: an exhausted queue gives a null QString, which is a
    // cancelled chooser.
    std::deque<QString> folder_answers;
    QString last_filters;

    QStringList open_files(QWidget*, const QString& title, const QString& filters) override {
        record("open_files " + title);
        last_filters = filters;
        return take(file_answers);
    }
    QString choose_folder(QWidget*, const QString& title) override {
        record("choose_folder " + title);
        return take(folder_answers);
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        record("information " + title + ": " + text);
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        record("error " + title + ": " + text);
    }

  private:
    // Pops the oldest answer. On an empty queue it returns a value-initialized T, an empty list or
    // a null string, which the window treats as a cancel.
    template <typename T>
    static T take(std::deque<T>& answers) {
        if (answers.empty()) {
            return T();
        }
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void record(const QString& entry) {
        // This check is non-fatal: a dialog raised from another thread fails the test but is still
        // logged.
        EXPECT_EQ(QThread::currentThread(), qApp->thread()) << "dialog off the UI thread";
        log_.push_back(entry.toStdString());
    }
    // Refers to the fixture's log, which is declared before dialogs, so it is built first and
    // destroyed after it.
    Log& log_;
};

// Writes `text` to `output` through the safe-output helper, as every real converter does.
inline void write_safely(const std::string& text, const std::string& output) {
    SafeOutput safe(output);
    write_file(safe.temp_path(), text);
    safe.commit();
}

// convert_one's real routing, with converters that write their input's path as the output.
inline void stand_in_convert(const std::string& path, const std::string& output,
                             const ConversionOptions& = {}) {
    // Built once on first call and shared by all later calls. Every converter writes the path
    // text, and the image converter uses only the first file.
    static const Converters converters{
        .pdf_from_images = [](const std::vector<std::string>& files, const std::string& out,
                              const ConversionOptions&) { write_safely(files.front(), out); },
        .office_to_pdf = [](const std::string& input, const std::string& out,
                            const ConversionOptions&) { write_safely(input, out); },
        .pdf_to_docx = [](const std::string& input, const std::string& out,
                          const ConversionOptions&) { write_safely(input, out); },
        .pdf_to_xlsx = [](const std::string& input, const std::string& out,
                          const ConversionOptions&) { write_safely(input, out); },
    };
    // The choice of converter, and its error for an unsupported input, stay those of convert_one.
    convert_one(path, output, converters);
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override { make_window(stand_in_convert); }

    void TearDown() override {
        // Drains any run and its posts before the window goes away.
        wait_for_runs();
        window.reset();
    }

    // Assigning the new App destroys any earlier window, and the shared dialogs object passes to
    // the new one with its queued answers. processEvents lets the show settle before the test
    // acts.
    void make_window(ConvertFunction convert) {
        window = std::make_unique<App>(App::Seams{.dialogs = dialogs, .convert = convert});
        connect_status_log();
        window->show();
        QApplication::processEvents();
    }

    template <typename T>
    T* find(const char* name) const {
        T* widget = window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    QListWidget* listbox() const { return find<QListWidget>("listbox"); }
    QComboBox* target() const { return find<QComboBox>("target"); }
    // QPushButton::click emits clicked synchronously, so the handler and any dialog it opens have
    // run when this returns.
    void click(const char* name) const { find<QPushButton>(name)->click(); }

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (int i = 0; i < listbox()->count(); ++i) {
            result.push_back(listbox()->item(i)->text().toStdString());
        }
        return result;
    }
    std::string status_text() const { return label("status_label")->text().toStdString(); }

    // Queues the answer before pressing, since the button opens the dialog at once. An empty list
    // acts as a cancelled dialog.
    void add(const QStringList& paths) {
        dialogs->file_answers.push_back(paths);
        click("add_files");
    }
    void choose_destination(const QString& folder) {
        dialogs->folder_answers.push_back(folder);
        click("set_destination");
    }

    // Lets every run end and every post reach the window. A guard against a hang only.
    void wait_for_runs() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls in slices of at most 10 ms, so results posted by the worker thread are delivered
        // while the run is checked.
        while (window && window->run_in_progress()) {
            // ASSERT leaves only this helper, so a hung run fails the test after 30 seconds
            // instead of blocking it.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "run did not end";
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QApplication::processEvents();
    }

    Log log;
    // Shared with every window made, so answers queued before make_window still apply.
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>(log);
    std::unique_ptr<App> window;

  private:
    void connect_status_log() {
        auto* status = window->findChild<ObservableText*>("status");
        ASSERT_NE(status, nullptr);
        // With no context object the lambda runs in whichever thread emits, so the check below
        // catches a status change made off the UI thread.
        QObject::connect(status, &ObservableText::changed, [this](const QString& text) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread()) << "status off the UI thread";
            log.push_back("status " + text.toStdString());
        });
    }
};

}  // namespace quorvane::testing
