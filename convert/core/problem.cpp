/*
 * Builds Problem values for common file failures and derives a Problem from any exception, so that
 * every failure can be shown as a kind and a message.
 */
#include "problem.hpp"

#include <filesystem>
#include <new>
#include <system_error>

#include "errors.hpp"
#include "text.hpp"

namespace quorvane {

namespace {

Problem about(const char* doing, const std::string& path, std::string_view reason) {
    // The path is both stored and named in the message: "Cannot open a.pdf: it is a folder".
    return Problem{{}, path, std::nullopt, std::string(doing) + path + ": " + std::string(reason)};
}

}  // namespace

Problem cannot_write(const std::string& path, std::string_view reason) {
    return about("Cannot write ", path, reason);
}

Problem cannot_open(const std::string& path, std::string_view reason) {
    return about("Cannot open ", path, reason);
}

Problem cannot_read(const std::string& path, std::string_view reason) {
    return about("Cannot read ", path, reason);
}

Problem unknown_problem() {
    return Problem{"Error", {}, std::nullopt, "An unknown error occurred."};
}

std::string system_reason(int error_number) {
    return std::generic_category().message(error_number);
}

std::string summary_of(const Problem& problem) {
    return problem.message.empty() ? problem.kind : problem.kind + ": " + problem.message;
}

Problem problem_of(const std::exception& error) {
    Problem problem;
    // Engine errors are tested first, so their own kind, path and page are kept.
    if (auto* own = dynamic_cast<const Error*>(&error)) {
        problem = own->problem();
    } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
        // Built through MemoryError so that the kind name comes from that class.
        problem = MemoryError("Not enough memory to complete the conversion.").problem();
    } else if (auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        // The filesystem_error's first path becomes the problem's path.
        problem =
            FileError(Problem{{}, file->path1().string(), std::nullopt, error.what()}).problem();
    } else {
        problem = Problem{"Error", {}, std::nullopt, error.what()};
    }
    // Trimmed after every branch, so an engine error's stored message is trimmed too.
    problem.message = trim(problem.message);
    return problem;
}

Problem problem_of(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return problem_of(error);
    } catch (...) {
        // Anything not derived from std::exception gets the generic unknown problem.
        return unknown_problem();
    }
}

}  // namespace quorvane
