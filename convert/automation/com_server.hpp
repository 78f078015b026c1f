#pragma once
// The automation interface over COM on Windows: late binding through IDispatch, as scripting
// clients drive Word and Excel. COM is initialised on the thread that starts an instance and
// released when the last object of that instance is gone, so all of them must be used and
// released on that thread (the converter's worker thread).
//
// A hidden Word or Excel that waits on a prompt never answers, and a COM call has no time limit
// of its own. So the process of each Word and Excel instance is found as it starts (Excel's
// Application.Hwnd; for Word, which has none, a unique Application.Caption and its hidden
// top-level window of class OpusApp), and a watchdog ends that process when one call takes
// longer than the time limit; the blocked call then fails with that cause. The processes of the
// instances alive are kept in one registry, so that a front end that must end the program
// during a run can end them all.

#include <chrono>

#include "automation.hpp"

namespace quorvane::automation {

class ComServer : public Server {
  public:
    // The same limit as the LibreOffice stand-in's: generous for a large document.
    static constexpr std::chrono::milliseconds DEFAULT_TIME_LIMIT = std::chrono::minutes(10);

    struct Options {
        // The longest one call to a Word or Excel instance may take before its process is ended.
        std::chrono::milliseconds time_limit = DEFAULT_TIME_LIMIT;
    };

    ComServer() = default;
    explicit ComServer(Options options) : options_(options) {}

    // A new object from the server's class factory (CoCreateInstance), never one that is
    // already running (which only GetActiveObject would find). For "Word.Application" and
    // "Excel.Application" its process is found and watched; an instance whose process cannot be
    // found is told to quit and AutomationError is thrown. Other servers (in-process ones among
    // them) are not watched.
    std::shared_ptr<Object> start(const std::string& prog_id) override;

  private:
    Options options_;
};

// Ends the process of every Word and Excel instance alive and refuses to start any more servers;
// calls in flight fail. Safe to call from any thread, more than once.
void end_com_instances() noexcept;

}  // namespace quorvane::automation
