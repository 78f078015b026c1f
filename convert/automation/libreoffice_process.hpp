#pragma once
// One warm LibreOffice, private to this program: a helper process (built in: a Python script on
// LibreOffice's UNO bridge) starts soffice on a profile in a private folder and converts
// documents on request, one line each way over a socket pair on its standard input and output.
// The helper ends LibreOffice and removes the folder when its end of the socket reaches end of
// file, so nothing of it outlives the program, even one that is killed; the program ends the
// whole process group itself when the helper does not answer in time.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "libreoffice_processes.hpp"

namespace quorvane::automation {

// How a warm process is started.
struct HelperCommand {
    // The helper program and its first arguments; LibreOffice's program and the private folder
    // are appended. Empty: the built-in helper.
    std::vector<std::string> command;
    std::string soffice;  // full path

    bool operator==(const HelperCommand&) const = default;
};

// A user profile as files: each path relative to the profile's folder, with its content.
struct ProfileFile {
    std::string path;
    std::string content;
};
using Profile = std::vector<ProfileFile>;

class LibreOfficeProcess {
  public:
    enum class Status { ok, error, ended, timed_out };
    struct Answer {
        Status status;
        std::string message;  // of an error, or why LibreOffice ended
    };

    // Makes a private folder with `profile` (a fresh profile when it is empty) and starts the
    // helper; returns once LibreOffice takes requests. Throws AutomationError "Cannot start
    // LibreOffice: ..." when it fails or does not get there within `time_limit` (it is ended).
    LibreOfficeProcess(const HelperCommand& helper, const Profile& profile,
                       std::chrono::milliseconds time_limit);
    // Ends it: see end().
    ~LibreOfficeProcess();
    LibreOfficeProcess(const LibreOfficeProcess&) = delete;
    LibreOfficeProcess& operator=(const LibreOfficeProcess&) = delete;

    // Sends `request` (one line, without its line feed) and waits for the answer at most
    // `time_limit`. After `ended` or `timed_out` the process is broken and ends.
    Answer request(const std::string& request, std::chrono::milliseconds time_limit);
    // Neither broken nor exited.
    bool usable();
    // The private folder, whose "work" folder takes the copies of the documents.
    const std::string& folder() const noexcept { return folder_.path(); }
    // Its profile as it is now, without the lock files of the running LibreOffice.
    Profile profile() const;

    // Closes the program's end of the socket, on which the helper ends LibreOffice, removes
    // the folder and exits. Lets several processes end at once before end() waits for each.
    void close_channel() noexcept;
    // Closes the channel, waits a moment for the helper to exit, then kills whatever of its
    // process group remains and removes the folder.
    void end() noexcept;

  private:
    // The next line from the helper; none when it ended or `deadline` passed (`timed_out`).
    std::optional<std::string> read_line(std::chrono::steady_clock::time_point deadline,
                                         bool& timed_out);
    Answer broken(Status status, std::string message);

    PrivateFolder folder_;
    int socket_ = -1;
    std::optional<ProcessGroup> group_;
    std::string received_;
    bool broken_ = false;
};

}  // namespace quorvane::automation
