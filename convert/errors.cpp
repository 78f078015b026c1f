/*
 * Turns any caught exception into the one line a front end shows. Engine errors use their own kind
 * name, std::bad_alloc and file-system errors get fixed kinds, and anything else is labelled
 * "Error".
 */
#include "errors.hpp"

#include <filesystem>
#include <new>

#include "text.hpp"

namespace quorvane {

namespace {

std::string summary_of(std::string_view kind, std::string_view message) {
    std::string text(kind);
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    // An empty message gives the kind alone, and a what() of "disk full\n" gives "FileError: disk
    // full".
    return trim(text);
}

}  // namespace

std::string failure_summary(const std::exception& error) {
    if (auto* own = dynamic_cast<const Error*>(&error)) {
        return summary_of(own->kind(), own->what());
    }
    // The fixed text replaces the library's own what() for this case.
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return summary_of("MemoryError", "Not enough memory to complete the conversion.");
    }
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return summary_of("FileError", error.what());
    }
    return summary_of("Error", error.what());
}

std::string unknown_failure_summary() {
    return "Error: An unknown error occurred.";
}

}  // namespace quorvane
