#include "office_file_check.hpp"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "compound_file.hpp"
#include "core/errors.hpp"
#include "core/input_file.hpp"
#include "core/little_endian.hpp"
#include "core/paths.hpp"
#include "zip/zip_reader.hpp"

namespace quorvane::automation {

namespace {

constexpr char OLE2_SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr char ZIP_SIGNATURE[] = "PK\x03\x04";

// The first record of a bare Excel 2, 3 or 4 stream: a BOF of its version and length.
constexpr std::uint16_t BIFF2_BOF = 0x0009;
constexpr std::uint16_t BIFF3_BOF = 0x0209;
constexpr std::uint16_t BIFF4_BOF = 0x0409;

// The file information block starts with a magic number (one for Word 6.0 and 95, another from
// Word 97 on) and the version of the format: Word 6.0 wrote 101, Word 95 104 (or 101, the format
// it shares with Word 6.0), Word 97 and every later version 193 (with a few values between from
// their betas).
constexpr std::uint16_t FIB_MAGIC_WORD_6 = 0xA5DC;
constexpr std::uint16_t FIB_MAGIC_WORD_97 = 0xA5EC;
constexpr std::uint16_t FIB_WORD_6 = 101;
constexpr std::uint16_t FIB_WORD_95 = 104;
constexpr std::uint16_t FIB_WORD_97 = 106;

enum class Container { ole2, zip };

struct Expected {
    Container container;
    const char* main_part;  // for a ZIP package
    const char* kind;       // for messages: "a Word document"
    OfficeFormat format;    // for a ZIP package
};

Expected expected_for(const std::string& path, OfficeApplication application) {
    const std::string extension = path_extension(path);
    if (application == OfficeApplication::word) {
        if (extension == ".doc") {
            return {Container::ole2, nullptr, "a Word document", OfficeFormat::word_97};
        }
        if (extension == ".docx") {
            return {Container::zip, "word/document.xml", "a Word document",
                    OfficeFormat::word_2007};
        }
        throw AutomationError(cannot_open(path, "Word opens .doc and .docx files only"));
    }
    if (extension == ".xls") {
        return {Container::ole2, nullptr, "an Excel workbook", OfficeFormat::excel_97};
    }
    if (extension == ".xlsx" || extension == ".xlsm") {
        return {Container::zip, "xl/workbook.xml", "an Excel workbook",
                extension == ".xlsx" ? OfficeFormat::excel_2007 : OfficeFormat::excel_2007_macros};
    }
    throw AutomationError(cannot_open(path, "Excel opens .xls, .xlsx and .xlsm files only"));
}

bool is_bare_biff2_to_4(const std::string& signature) {
    if (signature.size() < 4) {
        return false;
    }
    const std::uint16_t record = little_endian_16(signature, 0);
    const std::uint16_t length = little_endian_16(signature, 2);
    return (record == BIFF2_BOF && length == 4) ||
           ((record == BIFF3_BOF || record == BIFF4_BOF) && length == 6);
}

// The Word version that wrote the compound file's WordDocument stream. Throws AutomationError
// with the reason alone.
OfficeFormat word_format(CompoundFile& file) {
    const std::string fib = file.stream_start("WordDocument", 4);
    if (fib.size() < 4 || (little_endian_16(fib, 0) != FIB_MAGIC_WORD_6 &&
                           little_endian_16(fib, 0) != FIB_MAGIC_WORD_97)) {
        throw AutomationError("its WordDocument stream has no file information block");
    }
    const std::uint16_t version = little_endian_16(fib, 2);
    if (version >= FIB_WORD_97) {
        return OfficeFormat::word_97;
    }
    if (version >= FIB_WORD_95) {
        return OfficeFormat::word_95;
    }
    if (version >= FIB_WORD_6) {
        return OfficeFormat::word_6;
    }
    throw AutomationError("it was written by a Word older than Word 6.0");
}

// Which kind of compound file `path` holds; throws AutomationError with the reason alone.
OfficeFormat compound_file_format(const std::string& path, OfficeApplication application) {
    CompoundFile file(native_path(path));
    if (application == OfficeApplication::word) {
        return word_format(file);
    }
    if (!file.has_stream("Workbook") && !file.has_stream("Book")) {
        throw AutomationError("it has no Workbook stream");
    }
    return OfficeFormat::excel_97;
}

std::string signature_of(const std::string& path) {
    if (const std::optional<std::string> refusal = input_file_refusal(path)) {
        throw AutomationError(cannot_open(path, *refusal));
    }
    std::ifstream in(native_path(path), std::ios::binary);
    if (!in) {
        throw AutomationError(cannot_open(path, system_reason(errno)));
    }
    std::string signature(8, '\0');
    in.read(signature.data(), static_cast<std::streamsize>(signature.size()));
    signature.resize(static_cast<std::size_t>(in.gcount()));
    return signature;
}

// True when the ZIP package's central directory names `part`. Throws AutomationError with the
// reason alone when it is not a readable ZIP file.
bool package_has_part(const std::string& path, const std::string& part) {
    try {
        zip::ZipReader package(path, zip::ZipReader::Directory::central);
        while (const std::optional<std::string> name = package.next_entry()) {
            if (*name == part) {
                return true;
            }
        }
        return false;
    } catch (const FileError& error) {
        throw AutomationError(error.what());
    }
}

}  // namespace

OfficeFormat check_office_file(const std::string& path, OfficeApplication application) {
    const Expected expected = expected_for(path, application);
    const std::string signature = signature_of(path);
    const bool ole2 = signature == std::string(OLE2_SIGNATURE, 8);
    const bool zip = signature.starts_with(ZIP_SIGNATURE);
    const std::string damaged = "the file is damaged or is not " + std::string(expected.kind);
    const auto not_kind = [&](const std::string& detail = {}) {
        return AutomationError(
            cannot_open(path, detail.empty() ? damaged : damaged + " (" + detail + ")"));
    };
    if (expected.container == Container::ole2) {
        if (!ole2) {
            if (application == OfficeApplication::excel && is_bare_biff2_to_4(signature)) {
                return OfficeFormat::excel_4;
            }
            throw not_kind();
        }
        try {
            return compound_file_format(path, application);
        } catch (const AutomationError& error) {
            throw not_kind(error.what());
        }
    }
    if (ole2) {
        throw AutomationError(cannot_open(path, "the file is protected by a password"));
    }
    if (!zip) {
        throw not_kind();
    }
    bool has_main_part = false;
    try {
        has_main_part = package_has_part(path, expected.main_part);
    } catch (const AutomationError& error) {
        throw not_kind(error.what());
    }
    if (!has_main_part) {
        throw not_kind(std::string("it has no ") + expected.main_part);
    }
    return expected.format;
}

}  // namespace quorvane::automation
