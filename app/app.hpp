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

class QComboBox;
class QListWidget;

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
    // The body of a run's thread. `snapshot` is the list as it was when the run started, so the
    // window stays fully usable during the run and no lock is needed.
    void _convert_worker(const std::string& run_target, const std::string& destination,
                         const std::vector<std::string>& snapshot);

    // Runs `action` on the UI thread as soon as its event loop reaches it, in posting order.
    void post(std::function<void()> action);

    Seams seams_;

    QStringList files;
    ObservableText* status = nullptr;
    ObservableText* output_dir = nullptr;
    QComboBox* target = nullptr;
    QListWidget* listbox = nullptr;
};

}  // namespace quorvane
