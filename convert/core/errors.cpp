#include "errors.hpp"

#include <filesystem>
#include <new>

#include "text.hpp"

namespace quorvane {

namespace {

std::string joined(std::string_view kind, std::string_view message) {
    std::string text(kind);
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    return trim(text);
}

}  // namespace

std::string failure_summary(const std::exception& error) {
    if (auto* own = dynamic_cast<const Error*>(&error)) {
        return joined(own->kind(), own->what());
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return joined("MemoryError", "Not enough memory to complete the conversion.");
    }
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        return joined("FileError", error.what());
    }
    return joined("Error", error.what());
}

std::string unknown_failure_summary() {
    return "Error: An unknown error occurred.";
}

FailureText describe_failure(const std::exception_ptr& failure) {
    std::string summary;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        summary = failure_summary(error);
    } catch (...) {
        summary = unknown_failure_summary();
    }
    return split_summary(summary);
}

FailureText split_summary(const std::string& summary) {
    const std::size_t colon = summary.find(": ");
    if (colon == std::string::npos) {
        return {summary, {}};
    }
    return {summary.substr(0, colon), summary.substr(colon + 2)};
}

std::string failure_summary(const std::exception_ptr& failure) {
    const FailureText text = describe_failure(failure);
    return joined(text.kind, text.message);
}

std::exception_ptr with_note(const std::exception_ptr& failure, const std::string& note) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.with_message(std::string(error.what()) + " (" + note + ")");
    } catch (...) {
        return failure;
    }
}

}  // namespace quorvane
