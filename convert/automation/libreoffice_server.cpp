#include "libreoffice_server.hpp"

#include <filesystem>
#include <fstream>
#include <optional>

#include "errors.hpp"
#include "libreoffice_processes.hpp"
#include "office_file_check.hpp"
#include "paths.hpp"

namespace quorvane::automation {

namespace fs = std::filesystem;

// MacroSecurityLevel 3 runs macros from trusted locations only, and there are none;
// DisableMacrosExecution turns macro execution off altogether.
const char* const PRIVATE_PROFILE_SETTINGS =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
</oor:items>
)";

namespace {

constexpr std::int32_t FORCE_DISABLE_MACROS = 3;
constexpr std::int32_t WORD_FORMAT_PDF = 17;
constexpr std::int32_t EXCEL_TYPE_PDF = 0;

fs::path native(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// A file URL for a local absolute path, every byte outside the unreserved set percent-encoded.
std::string file_url(const std::string& path) {
    std::string url = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back("0123456789ABCDEF"[c >> 4]);
            url.push_back("0123456789ABCDEF"[c & 15]);
        }
    }
    return url;
}

// The first line LibreOffice wrote that reports an error, without the noise about Java.
std::string error_line(const std::string& errors) {
    std::size_t start = 0;
    while (start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos) {
            end = errors.size();
        }
        const std::string line = errors.substr(start, end - start);
        if (line.starts_with("Error")) {
            return line;
        }
        start = end + 1;
    }
    return {};
}

std::string duration_text(std::chrono::milliseconds duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    if (seconds < 1) {
        return std::to_string(duration.count()) + " ms";
    }
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The import filter of the format the content check found. Without one LibreOffice guesses by
// content and falls back to reading a damaged file as plain text, "converting" garbage.
const char* import_filter(OfficeFormat format) {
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
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    return in.gcount() == 5 && std::string(head, 5) == "%PDF-";
}

struct Instance {
    Instance(OfficeApplication application, std::string prog_id, std::string program,
             std::chrono::milliseconds time_limit)
        : application(application),
          prog_id(std::move(prog_id)),
          program(std::move(program)),
          time_limit(time_limit) {}

    OfficeApplication application;
    std::string prog_id;
    std::string program;
    std::chrono::milliseconds time_limit;
    std::optional<PrivateFolder> folder;  // empty once the instance has quit
    int documents_opened = 0;

    void require_running() const {
        if (!folder) {
            throw AutomationError(prog_id + " has quit");
        }
    }
    fs::path profile() const { return native(folder->path()) / "profile"; }
};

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
    Document(std::shared_ptr<Instance> instance, std::string source, fs::path copy,
             OfficeFormat format)
        : instance_(std::move(instance)),
          source_(std::move(source)),
          copy_(std::move(copy)),
          format_(format) {}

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
            // The document is a copy that LibreOffice never saves: closing leaves nothing to do.
            expect_arguments(method, positional, 1);
            positional[0].boolean("SaveChanges");
            if (closed_) {
                throw AutomationError(source_ + " is already closed");
            }
            closed_ = true;
            return {};
        }
        no_member(name(), method);
    }

  private:
    std::string name() const {
        return instance_->application == OfficeApplication::word ? "Document" : "Workbook";
    }

    void export_pdf(const std::vector<Value>& positional) {
        expect_arguments("ExportAsFixedFormat", positional, 2);
        if (closed_) {
            throw AutomationError(source_ + " is closed");
        }
        const bool word = instance_->application == OfficeApplication::word;
        // Word takes the path first and the format second, Excel the type first.
        const std::string& target = positional[word ? 0 : 1].text("the export path");
        const std::int32_t format = positional[word ? 1 : 0].integer("the export format");
        if (format != (word ? WORD_FORMAT_PDF : EXCEL_TYPE_PDF)) {
            throw AutomationError("ExportAsFixedFormat: format " + std::to_string(format) +
                                  " is not PDF");
        }
        const fs::path out_dir = copy_.parent_path() / "pdf";
        const std::vector<std::string> arguments{
            instance_->program,
            "-env:UserInstallation=" + file_url(instance_->profile().string()),
            "--headless",
            "--invisible",
            "--nologo",
            "--nodefault",
            "--norestore",
            "--nolockcheck",
            std::string("--infilter=") + import_filter(format_),
            "--convert-to",
            word ? "pdf:writer_pdf_Export" : "pdf:calc_pdf_Export",
            "--outdir",
            out_dir.string(),
            copy_.string(),
        };
        const RunResult run = run_process_group(
            arguments, (copy_.parent_path() / "soffice.log").string(), instance_->time_limit);
        if (run.timed_out) {
            throw AutomationError("Cannot convert " + source_ +
                                  ": LibreOffice did not finish within " +
                                  duration_text(instance_->time_limit) + " and was ended");
        }
        const fs::path pdf = out_dir / (copy_.stem().string() + ".pdf");
        std::error_code error;
        if (!fs::is_regular_file(pdf, error) || !is_pdf(pdf)) {
            const std::string reason = error_line(run.errors);
            throw AutomationError("Cannot convert " + source_ + ": LibreOffice could not read it" +
                                  (reason.empty() ? std::string() : " (" + reason + ")"));
        }
        fs::copy_file(pdf, native(target), fs::copy_options::overwrite_existing, error);
        if (error) {
            throw AutomationError("Cannot write " + target + ": " + error.message());
        }
    }

    std::shared_ptr<Instance> instance_;
    std::string source_;
    fs::path copy_;
    OfficeFormat format_;
    bool closed_ = false;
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
        for (const NamedArgument& argument : named) {
            // Every document is opened read-only: the stand-in works on a copy.
            if (argument.name != "ReadOnly") {
                throw AutomationError("Open has no argument " + argument.name + " here");
            }
            argument.value.boolean("ReadOnly");
        }
        const std::string& path = positional[0].text("the path to open");
        const OfficeFormat format = check_office_file(path, instance_->application);

        // A neutral name: LibreOffice derives the PDF's name from it, and nothing in a user's
        // file name can reach its command line.
        const fs::path folder = native(instance_->folder->path()) / "work" /
                                std::to_string(++instance_->documents_opened);
        const fs::path copy = folder / ("document" + path_extension(path));
        std::error_code error;
        fs::create_directories(folder, error);
        if (!error) {
            fs::copy_file(native(path), copy, error);
        }
        if (error) {
            throw AutomationError("Cannot open " + path + ": " + error.message());
        }
        return Value(std::make_shared<Document>(instance_, path, copy, format));
    }

  private:
    std::string name() const {
        return instance_->application == OfficeApplication::word ? "Documents" : "Workbooks";
    }

    std::shared_ptr<Instance> instance_;
};

class Application : public Object {
  public:
    explicit Application(std::shared_ptr<Instance> instance) : instance_(std::move(instance)) {}

    Value get(const std::string& property) override {
        instance_->require_running();
        const bool word = instance_->application == OfficeApplication::word;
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
            if (!value.is_boolean()) {
                value.integer("DisplayAlerts");
            }
        } else if (property == "AutomationSecurity") {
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
        instance_->folder.reset();
        return {};
    }

  private:
    std::shared_ptr<Instance> instance_;
};

void write_profile(const fs::path& profile) {
    fs::create_directories(profile / "user");
    std::ofstream out(profile / "user" / "registrymodifications.xcu", std::ios::binary);
    out << PRIVATE_PROFILE_SETTINGS;
    out.close();
    if (!out) {
        throw AutomationError("Cannot write the private LibreOffice profile in " +
                              profile.string());
    }
}

}  // namespace

std::shared_ptr<Object> LibreOfficeServer::start(const std::string& prog_id) {
    OfficeApplication application;
    if (prog_id == "Word.Application") {
        application = OfficeApplication::word;
    } else if (prog_id == "Excel.Application") {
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
    auto instance =
        std::make_shared<Instance>(application, prog_id, std::move(program), options_.time_limit);
    instance->folder.emplace();
    try {
        write_profile(instance->profile());
        fs::create_directories(native(instance->folder->path()) / "work");
    } catch (const fs::filesystem_error& error) {
        throw AutomationError(std::string("Cannot prepare LibreOffice's private folder: ") +
                              error.what());
    }
    return std::make_shared<Application>(instance);
}

}  // namespace quorvane::automation
