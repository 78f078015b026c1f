#pragma once
// The error kinds of the engine. Every error that leaves the engine is one of these (or a
// standard exception such as std::bad_alloc); a front end shows the kind name and the message.

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // A stable, short name for the kind of failure, shown to the user before the message.
    virtual std::string_view kind() const noexcept = 0;
};

// The program's own refusals (unsupported inputs, impossible outputs).
class ConversionError : public Error {
  public:
    using Error::Error;
    std::string_view kind() const noexcept override { return "ConversionError"; }
};

// Reading or writing files and folders failed.
class FileError : public Error {
  public:
    using Error::Error;
    std::string_view kind() const noexcept override { return "FileError"; }
};

// An image could not be decoded.
class ImageError : public Error {
  public:
    using Error::Error;
    std::string_view kind() const noexcept override { return "ImageError"; }
};

// A PDF could not be opened, read or rendered.
class PdfError : public Error {
  public:
    using Error::Error;
    std::string_view kind() const noexcept override { return "PdfError"; }
};

// Writing an output document (PDF, DOCX, XLSX) failed.
class WriteError : public Error {
  public:
    using Error::Error;
    std::string_view kind() const noexcept override { return "WriteError"; }
};

// Driving an Office application (or its stand-in) failed.
class AutomationError : public Error {
  public:
    using Error::Error;
    std::string_view kind() const noexcept override { return "AutomationError"; }
};

// "<kind>: <message>", or the kind alone for an empty message, trimmed of white space.
// Works on any exception: engine errors, std::bad_alloc, file-system errors, anything else.
std::string failure_summary(const std::exception& error);
// The same for an exception that is not derived from std::exception.
std::string unknown_failure_summary();

}  // namespace quorvane
