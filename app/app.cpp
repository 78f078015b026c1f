#include "app.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyleFactory>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "batch/convert_one.hpp"
#include "batch/input_folder.hpp"
#include "core/errors.hpp"
#include "core/input_kinds.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "main.hpp"
#include "observable_text.hpp"
#include "widgets.hpp"

namespace quorvane {

namespace {

// "Segoe UI" is a Windows font. These common sans families stand in for it, the first one
// installed winning, so that the window keeps its sizes and weights elsewhere.
const QStringList segoe_substitutes = {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"};

// The named styles, set on the central frame so that they reach only the window's own widgets:
// the message boxes and file dialogs, children of the window but not of the frame, keep the
// platform's look. Frames and labels are selected by exact class (`.QFrame`, which matches the
// central frame itself) or by their `styleClass` property; `Header` and `Sub` match labels too,
// so they take what they do not set (the background) from the label default.
const char* const style_sheet = R"(
.QFrame { background-color: #111318; }
QLabel { color: #e8e8e8; background-color: #111318; }
QLabel[styleClass="Header"] { font: bold 22pt "Segoe UI"; color: #f4c45b; }
QLabel[styleClass="Sub"] { font: 10pt "Segoe UI"; color: #9da3ad; }
QPushButton { font: bold 10pt "Segoe UI"; padding: 8px; }
QComboBox { padding: 6px; }
)";

// The list box and the advertising strip carry their own look instead of the named styles.
const char* const listbox_sheet = R"(
QListWidget { background-color: #191c22; color: #e8e8e8; border: 1px solid #30343d;
              font: 10pt "Segoe UI"; }
QListWidget:focus { border-color: #f4c45b; }
QListWidget::item:selected { background-color: #3b414d; }
)";
const char* const ad_sheet = "QFrame#ad { background-color: #191c22; border: 1px solid #30343d; }";
const char* const ad_label_sheet =
    R"(QLabel { background-color: #191c22; color: #747b88; font: 9pt "Segoe UI"; })";

#ifdef _WIN32
const char* const all_filter = "All files (*.*)";
#else
// Outside Windows "*.*" hides every name without a dot, so "All files" matches all names.
const char* const all_filter = "All files (*)";
#endif

template <typename Label = QLabel>
Label* styled_label(const QString& text, const char* style_class, const char* name) {
    auto* label = new Label(text);
    label->setObjectName(name);
    if (style_class != nullptr) {
        label->setProperty("styleClass", style_class);
    }
    return label;
}

QPushButton* button(const QString& text, const char* name) {
    auto* push = new PushButton(text);
    push->setObjectName(name);
    push->setAutoDefault(false);
    return push;
}

// A styled frame that lays its children out side by side without gaps of its own.
QFrame* row(const char* name, QHBoxLayout*& layout) {
    auto* frame = new QFrame;
    frame->setObjectName(name);
    layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return frame;
}

// A label bound to a text that can grow long (a full path): it shows what fits, cut in the
// middle, instead of pushing the window wider than its minimum.
ElidedLabel* shrinking_label(const char* name) {
    auto* label = styled_label<ElidedLabel>(QString(), "Sub", name);
    label->setMinimumWidth(1);
    return label;
}

std::string native_path(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

// Turns the walk's progress into status texts posted to the UI thread, and stops the walk once
// the list has been cleared.
class PostingObserver final : public BatchObserver {
  public:
    PostingObserver(std::function<void(QString)> post_status, std::function<bool()> stop)
        : post_status_(std::move(post_status)), stop_(std::move(stop)) {}

    void converting(std::size_t, std::size_t, const std::string& name) override {
        post_status_(QString::fromStdString("Converting " + name + "..."));
    }
    // The walk stops at the first failure; the run reports it once the walk has returned. A
    // warning leaves a converted file converted, so the run ends with its success box.
    void finished(const FileReport&) override {}
    bool stop_requested() override { return stop_(); }

  private:
    std::function<void(QString)> post_status_;
    std::function<bool()> stop_;
};

}  // namespace

App::App() : App(Seams{.dialogs = desktop_dialogs(), .convert = engine_convert()}) {}

App::~App() {
    run_list_.clear();
    // Each run's thread is a child of the window, and a QThread must not be destroyed while it
    // runs; the window's own members, which the worker uses, go before the children do.
    for (QThread* run : findChildren<QThread*>(Qt::FindDirectChildrenOnly)) {
        run->wait();
    }
}

bool App::run_in_progress() const {
    const auto runs = findChildren<QThread*>(Qt::FindDirectChildrenOnly);
    return std::any_of(runs.begin(), runs.end(),
                       [](const QThread* run) { return run->isRunning(); });
}

App::App(Seams seams) : seams_(std::move(seams)) {
    setWindowTitle(QString("%1 %2").arg(APP_NAME, VERSION));
    resize(760, 540);
    setMinimumSize(680, 480);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor("#111318"));
    setPalette(background);
    setAutoFillBackground(true);

    status = new ObservableText("Ready", this);
    status->setObjectName("status");
    output_dir = new ObservableText(QString(), this);
    output_dir->setObjectName("output_dir");

    _build_style();
    _build_ui();
}

void App::_build_style() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont::insertSubstitutions("Segoe UI", segoe_substitutes);
}

void App::_build_ui() {
    auto* root = new QFrame;
    root->setObjectName("root");
    root->setStyleSheet(style_sheet);
    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(0);
    setCentralWidget(root);

    stack->addWidget(styled_label(APP_NAME, "Header", "header"), 0, Qt::AlignLeft);
    stack->addWidget(
        styled_label("Offline document conversion \u2022 Free edition", "Sub", "subtitle"), 0,
        Qt::AlignLeft);
    stack->addSpacing(18);

    QHBoxLayout* bar_layout = nullptr;
    QFrame* bar = row("bar", bar_layout);
    QPushButton* add = button("ADD FILES", "add_files");
    QPushButton* clear = button("CLEAR", "clear");
    target = new QComboBox;
    target->setObjectName("target");
    target->addItems({"PDF", "DOCX", "XLSX"});
    target->setCurrentIndex(0);
    // Wide enough for 18 characters whatever the entries ask for.
    target->setMinimumContentsLength(18);
    target->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar_layout->addWidget(add, 0, Qt::AlignVCenter);
    bar_layout->addSpacing(8);
    bar_layout->addWidget(clear, 0, Qt::AlignVCenter);
    bar_layout->addSpacing(8 + 18);
    bar_layout->addWidget(styled_label("Convert to:", nullptr, "convert_to"), 0, Qt::AlignVCenter);
    bar_layout->addSpacing(6);
    bar_layout->addWidget(target, 0, Qt::AlignVCenter);
    bar_layout->addStretch(1);
    stack->addWidget(bar);
    stack->addSpacing(12);

    listbox = new QListWidget;
    listbox->setObjectName("listbox");
    listbox->setFrameShape(QFrame::NoFrame);
    listbox->setStyleSheet(listbox_sheet);
    // A long path is cut in its middle, keeping the file's name; its tooltip is the whole path.
    listbox->setItemDelegate(new FittingDelegate(listbox));
    listbox->setTextElideMode(Qt::ElideMiddle);
    listbox->setResizeMode(QListView::Adjust);
    listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    accept_dropped_paths(listbox->viewport(),
                         [this](const QStringList& paths) { add_dropped(paths); });
    stack->addWidget(listbox, 1);
    stack->addSpacing(14);

    stack->addWidget(styled_label("Supported: DOC/DOCX \u2022 XLS/XLSX \u2022 PDF \u2022 JPG/JPEG "
                                  "\u2022 PNG \u2022 WEBP \u2022 TIFF",
                                  "Sub", "hint"),
                     0, Qt::AlignLeft);
    stack->addSpacing(14);

    QHBoxLayout* bottom_layout = nullptr;
    QFrame* bottom = row("bottom", bottom_layout);
    QPushButton* convert = button("CONVERT", "convert");
    convert_button_ = convert;
    QLabel* status_label = shrinking_label("status_label");
    status->bind(status_label);
    bottom_layout->addWidget(status_label, 1, Qt::AlignVCenter);
    bottom_layout->addWidget(convert, 0, Qt::AlignVCenter);
    stack->addWidget(bottom);
    stack->addSpacing(12);

    QHBoxLayout* destination_layout = nullptr;
    QFrame* destination = row("destination", destination_layout);
    QPushButton* choose = button("SET DESTINATION FOLDER", "set_destination");
    QLabel* destination_label = shrinking_label("destination_label");
    output_dir->bind(destination_label);
    destination_layout->addWidget(choose, 0, Qt::AlignVCenter);
    destination_layout->addSpacing(10);
    destination_layout->addWidget(destination_label, 1, Qt::AlignVCenter);
    stack->addWidget(destination);
    stack->addSpacing(18);

    auto* ad = new QFrame;
    ad->setObjectName("ad");
    ad->setStyleSheet(ad_sheet);
    // A fixed height: the strip keeps 42 pixels whatever its content asks for.
    ad->setFixedHeight(42);
    auto* ad_layout = new QHBoxLayout(ad);
    ad_layout->setContentsMargins(1, 1, 1, 1);
    QLabel* ad_label = styled_label("FREE EDITION \u2022 AD SPACE", nullptr, "ad_label");
    ad_label->setStyleSheet(ad_label_sheet);
    ad_label->setAlignment(Qt::AlignCenter);
    ad_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ad_layout->addWidget(ad_label);
    stack->addWidget(ad);

    connect(add, &QPushButton::clicked, this, &App::add_files);
    connect(clear, &QPushButton::clicked, this, &App::clear_files);
    connect(convert, &QPushButton::clicked, this, &App::start_convert);
    connect(choose, &QPushButton::clicked, this, &App::set_destination);
}

void App::add_files() {
    const QStringList chosen =
        seams_.dialogs->open_files(this, "Select files",
                                   QString("Supported files (%1);;%2")
                                       .arg(QString::fromStdString(input_patterns()), all_filter));
    add_paths(chosen);
}

void App::add_paths(const QStringList& paths) {
    for (const QString& path : paths) {
        if (!files.contains(path)) {
            files.append(path);
            listbox->addItem(path);
            listbox->item(listbox->count() - 1)->setToolTip(path);
            run_list_.append(native_path(path));
        }
    }
    status->set(QString("%1 file(s) ready").arg(files.size()));
}

void App::add_dropped(const QStringList& paths) {
    QStringList expanded;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            expanded.append(path);
            continue;
        }
        try {
            for (const std::string& file : inputs_beneath(native_path(path)).files) {
                expanded.append(QDir::fromNativeSeparators(QString::fromStdString(file)));
            }
        } catch (const FileError&) {
            // A folder that cannot be read adds nothing, as a cancelled dialog would.
        }
    }
    add_paths(expanded);
}

void App::clear_files() {
    files.clear();
    listbox->clear();
    run_list_.clear();
    status->set("Ready");
}

void App::set_destination() {
    const QString folder = seams_.dialogs->choose_folder(this, "Set destination folder");
    if (folder.isEmpty()) {
        return;
    }
    output_dir->set(folder);
    status->set(QString::fromStdString("Destination: " + path_name(folder.toStdString())));
}

void App::start_convert() {
    if (run_under_way_) {
        return;
    }
    if (files.isEmpty()) {
        seams_.dialogs->information(this, APP_NAME, "Add at least one file first.");
        return;
    }
    const std::string run_target = target->currentText().toLower().toStdString();
    std::string destination = trim(output_dir->value().toStdString());
    if (destination.empty()) {
        set_destination();
        destination = trim(output_dir->value().toStdString());
    }
    if (destination.empty()) {
        return;
    }
    destination = native_path(QString::fromStdString(destination));

    // The run's thread belongs to the window and deletes itself once it has finished.
    QThread* run = QThread::create([this, run_target, destination, from = run_list_.start_run()] {
        _convert_worker(run_target, destination, from);
    });
    run->setParent(this);
    connect(run, &QThread::finished, run, &QObject::deleteLater);
    run->start();
    if (!run->isRunning() && !run->isFinished()) {
        delete run;
        status->set("Conversion failed");
        seams_.dialogs->error(this, APP_NAME,
                              QString::fromStdString(failure_summary(std::system_error(
                                  std::make_error_code(std::errc::resource_unavailable_try_again),
                                  "Cannot start the conversion"))));
        return;
    }
    run_under_way_ = true;
    convert_button_->setEnabled(false);
}

void App::_convert_worker(const std::string& run_target, const std::string& destination,
                          std::uint64_t run) {
    const auto post_status = [this](QString text) {
        post([this, text = std::move(text)] { status->set(text); });
    };
    PostingObserver observer(post_status, [this, run] { return run_list_.cleared_since(run); });
    std::size_t converted = 0;
    std::string failure;
    try {
        // Each pass takes the files added since the last one; a clearing ends the walk.
        std::size_t position = 0;
        for (;;) {
            std::vector<std::string> next = run_list_.entries_from(position, run);
            if (next.empty()) {
                break;
            }
            position += next.size();
            const BatchOutcome outcome = run_batch(
                Batch{.files = std::move(next), .target = run_target, .destination = destination},
                observer, seams_.convert);
            converted += outcome.converted;
            if (outcome.failed > 0) {
                failure = summary_of(*outcome.first_failure);
                break;
            }
        }
    } catch (const std::exception& error) {
        failure = failure_summary(error);
    }
    if (!failure.empty()) {
        post_status("Conversion failed");
        post([this, summary = QString::fromStdString(failure)] { end_run(true, summary); });
        return;
    }
    post_status(QString("Completed: %1 file(s)").arg(converted));
    post([this, converted] { end_run(false, QString("Converted %1 file(s).").arg(converted)); });
}

void App::end_run(bool failed, const QString& text) {
    run_under_way_ = false;
    convert_button_->setEnabled(true);
    if (failed) {
        seams_.dialogs->error(this, APP_NAME, text);
    } else {
        seams_.dialogs->information(this, APP_NAME, text);
    }
}

void App::post(std::function<void()> action) {
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

}  // namespace quorvane
