#pragma once
// LibreOffice in headless mode standing in for Word and Excel behind the automation interface,
// so that the Office converter runs unchanged where there is no COM. It serves
// "Word.Application" and "Excel.Application" with the members that converter uses: Visible,
// AutomationSecurity, DisplayAlerts, Documents / Workbooks with Open, ExportAsFixedFormat,
// Close and Quit.
//
// An instance owns a private folder with a fresh user profile (macro execution disabled) and a
// work folder; it never touches the user's profile or a LibreOffice that is already running.
// Open checks the input and takes a copy of it into the work folder, so that nothing of
// LibreOffice's (lock files, a save) can reach the input. ExportAsFixedFormat runs one
// `soffice --headless --convert-to pdf` on that copy with the export filter of the application,
// and judges success by the exported file alone: soffice exits 0 when it fails. Quit ends any
// process still running and removes the private folder.

#include <chrono>
#include <string>

#include "automation.hpp"

namespace quorvane::automation {

class LibreOfficeServer : public Server {
  public:
    // Generous enough for a large document; a run that takes longer is ended with its helpers.
    static constexpr std::chrono::milliseconds DEFAULT_TIME_LIMIT = std::chrono::minutes(10);

    struct Options {
        // The program to run, looked up on PATH unless it holds a slash.
        std::string program = "soffice";
        std::chrono::milliseconds time_limit = DEFAULT_TIME_LIMIT;
    };

    LibreOfficeServer() = default;
    explicit LibreOfficeServer(Options options) : options_(std::move(options)) {}

    // Throws AutomationError for a programmatic identifier other than the two it serves, and
    // "LibreOffice is not installed" when the program cannot be found.
    std::shared_ptr<Object> start(const std::string& prog_id) override;

  private:
    Options options_;
};

// The user profile settings each instance starts with: document macros never run.
extern const char* const PRIVATE_PROFILE_SETTINGS;

}  // namespace quorvane::automation
