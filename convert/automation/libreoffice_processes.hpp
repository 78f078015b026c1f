#pragma once
// Running LibreOffice safely: each program is started without a shell, from an argument vector,
// in a process group of its own, so that the helper processes it starts can be ended with it.
// The process groups still running and the private folders alive are kept in one registry, so
// that a front end that must end the program during a run can end and remove them all. A child
// made by fork() starts with an empty registry: what it inherited is its parent's to end.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorvane::automation {

// The full path of an executable: `program` itself when it holds a slash, else the first match
// on PATH. Empty when there is none.
std::string find_program(const std::string& program);

// A program running in a process group of its own, registered for the shutdown path. Ending it
// (on destruction at the latest) kills the whole group and waits until none of it runs.
class ProcessGroup {
  public:
    // Starts `arguments` (the program's full path first) with standard error appended to
    // `error_log`. Standard input and output are `stdio` (a socket the caller keeps the other
    // end of) or /dev/null when it is -1. Throws AutomationError when it cannot be started or the
    // program is closing.
    ProcessGroup(const std::vector<std::string>& arguments, const std::string& error_log,
                 int stdio = -1);
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    pid_t id() const noexcept { return pid_; }
    // Whether the group's leader has exited, waiting for it at most `limit`. The leader is left
    // unreaped, so the group's id cannot be reused before end().
    bool wait_for_exit(std::chrono::milliseconds limit);
    void end() noexcept;

  private:
    pid_t pid_ = 0;
    bool ended_ = false;
};

// A private folder for one LibreOffice: created empty and exclusively under the system's
// temporary folder, removed with its content on destruction or by end_libreoffice_instances(),
// together with the paths outside it that LibreOffice creates for it (also_remove).
class PrivateFolder {
  public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const noexcept { return path_; }
    void also_remove(const std::string& path);

  private:
    std::string path_;
    std::vector<std::string> extra_;
};

// Removes the private folders in the system's temporary folder that a helper of this user left
// when it could not end cleanly (it was killed): those whose helper (helper.pid) is gone, with
// the sockets it listed, and those without helper.pid, older than `unstarted_age`, for which no
// process runs. Folders of helpers still running, of this program or another, stay.
void sweep_abandoned_folders(std::chrono::seconds unstarted_age = std::chrono::minutes(1)) noexcept;

// Ends every LibreOffice process group still running, removes the private folders alive and
// refuses to start any more. Safe to call from any thread, more than once.
void end_libreoffice_instances() noexcept;

}  // namespace quorvane::automation
