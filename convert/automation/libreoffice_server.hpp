#pragma once
// LibreOffice in headless mode standing in for Word and Excel behind the automation interface,
// so that the Office converter runs unchanged where there is no COM. It serves
// "Word.Application" and "Excel.Application" with the members that converter uses: Visible,
// AutomationSecurity, DisplayAlerts, Documents / Workbooks with Open, ExportAsFixedFormat,
// Close and Quit.
//
// An instance is a warm LibreOffice private to this program (libreoffice_pool.hpp), checked out
// for the instance's exclusive use by start() and given back by Quit; it never touches the
// user's profile or a LibreOffice that is already running. Open checks the input, which tells
// the import filter, takes a copy of it into the process's work folder, so that nothing of
// LibreOffice's (lock files, a save) can reach the input, and loads the copy hidden, read-only,
// with macros never run and links never updated. ExportAsFixedFormat stores it as PDF with the
// application's export filter and judges success by the exported file. Every request has the
// time limit; a LibreOffice that exceeds it, crashes or fails to close a document is ended and
// the next instance gets a new one.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "automation.hpp"

namespace quorvane::automation {

class LibreOfficeServer : public Server {
  public:
    // Generous enough for a large document; a run that takes longer is ended with its helpers.
    static constexpr std::chrono::milliseconds DEFAULT_TIME_LIMIT = std::chrono::minutes(10);

    // A warm LibreOffice left unused this long is ended.
    static constexpr std::chrono::milliseconds DEFAULT_IDLE_LIMIT = std::chrono::minutes(1);

    struct Options {
        // The program to run, looked up on PATH unless it holds a slash.
        std::string program = "soffice";
        // For each request to LibreOffice, and for it to start.
        std::chrono::milliseconds time_limit = DEFAULT_TIME_LIMIT;
        std::chrono::milliseconds idle_limit = DEFAULT_IDLE_LIMIT;
        // The program that drives LibreOffice and its first arguments (libreoffice_process.hpp);
        // empty for the built-in one.
        std::vector<std::string> helper;
        // The processors left idle, which a further warm process needs (libreoffice_pool.hpp);
        // empty for the system's own measure.
        std::function<double()> idle_processors{};
    };

    LibreOfficeServer() = default;
    explicit LibreOfficeServer(Options options) : options_(std::move(options)) {}

    // Throws AutomationError for a programmatic identifier other than the two it serves, and
    // "LibreOffice is not installed" when the program cannot be found.
    std::shared_ptr<Object> start(const std::string& prog_id) override;

  private:
    Options options_;
};

}  // namespace quorvane::automation
