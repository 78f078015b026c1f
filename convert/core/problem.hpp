#pragma once
// What went wrong, as a value: the engine's errors carry one, warnings are one, and a file's
// report holds them. Only the front ends (the window, the command line, the JSON report) turn a
// problem into text, as "<kind>: <message>".

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

struct Problem {
    std::string kind;                 // "FileError", "WriteError", ..., "MemoryError", "Error"
    std::string path;                 // the file it is about; empty when it is about none
    std::optional<std::size_t> page;  // 1-based, when it is about one page of `path`
    std::string message;              // a sentence that names the file, as the user reads it
};

// "Cannot write <path>: <reason>" about `path`, of no kind yet: an error kind's constructor
// gives it one, as in `throw WriteError(cannot_write(output, "the disk is full"))`.
Problem cannot_write(const std::string& path, std::string_view reason);
// "Cannot open <path>: <reason>", likewise.
Problem cannot_open(const std::string& path, std::string_view reason);
// "Cannot read <path>: <reason>", likewise.
Problem cannot_read(const std::string& path, std::string_view reason);

// The system's words for an errno value, such as "No space left on device".
std::string system_reason(int error_number);

// "<kind>: <message>", or the kind alone for an empty message.
std::string summary_of(const Problem& problem);

// The problem of any exception: an engine error's own, "MemoryError" for std::bad_alloc,
// "FileError" (with its path) for a file-system error, "Error" for anything else. The message
// is trimmed of white space.
Problem problem_of(const std::exception& error);
Problem problem_of(const std::exception_ptr& failure);
// The problem of an exception of no known type.
Problem unknown_problem();

// Receives a problem that did not cost the output, such as a helper application that could not
// be ended after the output was committed.
using WarningSink = std::function<void(const Problem& problem)>;

}  // namespace quorvane
