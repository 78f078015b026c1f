/*
 * Runs LibreOffice behind a helper process in a folder of its own and talks to the helper one line
 * at a time over a socket pair. The constructor writes the profile (the macro-disabling settings,
 * or the files of a copied profile), starts the helper's process group and waits for an optional
 * "begin" line, whose tab-separated paths are removed with the folder, then for "ready". request
 * sends one line and reads one answer: "ok" and "error" leave the process usable, and anything
 * else, or silence past the limit, breaks it and ends it. profile() reads the profile files back
 * as the copy later processes start on.
 */
#include "libreoffice_process.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/duration_text.hpp"
#include "core/errors.hpp"

namespace quorvane::automation {

// The helper script, embedded by the build from libreoffice_helper.py.
extern const char* const LIBREOFFICE_HELPER_SCRIPT;

namespace {

// The settings a fresh profile starts with. MacroSecurityLevel 3 runs macros from trusted
// locations only, and there are none; DisableMacrosExecution turns macro execution off
// altogether.
constexpr const char* PRIVATE_PROFILE_SETTINGS =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
</oor:items>
)";

namespace fs = std::filesystem;

// Debian's own interpreter, the one python3-uno is built for (another python3 on PATH, such as
// a virtual environment's, has no UNO bridge).
constexpr const char* PYTHON = "/usr/bin/python3";
// How long the helper gets to end LibreOffice and remove its folder before it is killed.
constexpr std::chrono::seconds HELPER_END_LIMIT{2};

// Creates the missing parent folders first. The stream is checked after close, so a write that
// fails only when flushed also throws.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    if (!out) {
        throw AutomationError("Cannot start LibreOffice: cannot write " + path.string());
    }
}

// A LibreOffice lock file, which a copy of a running profile must not take along.
bool is_lock_file(const fs::path& path) {
    const std::string name = path.filename().string();
    return name == ".lock" || name.starts_with(".~lock.");
}

// Each tab ends a field and empty fields are kept: "begin\t/a\t/b" gives {"begin", "/a", "/b"},
// and a line with no tab gives itself alone. At the last field `tab` is npos, so the length passed
// to substr takes the rest of the line.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

}  // namespace

LibreOfficeProcess::LibreOfficeProcess(const HelperCommand& helper, const Profile& profile,
                                       std::chrono::milliseconds time_limit) {
    const fs::path folder(folder_.path());
    try {
        // An empty profile marks a first start, which gets only the macro settings; a copied
        // profile already contains them.
        if (profile.empty()) {
            write_file(folder / "profile/user/registrymodifications.xcu", PRIVATE_PROFILE_SETTINGS);
        }
        for (const ProfileFile& file : profile) {
            write_file(folder / "profile" / file.path, file.content);
        }
        fs::create_directories(folder / "work");
    } catch (const fs::filesystem_error& error) {
        throw AutomationError(std::string("Cannot start LibreOffice: ") + error.what());
    }
    std::vector<std::string> arguments = helper.command;
    // With no command given, the embedded script runs under the system interpreter; -I isolates it
    // from the user's environment and site packages, and -B writes no bytecode files into the
    // folder.
    if (arguments.empty()) {
        if (access(PYTHON, X_OK) != 0) {
            throw AutomationError(std::string("Cannot start LibreOffice: ") + PYTHON +
                                  " is missing (install the Debian package python3-uno)");
        }
        write_file(folder / "helper.py", LIBREOFFICE_HELPER_SCRIPT);
        arguments = {PYTHON, "-I", "-B", (folder / "helper.py").string()};
    }
    // The helper always gets the soffice command and the folder as its last two arguments.
    arguments.push_back(helper.soffice);
    arguments.push_back(folder_.path());

    int ends[2];
    // SOCK_CLOEXEC keeps both ends out of every other program this one starts; only the end handed
    // to the group reaches the helper.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw AutomationError(std::string("Cannot start LibreOffice: ") + std::strerror(errno));
    }
    socket_ = ends[0];
    try {
        group_.emplace(arguments, (folder / "helper.log").string(), ends[1]);
    } catch (...) {
        // Both ends are closed when the group cannot be started, since the constructor throws and
        // no destructor will run.
        close(ends[1]);
        close_channel();
        throw;
    }
    // The parent's copy of the helper's end must go, or recv would never see end of file when the
    // helper exits.
    close(ends[1]);

    // The sockets LibreOffice will make outside the folder come first, so that they are
    // removed even when it has to be killed while it starts.
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    bool timed_out = false;
    // "begin" and "ready" share one deadline, so the whole start is bounded by `time_limit`.
    std::optional<std::string> line = read_line(deadline, timed_out);
    if (line && line->starts_with("begin")) {
        const auto fields = split_tabs(*line);
        for (std::size_t i = 1; i < fields.size(); ++i) {
            folder_.also_remove(fields[i]);
        }
        line = read_line(deadline, timed_out);
    }
    if (line && *line == "ready") {
        return;
    }
    std::string reason;
    if (!line) {
        reason = timed_out
                     ? "it did not start within " + duration_text(time_limit) + " and was ended"
                     : "its helper ended";
    } else if (line->starts_with("ended\t")) {
        // Drops the "ended\t" prefix (6 characters) and keeps the helper's own reason.
        reason = line->substr(6);
    } else {
        reason = "its helper said " + *line;
    }
    // Ended here because a constructor that throws gets no destructor call.
    end();
    throw AutomationError("Cannot start LibreOffice: " + reason);
}

LibreOfficeProcess::~LibreOfficeProcess() {
    end();
}

std::optional<std::string> LibreOfficeProcess::read_line(
    std::chrono::steady_clock::time_point deadline, bool& timed_out) {
    timed_out = false;
    for (;;) {
        // A recv may bring part of a line or several lines; whatever follows the first line feed
        // stays in received_ for the next call.
        const std::size_t line_feed = received_.find('\n');
        if (line_feed != std::string::npos) {
            std::string line = received_.substr(0, line_feed);
            received_.erase(0, line_feed + 1);
            return line;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A closed channel ends the read without counting as a timeout.
        if (socket_ < 0) {
            return std::nullopt;
        }
        if (left.count() <= 0) {
            timed_out = true;
            return std::nullopt;
        }
        pollfd ready{socket_, POLLIN, 0};
        // The wait is capped at a minute per poll; the loop recomputes what is left, and an
        // interrupted or empty poll simply polls again.
        const int polled =
            poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (polled < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (polled <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A recv of 0 bytes is end of file; a negative one other than EINTR is an error.
        if (got <= 0) {
            return std::nullopt;  // the helper ended
        }
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

LibreOfficeProcess::Answer LibreOfficeProcess::broken(Status status, std::string message) {
    broken_ = true;
    end();
    return {status, std::move(message)};
}

LibreOfficeProcess::Answer LibreOfficeProcess::request(const std::string& request,
                                                       std::chrono::milliseconds time_limit) {
    // A broken process is never written to again.
    if (broken_) {
        return {Status::ended, "it was ended before"};
    }
    const std::string line = request + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
        // MSG_NOSIGNAL turns a write to a helper that has gone into an EPIPE error instead of a
        // SIGPIPE that would end this program.
        const ssize_t wrote = send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return broken(Status::ended, {});
        }
        sent += static_cast<std::size_t>(wrote);
    }
    bool timed_out = false;
    const std::optional<std::string> answer =
        read_line(std::chrono::steady_clock::now() + time_limit, timed_out);
    if (!answer) {
        if (timed_out) {
            return broken(Status::timed_out, "did not finish within " + duration_text(time_limit));
        }
        return broken(Status::ended, {});
    }
    if (*answer == "ok") {
        return {Status::ok, {}};
    }
    // A document's own failure: the helper still runs, so the process stays usable.
    if (answer->starts_with("error\t")) {
        return {Status::error, answer->substr(6)};
    }
    if (answer->starts_with("ended\t")) {
        return broken(Status::ended, answer->substr(6));
    }
    return broken(Status::ended, "its helper said " + *answer);
}

bool LibreOfficeProcess::usable() {
    // A zero wait only checks whether the group has already exited.
    return !broken_ && group_ && !group_->wait_for_exit(std::chrono::milliseconds(0));
}

Profile LibreOfficeProcess::profile() const {
    Profile files;
    const fs::path root = fs::path(folder_.path()) / "profile";
    std::error_code error;
    // The error_code overloads stop the walk at the first failure instead of throwing; lock files
    // of the running profile are left out.
    for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->is_regular_file(error) || is_lock_file(entry->path())) {
            continue;
        }
        std::ifstream in(entry->path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        if (!in) {
            return {};
        }
        // Paths are relative to the profile folder, matching how the constructor writes `folder /
        // "profile" / file.path`.
        files.push_back({fs::relative(entry->path(), root).string(), content.str()});
    }
    // A profile that could not be read whole is no profile: the next process starts afresh.
    return error ? Profile{} : files;
}

void LibreOfficeProcess::close_channel() noexcept {
    // Setting -1 makes a second call do nothing and makes read_line return at once.
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
}

void LibreOfficeProcess::end() noexcept {
    broken_ = true;
    // Closing the channel first lets the helper see end of file and end LibreOffice itself within
    // HELPER_END_LIMIT, before group_->end() is called.
    close_channel();
    if (group_) {
        group_->wait_for_exit(HELPER_END_LIMIT);
        group_->end();
    }
}

}  // namespace quorvane::automation
