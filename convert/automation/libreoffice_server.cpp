/*
 * Lets LibreOffice stand in for Word.Application and Excel.Application through the automation
 * object model. start() checks the ProgID, finds the LibreOffice program and checks out a pooled
 * process, which one shared Instance holds for the Application object it returns. Application's
 * Documents or Workbooks collection opens a file by copying it into the process's work folder and
 * sending an "open" line, and returns a Document. The Document exports to PDF with an "export"
 * line and checks the result, or closes with a "close" line. Every object shares the Instance,
 * which holds at most one open copy, so a second Open fails until Close, and quitting or dropping
 * the last object closes what is open and releases the process.
 */
#include "libreoffice_server.hpp"

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/errors.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "libreoffice_pool.hpp"
#include "libreoffice_processes.hpp"
#include "office_constants.hpp"
#include "office_file_check.hpp"

namespace quorvane::automation {

namespace fs = std::filesystem;

namespace {

// A file URL for a local absolute path, every byte outside the unreserved set percent-encoded.
std::string file_url(const std::string& path) {
    std::string url = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex_digit(c >> 4));
            url.push_back(hex_digit(c));
        }
    }
    return url;
}

// The import filter of the format the content check found. Without one LibreOffice guesses by
// content and falls back to reading a damaged file as plain text, "converting" garbage.
const char* import_filter(OfficeFormat format) {
    // The cases cover each format the content check can report; the empty string after the switch
    // is returned only for a value outside them.
    switch (format) {
        case OfficeFormat::word_6:
            return "MS WinWord 6.0";
        case OfficeFormat::word_95:
            return "MS Word 95";
        case OfficeFormat::word_97:
            return "MS Word 97";
        case OfficeFormat::word_2007:
            return "MS Word 2007 XML";
        case OfficeFormat::excel_4:
            return "MS Excel 4.0";
        case OfficeFormat::excel_97:
            return "MS Excel 97";
        case OfficeFormat::excel_2007:
            return "Calc MS Excel 2007 XML";
        case OfficeFormat::excel_2007_macros:
            return "Calc MS Excel 2007 VBA XML";
    }
    return "";
}

bool is_pdf(const fs::path& path) {
    // Reads only the first five bytes: a missing, empty or shorter file gives false, so an export
    // that left no usable file fails here even after LibreOffice answered ok.
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    return in.gcount() == 5 && std::string(head, 5) == "%PDF-";
}

using Status = LibreOfficeProcess::Status;

// The state shared by one Application and every Collection and Document made from it, each through
// a shared_ptr, so the destructor's quit() runs once the last of them is gone.
struct Instance {
    Instance(OfficeApplication app, std::string id, std::chrono::milliseconds limit,
             std::unique_ptr<PooledProcess> started)
        : application(app),
          prog_id(std::move(id)),
          time_limit(limit),
          process(std::move(started)) {}
    ~Instance() { quit(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    OfficeApplication application;
    std::string prog_id;
    std::chrono::milliseconds time_limit;
    std::unique_ptr<PooledProcess> process;  // empty once the instance has quit
    // Counts every Open attempt, including failed ones, and numbers the work subfolders, so no
    // copy folder is reused within a process; died_while_idle() also uses it to tell the first
    // document.
    int documents_opened = 0;
    // The status of the most recent request through request(), which died_while_idle() reads after
    // a failed Open.
    Status last_answer = Status::ok;
    std::optional<fs::path> open_copy;  // the folder of the copy LibreOffice has open

    void require_running() const {
        if (!process) {
            throw AutomationError(prog_id + " has quit");
        }
    }
    bool word() const { return application == OfficeApplication::word; }

    // A process that waited in the pool can die there (LibreOffice crashed while idle) just
    // before its helper notices and leaves; the first document sent to it then finds it ended
    // through no fault of its own, and gets one fresh process instead. (A document that itself
    // crashes LibreOffice then fails on the fresh one; a hang is never retried.)
    bool died_while_idle() const {
        return documents_opened == 1 && last_answer == Status::ended && process->was_idle() &&
               !(*process)->usable();
    }
    void replace_process() {
        // The settings are read before reset() because reset() destroys the PooledProcess; the old
        // process is released before a new one is checked out with the same settings.
        const PoolSettings settings = process->settings();
        process.reset();
        process = check_out_libreoffice(settings);
    }

    // Sends `line` about the document `source`; throws AutomationError naming it unless the
    // answer is ok. `failed` says what LibreOffice could not do ("read it").
    void request(const std::string& line, const std::string& source, const char* failed) {
        // An error or an ended process adds its message in parentheses, and nothing when the
        // message is empty; a timeout puts the message straight into the sentence.
        const auto answer = (*process)->request(line, time_limit);
        last_answer = answer.status;
        const auto detail = [&] {
            return answer.message.empty() ? std::string() : " (" + answer.message + ")";
        };
        switch (answer.status) {
            case Status::ok:
                return;
            case Status::error:
                throw AutomationError("Cannot convert " + source + ": LibreOffice could not " +
                                      failed + detail());
            case Status::timed_out:
                throw AutomationError("Cannot convert " + source + ": LibreOffice " +
                                      answer.message + " and was ended");
            case Status::ended:
                // Ends up at the throw below, together with any status the switch does not name.
                break;
        }
        throw AutomationError("Cannot convert " + source +
                              ": LibreOffice ended while converting it" + detail());
    }

    void remove_copy() noexcept {
        if (open_copy) {
            std::error_code ignored;
            fs::remove_all(*open_copy, ignored);
            open_copy.reset();
        }
    }

    // Closes what is still open (after a failure, Close is not called) and gives the process
    // back; a process that cannot close it is ended instead.
    void quit() noexcept {
        if (!process) {
            return;
        }
        // Close is sent only when a copy is open and the process can still take it; if the close
        // fails, the process is ended rather than released with a document still loaded.
        if (open_copy && (*process)->usable() &&
            (*process)->request("close", time_limit).status != Status::ok) {
            (*process)->end();
        }
        remove_copy();
        process.reset();
    }
};

// Being [[noreturn]] lets get() and call() end with this call and no return value.
[[noreturn]] void no_member(const std::string& owner, const std::string& name) {
    throw AutomationError(owner + " has no member " + name);
}

void expect_arguments(const std::string& member, const std::vector<Value>& positional,
                      std::size_t count) {
    if (positional.size() != count) {
        throw AutomationError(member + " takes " + std::to_string(count) + " argument(s), not " +
                              std::to_string(positional.size()));
    }
}

class Document : public Object {
  public:
    Document(std::shared_ptr<Instance> instance, std::string source)
        : instance_(std::move(instance)), source_(std::move(source)) {}

    Value get(const std::string& property) override { no_member(name(), property); }
    void set(const std::string& property, const Value&) override { no_member(name(), property); }

    Value call(const std::string& method, const std::vector<Value>& positional,
               const std::vector<NamedArgument>& named) override {
        instance_->require_running();
        if (!named.empty()) {
            throw AutomationError(method + " takes no named arguments here");
        }
        if (method == "ExportAsFixedFormat") {
            export_pdf(positional);
            return {};
        }
        if (method == "Close") {
            expect_arguments(method, positional, 1);
            // The argument must be a boolean but is otherwise ignored.
            positional[0].boolean("SaveChanges");
            require_open();
            // LibreOffice never saves the copy, whatever the argument says.
            instance_->request("close", source_, "close it");
            instance_->remove_copy();
            return {};
        }
        no_member(name(), method);
    }

  private:
    std::string name() const { return instance_->word() ? "Document" : "Workbook"; }

    void require_open() const {
        if (!instance_->open_copy) {
            throw AutomationError(source_ + " is closed");
        }
    }

    void export_pdf(const std::vector<Value>& positional) {
        expect_arguments("ExportAsFixedFormat", positional, 2);
        require_open();
        const bool word = instance_->word();
        // Word takes the path first and the format second, Excel the type first.
        const std::string& target = positional[word ? 0 : 1].text("the export path");
        const std::int32_t format = positional[word ? 1 : 0].integer("the export format");
        if (format != (word ? WORD_FORMAT_PDF : EXCEL_TYPE_PDF)) {
            throw AutomationError("ExportAsFixedFormat: format " + std::to_string(format) +
                                  " is not PDF");
        }
        instance_->request(std::string("export\t") + file_url(target) + "\t" +
                               (word ? "writer_pdf_Export" : "calc_pdf_Export"),
                           source_, "export it");
        // The target is checked on disk after an ok answer, since LibreOffice can report success
        // without writing a PDF.
        if (!is_pdf(native_path(target))) {
            throw AutomationError("Cannot convert " + source_ + ": LibreOffice wrote no PDF");
        }
    }

    std::shared_ptr<Instance> instance_;
    std::string source_;
};

class Collection : public Object {
  public:
    explicit Collection(std::shared_ptr<Instance> instance) : instance_(std::move(instance)) {}

    Value get(const std::string& property) override { no_member(name(), property); }
    void set(const std::string& property, const Value&) override { no_member(name(), property); }

    Value call(const std::string& method, const std::vector<Value>& positional,
               const std::vector<NamedArgument>& named) override {
        instance_->require_running();
        if (method != "Open") {
            no_member(name(), method);
        }
        expect_arguments(method, positional, 1);
        // ReadOnly is the only named argument accepted; its value must be boolean and is ignored.
        for (const NamedArgument& argument : named) {
            // Every document is opened read-only: the stand-in works on a copy.
            if (argument.name != "ReadOnly") {
                throw AutomationError("Open has no argument " + argument.name + " here");
            }
            argument.value.boolean("ReadOnly");
        }
        const std::string& path = positional[0].text("the path to open");
        // The content check runs before the open-document check, so an unreadable or wrong file is
        // reported even while another document is open.
        const OfficeFormat format = check_office_file(path, instance_->application);
        if (instance_->open_copy) {
            throw AutomationError(cannot_open(path, "another document is open"));
        }

        // A failed open is retried only once, and only for a first document whose process died
        // while idle; a second failure propagates.
        try {
            open_copy_of(path, format);
        } catch (const AutomationError&) {
            if (!instance_->died_while_idle()) {
                throw;
            }
            instance_->replace_process();
            open_copy_of(path, format);
        }
        return Value(std::make_shared<Document>(instance_, path));
    }

  private:
    std::string name() const {
        return instance_->application == OfficeApplication::word ? "Documents" : "Workbooks";
    }

    // Copies the input under a neutral name into the process's work folder and opens the copy.
    void open_copy_of(const std::string& path, OfficeFormat format) {
        // A neutral name: nothing of a user's file name reaches LibreOffice.
        const fs::path folder = native_path((*instance_->process)->folder()) / "work" /
                                std::to_string(++instance_->documents_opened);
        const fs::path copy = folder / ("document" + path_extension(path));
        std::error_code error;
        fs::create_directories(folder, error);
        if (!error) {
            fs::copy_file(native_path(path), copy, error);
        }
        // Set before the error check so that remove_copy() also removes a folder that was created
        // but received no copy.
        instance_->open_copy = folder;
        if (error) {
            instance_->remove_copy();
            throw AutomationError(cannot_open(path, error.message()));
        }
        try {
            instance_->request(
                std::string("open\t") + file_url(copy.string()) + "\t" + import_filter(format),
                path, "read it");
        } catch (...) {
            instance_->remove_copy();
            throw;
        }
    }

    std::shared_ptr<Instance> instance_;
};

class Application : public Object {
  public:
    explicit Application(std::shared_ptr<Instance> instance) : instance_(std::move(instance)) {}

    Value get(const std::string& property) override {
        instance_->require_running();
        const bool word = instance_->application == OfficeApplication::word;
        // Only the collection that fits the application is offered: Documents for Word, Workbooks
        // for Excel.
        if (property == (word ? "Documents" : "Workbooks")) {
            return Value(std::make_shared<Collection>(instance_));
        }
        no_member(instance_->prog_id, property);
    }

    void set(const std::string& property, const Value& value) override {
        instance_->require_running();
        // Headless LibreOffice shows no window and no dialog whatever these say.
        if (property == "Visible") {
            value.boolean("Visible");
        } else if (property == "DisplayAlerts") {
            // DisplayAlerts accepts a boolean or an integer; either is checked and then ignored.
            if (!value.is_boolean()) {
                value.integer("DisplayAlerts");
            }
        } else if (property == "AutomationSecurity") {
            // Only FORCE_DISABLE_MACROS is accepted, so a caller cannot ask for macros to run.
            if (value.integer("AutomationSecurity") != FORCE_DISABLE_MACROS) {
                throw AutomationError(
                    "AutomationSecurity: this stand-in never runs document macros (3 only)");
            }
        } else {
            no_member(instance_->prog_id, property);
        }
    }

    Value call(const std::string& method, const std::vector<Value>& positional,
               const std::vector<NamedArgument>& named) override {
        instance_->require_running();
        if (method != "Quit") {
            no_member(instance_->prog_id, method);
        }
        if (!positional.empty() || !named.empty()) {
            throw AutomationError("Quit takes no arguments here");
        }
        // After this every object of the instance throws "has quit" from require_running().
        instance_->quit();
        return {};
    }

  private:
    std::shared_ptr<Instance> instance_;
};

}  // namespace

// The checks run in order of cost: the ProgID, then the program on PATH, and only then a process
// is checked out, so a failed check starts nothing.
std::shared_ptr<Object> LibreOfficeServer::start(const std::string& prog_id) {
    OfficeApplication application;
    if (prog_id == WORD_PROG_ID) {
        application = OfficeApplication::word;
    } else if (prog_id == EXCEL_PROG_ID) {
        application = OfficeApplication::excel;
    } else {
        throw AutomationError("Cannot start " + prog_id +
                              ": LibreOffice stands in for Word.Application and "
                              "Excel.Application only");
    }
    std::string program = find_program(options_.program);
    if (program.empty()) {
        throw AutomationError(
            "LibreOffice is not installed (" + options_.program +
            " was not found): install the Debian packages libreoffice-writer-nogui and "
            "libreoffice-calc-nogui");
    }
    // The pool settings are the helper command (the configured helper plus the found program), the
    // request time limit, the idle limit and the idle processors.
    auto process =
        check_out_libreoffice({HelperCommand{options_.helper, std::move(program)},
                               options_.time_limit, options_.idle_limit, options_.idle_processors});
    // The same time limit is given to the Instance, which applies it to each request it sends.
    auto instance =
        std::make_shared<Instance>(application, prog_id, options_.time_limit, std::move(process));
    return std::make_shared<Application>(instance);
}

}  // namespace quorvane::automation
