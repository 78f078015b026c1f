#include "libreoffice_processes.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "core/errors.hpp"

extern char** environ;

namespace quorvane::automation {

namespace fs = std::filesystem;

namespace {

struct Registry;
Registry& registry();

// The engine's one piece of state for LibreOffice's processes, forced by the shutdown path: it
// must reach the process groups and private folders of every LibreOffice alive.
struct Registry {
    Registry() {
        // A fork() child must neither end its parent's processes nor remove its folders.
        pthread_atfork([] { registry().lock.lock(); }, [] { registry().lock.unlock(); },
                       [] {
                           registry().groups.clear();
                           registry().paths.clear();
                           registry().lock.unlock();
                       });
    }

    std::mutex lock;
    std::set<pid_t> groups;
    std::set<std::string> paths;  // private folders and what LibreOffice made for them elsewhere
    bool ended = false;
};

// Never destroyed: the warm processes are ended from a static destructor at program end.
Registry& registry() {
    static Registry& instance = *new Registry;
    return instance;
}

void remove_path(const std::string& path) noexcept {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Whether a process of `group` other than a zombie still runs.
bool group_has_members(pid_t group) {
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry->path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // After the name, which may hold anything but ends with the last ')': state, parent,
        // group.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        long process_group = 0;
        if (fields >> state >> parent >> process_group && process_group == group && state != 'Z' &&
            state != 'X') {
            return true;
        }
    }
    return false;
}

// Waits until nothing of `group` runs any more, at most until `deadline`: a killed process may
// still be writing into its folder for a moment.
void wait_until_gone(pid_t group, std::chrono::steady_clock::time_point deadline) {
    while (group_has_members(group) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

constexpr std::chrono::seconds KILLED_GROUP_LIMIT{2};

constexpr std::string_view PRIVATE_FOLDER_PREFIX = "quorvane-office-";

fs::path temporary_folder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : base;
}

// Whether process `pid` was started for `folder`: its command line names the folder. A process
// id reused by another program since does not count.
bool runs_for(const std::string& pid, const fs::path& folder) {
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    const std::string command((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    return command.find(folder.string()) != std::string::npos;
}

// Whether any process was started for `folder`: a helper that wrote no helper.pid (one of an
// earlier version of this program) or LibreOffice itself.
bool any_runs_for(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
            runs_for(name, folder)) {
            return true;
        }
    }
    return false;
}

// The sockets a helper listed: LibreOffice's own in the temporary folders, and nothing else.
bool is_libreoffice_socket(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return (parent == "/tmp" || parent == "/var/tmp") &&
           path.filename().string().starts_with("OSL_PIPE_" + std::to_string(getuid()) + "_");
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
void prepare(SpawnSetup& setup, const std::string& error_log, int stdio) {
    if (stdio < 0) {
        posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&setup.actions, stdio, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, stdio, 1);
    }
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

ProcessGroup::ProcessGroup(const std::vector<std::string>& arguments, const std::string& error_log,
                           int stdio) {
    SpawnSetup setup;
    prepare(setup, error_log, stdio);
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
    const int error =
        posix_spawn(&pid_, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) {
        throw AutomationError("Cannot start LibreOffice (" + arguments[0] +
                              "): " + std::strerror(error));
    }
    registry().groups.insert(pid_);
}

ProcessGroup::~ProcessGroup() {
    end();
}

bool ProcessGroup::wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        const int result =
            waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == pid_) {
            return true;
        }
        if (result != 0 && errno != EINTR) {
            return true;  // nothing to wait for: the group is ended and reaped below
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ProcessGroup::end() noexcept {
    if (ended_) {
        return;
    }
    ended_ = true;
    {
        std::lock_guard guard(registry().lock);
        if (registry().groups.erase(pid_) == 0) {
            return;  // inherited through fork(): its parent ends it
        }
        kill(-pid_, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    wait_until_gone(pid_, std::chrono::steady_clock::now() + KILLED_GROUP_LIMIT);
}

PrivateFolder::PrivateFolder() {
    std::string pattern = temporary_folder() / (std::string(PRIVATE_FOLDER_PREFIX) + "XXXXXX");
    std::lock_guard guard(registry().lock);
    if (registry().ended) {
        throw AutomationError("Cannot start LibreOffice: the program is closing");
    }
    if (mkdtemp(pattern.data()) == nullptr) {
        throw AutomationError("Cannot create a private folder for LibreOffice in " +
                              pattern.substr(0, pattern.rfind('/')) + ": " + std::strerror(errno));
    }
    path_ = pattern;
    registry().paths.insert(path_);
}

PrivateFolder::~PrivateFolder() {
    std::lock_guard guard(registry().lock);
    const auto remove_if_registered = [](const std::string& path) {
        if (registry().paths.erase(path) > 0) {
            remove_path(path);
        }
    };
    for (const std::string& path : extra_) {
        remove_if_registered(path);
    }
    remove_if_registered(path_);
}

void PrivateFolder::also_remove(const std::string& path) {
    std::lock_guard guard(registry().lock);
    extra_.push_back(path);
    registry().paths.insert(path);
}

void sweep_abandoned_folders(std::chrono::seconds unstarted_age) noexcept {
    try {
        std::error_code error;
        for (fs::directory_iterator entry(temporary_folder(), error), end; !error && entry != end;
             entry.increment(error)) {
            const fs::path folder = entry->path();
            struct stat status {};
            if (!folder.filename().string().starts_with(PRIVATE_FOLDER_PREFIX) ||
                lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                status.st_uid != getuid()) {
                continue;
            }
            {
                // A folder of this process, whose helper may be starting right now.
                std::lock_guard guard(registry().lock);
                if (registry().paths.contains(folder.string())) {
                    continue;
                }
            }
            std::ifstream owner(folder / "helper.pid");
            long pid = 0;
            std::vector<fs::path> sockets;
            if (owner >> pid) {
                if (pid <= 0 || runs_for(std::to_string(pid), folder)) {
                    continue;
                }
                for (std::string line; std::getline(owner, line);) {
                    if (!line.empty() && is_libreoffice_socket(line)) {
                        sockets.emplace_back(line);
                    }
                }
            } else {
                const auto age = std::chrono::system_clock::now() -
                                 std::chrono::system_clock::from_time_t(status.st_mtime);
                if (age < unstarted_age || any_runs_for(folder)) {
                    continue;
                }
            }
            for (const fs::path& socket : sockets) {
                std::error_code ignored;
                fs::remove(socket, ignored);
            }
            remove_path(folder.string());
        }
    } catch (...) {
        // A sweep is a courtesy: whatever stops it leaves the rest for the next run.
    }
}

void end_libreoffice_instances() noexcept {
    std::lock_guard guard(registry().lock);
    registry().ended = true;
    for (const pid_t group : registry().groups) {
        kill(-group, SIGKILL);
    }
    const auto deadline = std::chrono::steady_clock::now() + KILLED_GROUP_LIMIT;
    for (const pid_t group : registry().groups) {
        wait_until_gone(group, deadline);
    }
    for (const std::string& path : registry().paths) {
        remove_path(path);
    }
    registry().paths.clear();
}

}  // namespace quorvane::automation
