#pragma once
// Running LibreOffice safely: each run is started without a shell, from an argument vector, in a
// process group of its own, so that the helper processes it starts can be ended with it; a run
// that outlives its time limit is ended as a whole. The process groups still running and the
// private folders of the instances alive are kept in one registry, so that a front end that must
// end the program during a run can end and remove them all.

#include <chrono>
#include <string>
#include <vector>

namespace quorvane::automation {

// The full path of an executable: `program` itself when it holds a slash, else the first match
// on PATH. Empty when there is none.
std::string find_program(const std::string& program);

struct RunResult {
    bool timed_out = false;
    // What the program wrote on standard error.
    std::string errors;
};

// Runs `arguments` (the program's full path first) with standard input and output on /dev/null
// and standard error captured in `error_log`, and waits for it, at most `time_limit`. Whatever
// of its process group still runs afterwards is ended. Throws AutomationError when it cannot be
// started or the program is closing.
RunResult run_process_group(const std::vector<std::string>& arguments, const std::string& error_log,
                            std::chrono::milliseconds time_limit);

// A private folder for one LibreOffice instance: created empty and exclusively under the system's
// temporary folder, removed with its content on destruction or by end_libreoffice_instances().
class PrivateFolder {
  public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const noexcept { return path_; }

  private:
    std::string path_;
};

// Ends every LibreOffice process group still running, removes the private folders of the
// instances alive and refuses to start any more. Safe to call from any thread, more than once.
void end_libreoffice_instances() noexcept;

}  // namespace quorvane::automation
