#include "office_to_pdf.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>

#include "automation/automation.hpp"
#include "automation/office_constants.hpp"
#include "automation/platform_server.hpp"
#include "core/errors.hpp"
#include "core/input_kinds.hpp"
#include "core/paths.hpp"
#include "core/safe_output.hpp"

#ifndef _WIN32
#include "automation/libreoffice_pool.hpp"
#endif

namespace quorvane {

namespace {

using automation::NamedArgument;
using automation::Object;
using automation::Value;

using automation::EXCEL_PROG_ID;
using automation::EXCEL_TYPE_PDF;
using automation::FORCE_DISABLE_MACROS;
using automation::WORD_ALERTS_NONE;
using automation::WORD_FORMAT_PDF;
using automation::WORD_PROG_ID;

enum class Application { word, excel };

Application application_for(const std::string& path) {
    const std::string extension = path_extension(path);
    const auto family = input_family(extension);
    if (family == InputFamily::word) {
        return Application::word;
    }
    if (family == InputFamily::excel) {
        return Application::excel;
    }
    throw ConversionError("Unsupported Office file: " + extension);
}

// Hides the instance, keeps it from running macros or waiting on a dialog, opens the input,
// exports it to `pdf` and closes it without saving.
void export_document(Application application, Object& instance, const std::string& input,
                     const std::string& pdf) {
    instance.set("Visible", false);
    instance.set("AutomationSecurity", FORCE_DISABLE_MACROS);
    // Word's DisplayAlerts is a level, Excel's a boolean.
    if (application == Application::word) {
        instance.set("DisplayAlerts", WORD_ALERTS_NONE);
        const Value documents = instance.get("Documents");
        const Value document = documents.object("Documents")->call("Open", {input});
        const auto& opened = document.object("the result of Open");
        opened->call("ExportAsFixedFormat", {pdf, WORD_FORMAT_PDF});
        opened->call("Close", {false});
    } else {
        instance.set("DisplayAlerts", false);
        const Value workbooks = instance.get("Workbooks");
        const Value workbook =
            workbooks.object("Workbooks")->call("Open", {input}, {NamedArgument{"ReadOnly", true}});
        const auto& opened = workbook.object("the result of Open");
        opened->call("ExportAsFixedFormat", {EXCEL_TYPE_PDF, pdf});
        opened->call("Close", {false});
    }
}

// A failed export can leave the lock file that LibreOffice keeps beside a document it writes,
// ".~lock.<name>#". Named after our temporary, it is ours to remove; nothing else matches it.
void remove_export_lock(const std::string& temp_path) {
    std::error_code ignored;
    std::filesystem::remove(
        native_path(path_join(path_parent(temp_path), ".~lock." + path_name(temp_path) + "#")),
        ignored);
}

// What a failed export tries to write again to learn whether the file system refused it: about
// as much as a page of a PDF.
constexpr std::size_t refusal_probe_bytes = 1 << 20;

}  // namespace

void office_to_pdf_with_server(const std::string& path, const std::string& output,
                               automation::Server& server, const WarningSink& warn) {
    const Application application = application_for(path);
    const std::string input = path_resolve(path);
    // The application writes the PDF itself, so it is handed the temporary's absolute path, which
    // ends in .pdf like the name an export expects.
    SafeOutput pdf(output, SafeOutput::Naming::keep_extension);

    const std::shared_ptr<Object> instance =
        server.start(std::string(application == Application::word ? WORD_PROG_ID : EXCEL_PROG_ID));
    // From here on the instance is told to quit on every path: a started instance is never left
    // running, even when hiding it failed.
    std::exception_ptr failure;
    try {
        export_document(application, *instance, input, pdf.temp_path());
        pdf.commit();
    } catch (...) {
        failure = std::current_exception();
    }
    remove_export_lock(pdf.temp_path());
    std::exception_ptr quit_failure;
    try {
        instance->call("Quit", {});
    } catch (...) {
        quit_failure = std::current_exception();
    }
    // The application says in its own words (or not at all) that the PDF could not be written;
    // a file system that refuses the bytes says why.
    if (failure) {
        if (const int refusal = pdf.write_refusal(refusal_probe_bytes)) {
            failure =
                std::make_exception_ptr(WriteError(cannot_write(output, system_reason(refusal))));
        }
    }
    if (failure) {
        std::rethrow_exception(
            quit_failure ? with_note(failure, "then Quit failed: " + failure_summary(quit_failure))
                         : failure);
    }
    if (quit_failure && warn) {
        warn(problem_of(quit_failure));
    }
}

void office_to_pdf(const std::string& path, const std::string& output, const WarningSink& warn) {
    const auto server = automation::platform_server();
    office_to_pdf_with_server(path, output, *server, warn);
}

#ifdef _WIN32
OfficeWorkAhead::OfficeWorkAhead(std::size_t documents) : documents_(documents) {}
OfficeWorkAhead::~OfficeWorkAhead() = default;
void OfficeWorkAhead::one_less() noexcept {}
#else
OfficeWorkAhead::OfficeWorkAhead(std::size_t documents) : documents_(documents) {
    automation::add_documents_ahead(static_cast<long>(documents_));
}
OfficeWorkAhead::~OfficeWorkAhead() {
    automation::add_documents_ahead(-static_cast<long>(documents_.load()));
}
void OfficeWorkAhead::one_less() noexcept {
    std::size_t left = documents_.load();
    while (left > 0) {
        if (documents_.compare_exchange_weak(left, left - 1)) {
            automation::add_documents_ahead(-1);
            return;
        }
    }
}
#endif

}  // namespace quorvane
