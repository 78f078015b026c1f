#pragma once
// The error kinds of the engine. Every error that leaves the engine is one of these (or a
// standard exception such as std::bad_alloc); each carries its Problem, which a front end shows
// as the kind name and the message.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "problem.hpp"

namespace quorvane {

class Error : public std::runtime_error {
  public:
    explicit Error(Problem problem)
        : std::runtime_error(problem.message), problem_(std::move(problem)) {}
    // A stable, short name for the kind of failure, shown to the user before the message.
    std::string_view kind() const noexcept { return problem_.kind; }
    const Problem& problem() const noexcept { return problem_; }
    // An error of the same kind, about the same file, with another message.
    virtual std::exception_ptr with_message(std::string message) const = 0;

  private:
    Problem problem_;
};

// The kind's name is its class's `name`.
template <class Kind>
class ErrorOfKind : public Error {
  public:
    explicit ErrorOfKind(std::string message)
        : Error(Problem{std::string(Kind::name), {}, {}, std::move(message)}) {}
    explicit ErrorOfKind(Problem problem) : Error(of_this_kind(std::move(problem))) {}
    std::exception_ptr with_message(std::string message) const override {
        Problem changed = problem();
        changed.message = std::move(message);
        return std::make_exception_ptr(Kind(std::move(changed)));
    }

  private:
    static Problem of_this_kind(Problem problem) {
        problem.kind = Kind::name;
        return problem;
    }
};

// The program's own refusals (unsupported inputs, impossible outputs).
class ConversionError : public ErrorOfKind<ConversionError> {
  public:
    static constexpr std::string_view name = "ConversionError";
    using ErrorOfKind::ErrorOfKind;
};

// Reading or writing files and folders failed.
class FileError : public ErrorOfKind<FileError> {
  public:
    static constexpr std::string_view name = "FileError";
    using ErrorOfKind::ErrorOfKind;
};

// An image could not be decoded.
class ImageError : public ErrorOfKind<ImageError> {
  public:
    static constexpr std::string_view name = "ImageError";
    using ErrorOfKind::ErrorOfKind;
};

// A PDF could not be opened, read or rendered.
class PdfError : public ErrorOfKind<PdfError> {
  public:
    static constexpr std::string_view name = "PdfError";
    using ErrorOfKind::ErrorOfKind;
};

// Writing an output document (PDF, DOCX, XLSX) failed.
class WriteError : public ErrorOfKind<WriteError> {
  public:
    static constexpr std::string_view name = "WriteError";
    using ErrorOfKind::ErrorOfKind;
};

// Driving an Office application (or its stand-in) failed.
class AutomationError : public ErrorOfKind<AutomationError> {
  public:
    static constexpr std::string_view name = "AutomationError";
    using ErrorOfKind::ErrorOfKind;
};

// Text recognition could not start (its language data is missing or unreadable) or failed.
class OcrError : public ErrorOfKind<OcrError> {
  public:
    static constexpr std::string_view name = "OcrError";
    using ErrorOfKind::ErrorOfKind;
};

// The conversion ran out of memory; std::bad_alloc is reported as this kind.
class MemoryError : public ErrorOfKind<MemoryError> {
  public:
    static constexpr std::string_view name = "MemoryError";
    using ErrorOfKind::ErrorOfKind;
};

// summary_of(problem_of(error)), for the front ends.
std::string failure_summary(const std::exception& error);
std::string failure_summary(const std::exception_ptr& failure);
// The same for an exception that is not derived from std::exception.
std::string unknown_failure_summary();

// The failure with "(<note>)" added to its message when it is an engine error; any other
// exception is returned unchanged.
std::exception_ptr with_note(const std::exception_ptr& failure, const std::string& note);

}  // namespace quorvane
