#include "office_file_check.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "errors.hpp"
#include "paths.hpp"

namespace quorvane::automation {

namespace {

constexpr char OLE2_SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr char ZIP_SIGNATURE[] = "PK\x03\x04";

enum class Container { ole2, zip };

struct Expected {
    Container container;
    const char* main_part;  // for a ZIP package
    const char* kind;       // for messages: "a Word document"
};

Expected expected_for(const std::string& path, OfficeApplication application) {
    const std::string extension = path_extension(path);
    if (application == OfficeApplication::word) {
        if (extension == ".doc") {
            return {Container::ole2, nullptr, "a Word document"};
        }
        if (extension == ".docx") {
            return {Container::zip, "word/document.xml", "a Word document"};
        }
        throw AutomationError("Cannot open " + path + ": Word opens .doc and .docx files only");
    }
    if (extension == ".xls") {
        return {Container::ole2, nullptr, "an Excel workbook"};
    }
    if (extension == ".xlsx" || extension == ".xlsm") {
        return {Container::zip, "xl/workbook.xml", "an Excel workbook"};
    }
    throw AutomationError("Cannot open " + path + ": Excel opens .xls, .xlsx and .xlsm files only");
}

std::string signature_of(const std::string& path) {
    std::error_code error;
    const auto native = std::filesystem::path(std::u8string(path.begin(), path.end()));
    if (!std::filesystem::exists(native, error)) {
        throw AutomationError("Cannot open " + path + ": the file does not exist");
    }
    if (std::filesystem::is_directory(native, error)) {
        throw AutomationError("Cannot open " + path + ": it is a folder");
    }
    std::ifstream in(native, std::ios::binary);
    if (!in) {
        throw AutomationError("Cannot open " + path + ": " + std::strerror(errno));
    }
    std::string signature(8, '\0');
    in.read(signature.data(), static_cast<std::streamsize>(signature.size()));
    signature.resize(static_cast<std::size_t>(in.gcount()));
    return signature;
}

struct ArchiveCloser {
    void operator()(archive* handle) const noexcept { archive_read_free(handle); }
};

// True when the ZIP package's central directory names `part`. Throws when it is not a readable
// ZIP file.
bool package_has_part(const std::string& path, const std::string& part) {
    std::unique_ptr<archive, ArchiveCloser> zip(archive_read_new());
    if (!zip) {
        throw std::bad_alloc();
    }
    archive_read_support_format_zip_seekable(zip.get());
    if (archive_read_open_filename(zip.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        throw AutomationError(archive_error_string(zip.get()) ? archive_error_string(zip.get())
                                                              : "not a ZIP package");
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(zip.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return false;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            throw AutomationError(archive_error_string(zip.get()) ? archive_error_string(zip.get())
                                                                  : "damaged ZIP package");
        }
        const char* name = archive_entry_pathname(entry);
        if (name != nullptr && part == name) {
            return true;
        }
    }
}

}  // namespace

void check_office_file(const std::string& path, OfficeApplication application) {
    const Expected expected = expected_for(path, application);
    const std::string signature = signature_of(path);
    const bool ole2 = signature == std::string(OLE2_SIGNATURE, 8);
    const bool zip = signature.starts_with(ZIP_SIGNATURE);
    const std::string not_kind =
        "Cannot open " + path + ": the file is damaged or is not " + std::string(expected.kind);
    if (expected.container == Container::ole2) {
        if (!ole2) {
            throw AutomationError(not_kind);
        }
        return;
    }
    if (ole2) {
        throw AutomationError("Cannot open " + path + ": the file is protected by a password");
    }
    if (!zip) {
        throw AutomationError(not_kind);
    }
    bool has_main_part = false;
    try {
        has_main_part = package_has_part(path, expected.main_part);
    } catch (const AutomationError& error) {
        throw AutomationError(not_kind + " (" + error.what() + ")");
    }
    if (!has_main_part) {
        throw AutomationError(not_kind + " (it has no " + expected.main_part + ")");
    }
}

}  // namespace quorvane::automation
