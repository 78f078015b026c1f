#include "libreoffice_processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "errors.hpp"

extern char** environ;

namespace quorvane::automation {

namespace fs = std::filesystem;

namespace {

// The engine's one piece of state for LibreOffice, forced by the shutdown path: it must reach
// the process groups and private folders of every conversion in flight.
struct Registry {
    std::mutex lock;
    std::set<pid_t> groups;
    std::set<std::string> folders;
    bool ended = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

void remove_folder(const std::string& path) noexcept {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The child starts with an empty signal mask and default handlers, in a new process group whose
// id is its own process id.
void prepare(SpawnSetup& setup, const std::string& error_log) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, error_log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
        sigaddset(&defaults, signal_number);
    }
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

pid_t spawn_registered(const std::vector<std::string>& arguments, const std::string& error_log) {
    SpawnSetup setup;
    prepare(setup, error_log);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // Started under the lock so that a shutdown either sees the new group or refuses the start.
    std::lock_guard guard(registry().lock);
    if (registry().ended) {
        throw AutomationError("Cannot start LibreOffice: the program is closing");
    }
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) {
        throw AutomationError("Cannot start LibreOffice (" + arguments[0] +
                              "): " + std::strerror(error));
    }
    registry().groups.insert(pid);
    return pid;
}

// Waits until the group's leader has exited or the time runs out. The leader is left unreaped
// (WNOWAIT), so its process id, which is the group's id, cannot be reused while the group is
// ended.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds time_limit) {
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    for (;;) {
        siginfo_t info{};
        const int result =
            waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == pid) {
            return true;
        }
        if (result != 0 && errno != EINTR) {
            return true;  // nothing to wait for: the group is ended and reaped below
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void end_group(pid_t pid) noexcept {
    {
        std::lock_guard guard(registry().lock);
        kill(-pid, SIGKILL);
        registry().groups.erase(pid);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

std::string find_program(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + "/" + program;
        std::error_code ignored;
        if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate, ignored)) {
            return candidate;
        }
    }
    return {};
}

RunResult run_process_group(const std::vector<std::string>& arguments, const std::string& error_log,
                            std::chrono::milliseconds time_limit) {
    const pid_t pid = spawn_registered(arguments, error_log);
    RunResult result;
    result.timed_out = !wait_for_exit(pid, time_limit);
    // LibreOffice's helpers may outlive the program that started them; none may stay behind.
    end_group(pid);
    result.errors = read_text(error_log);
    return result;
}

PrivateFolder::PrivateFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::string pattern = (error ? fs::path("/tmp") : base) / "quorvane-office-XXXXXX";
    std::lock_guard guard(registry().lock);
    if (registry().ended) {
        throw AutomationError("Cannot start LibreOffice: the program is closing");
    }
    if (mkdtemp(pattern.data()) == nullptr) {
        throw AutomationError("Cannot create a private folder for LibreOffice in " +
                              pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno));
    }
    path_ = pattern;
    registry().folders.insert(path_);
}

PrivateFolder::~PrivateFolder() {
    std::lock_guard guard(registry().lock);
    if (registry().folders.erase(path_) > 0) {
        remove_folder(path_);
    }
}

void end_libreoffice_instances() noexcept {
    std::lock_guard guard(registry().lock);
    registry().ended = true;
    for (const pid_t group : registry().groups) {
        kill(-group, SIGKILL);
    }
    for (const std::string& folder : registry().folders) {
        remove_folder(folder);
    }
    registry().folders.clear();
}

}  // namespace quorvane::automation
