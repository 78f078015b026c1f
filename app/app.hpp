#pragma once
// The main window: the batch's state (the input list, the target, the destination and the
// status text), its three commands, and the conversion run on a thread that the window owns.

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch.hpp"
#include "dialogs.hpp"
#include "run_list.hpp"

class QComboBox;
class QListWidget;
class QPushButton;

namespace quorvane {

class ObservableText;

class App : public QMainWindow {
    Q_OBJECT

  public:
    // What tests replace: the dialogs and message boxes, and the conversion of one file.
    struct Seams {
        std::shared_ptr<Dialogs> dialogs;
        ConvertFunction convert;
    };

    // The real window: the toolkit's dialogs and the engine's convert_one.
    App();
    explicit App(Seams seams);
    // Waits for a run under way to end (see run_in_progress).
    ~App() override;

    void add_files();
    void clear_files();
    void set_destination();
    void start_convert();

    // True while a run's thread has not finished. Closed during a run, the program ends at once
    // instead of destroying the window (see event_loop.hpp).
    bool run_in_progress() const;

  private:
    void _build_style();
    void _build_ui();
    // The body of a run's thread: walks the list as it changes (see RunList), from the run
    // `run` on.
    void _convert_worker(const std::string& run_target, const std::string& destination,
                         std::uint64_t run);
    // Adds the paths that are not in the list yet, in their order, and shows the count.
    void add_paths(const QStringList& paths);
    // Dropped files as add_files adds chosen ones; a dropped folder stands for the files in and
    // beneath it that the engine takes, in path order.
    void add_dropped(const QStringList& paths);
    // Shows the box that ends a run; from then on CONVERT starts another.
    void end_run(bool failed, const QString& text);

    // Runs `action` on the UI thread as soon as its event loop reaches it, in posting order.
    void post(std::function<void()> action);

    Seams seams_;
    RunList run_list_;
    bool run_under_way_ = false;  // from CONVERT to the run's box

    QStringList files;
    ObservableText* status = nullptr;
    ObservableText* output_dir = nullptr;
    QComboBox* target = nullptr;
    QListWidget* listbox = nullptr;
    QPushButton* convert_button_ = nullptr;
};

}  // namespace quorvane
