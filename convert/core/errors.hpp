#pragma once
// The error kinds of the engine. Every error that leaves the engine is one of these (or a
// standard exception such as std::bad_alloc); a front end shows the kind name and the message.

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // A stable, short name for the kind of failure, shown to the user before the message.
    virtual std::string_view kind() const noexcept = 0;
    // An error of the same kind with another message.
    virtual std::exception_ptr with_message(std::string message) const = 0;
};

template <class Kind>
class ErrorOfKind : public Error {
  public:
    using Error::Error;
    std::exception_ptr with_message(std::string message) const override {
        return std::make_exception_ptr(Kind(std::move(message)));
    }
};

// The program's own refusals (unsupported inputs, impossible outputs).
class ConversionError : public ErrorOfKind<ConversionError> {
  public:
    using ErrorOfKind::ErrorOfKind;
    std::string_view kind() const noexcept override { return "ConversionError"; }
};

// Reading or writing files and folders failed.
class FileError : public ErrorOfKind<FileError> {
  public:
    using ErrorOfKind::ErrorOfKind;
    std::string_view kind() const noexcept override { return "FileError"; }
};

// An image could not be decoded.
class ImageError : public ErrorOfKind<ImageError> {
  public:
    using ErrorOfKind::ErrorOfKind;
    std::string_view kind() const noexcept override { return "ImageError"; }
};

// A PDF could not be opened, read or rendered.
class PdfError : public ErrorOfKind<PdfError> {
  public:
    using ErrorOfKind::ErrorOfKind;
    std::string_view kind() const noexcept override { return "PdfError"; }
};

// Writing an output document (PDF, DOCX, XLSX) failed.
class WriteError : public ErrorOfKind<WriteError> {
  public:
    using ErrorOfKind::ErrorOfKind;
    std::string_view kind() const noexcept override { return "WriteError"; }
};

// Driving an Office application (or its stand-in) failed.
class AutomationError : public ErrorOfKind<AutomationError> {
  public:
    using ErrorOfKind::ErrorOfKind;
    std::string_view kind() const noexcept override { return "AutomationError"; }
};

// Text recognition could not start (its language data is missing or unreadable) or failed.
class OcrError : public ErrorOfKind<OcrError> {
  public:
    using ErrorOfKind::ErrorOfKind;
    std::string_view kind() const noexcept override { return "OcrError"; }
};

// Receives a failure summary ("<kind>: <message>") that did not cost the output, such as a
// helper application that could not be ended after the output was committed.
using WarningSink = std::function<void(const std::string& summary)>;

// "<kind>: <message>", or the kind alone for an empty message, trimmed of white space.
// Works on any exception: engine errors, std::bad_alloc, file-system errors, anything else.
std::string failure_summary(const std::exception& error);
// The same for an exception that is not derived from std::exception.
std::string unknown_failure_summary();

// A failure split into the two parts of its summary.
struct FailureText {
    std::string kind;
    std::string message;
};
FailureText describe_failure(const std::exception_ptr& failure);
// The parts of a summary "<kind>: <message>" (a summary without a message is its kind).
FailureText split_summary(const std::string& summary);
// failure_summary of a captured exception of any type.
std::string failure_summary(const std::exception_ptr& failure);

// The failure with "(<note>)" added to its message when it is an engine error; any other
// exception is returned unchanged.
std::exception_ptr with_note(const std::exception_ptr& failure, const std::string& note);

}  // namespace quorvane
