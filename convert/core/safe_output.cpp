#include "safe_output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <system_error>

#include "errors.hpp"
#include "paths.hpp"
#include "text.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// The temporaries in flight. This is the one piece of process-wide state of the engine: a front
// end that must end the program during a run has to reach every temporary of every run.
// It also remembers the folders already cleaned of stale temporaries since the walk last began a
// run, so that a run lists each destination once, not once per output.
struct Registry {
    std::mutex lock;
    std::set<std::string> temporaries;
    std::set<std::string> swept_folders;
    bool shutting_down = false;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

long current_pid() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

bool process_runs(long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// Eight hex digits of an FNV-1a hash of the host name: short and of fixed length whatever the
// name (host names may run to 64 bytes and hold dots), so the temporary's name keeps its length
// limit. Process ids are only meaningful on their own host.
}  // namespace

std::string SafeOutput::host_tag() {
    static const std::string tag = [] {
        char name[256] = {};
#ifdef _WIN32
        DWORD size = sizeof name;
        if (!GetComputerNameA(name, &size)) {
            name[0] = '\0';
        }
#else
        if (gethostname(name, sizeof name - 1) != 0) {
            name[0] = '\0';
        }
#endif
        std::uint32_t hash = 2166136261u;
        for (const char* c = name; *c != '\0'; ++c) {
            hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
        }
        std::string hex(8, '0');
        for (int i = 7; i >= 0; --i, hash >>= 4) {
            hex[static_cast<std::size_t>(i)] = hex_digit(hash, true);
        }
        return hex;
    }();
    return tag;
}

namespace {

std::string random_hex16() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string hex(16, '0');
    for (char& c : hex) {
        c = hex_digit(digit(device), true);
    }
    return hex;
}

// ".<name>.<host>-<pid>-<random>.qvtmp", and the older form without the host part, written by
// versions that ran on one machine only.
const std::regex& temporary_pattern() {
    static const std::regex pattern(
        R"(^\..+\.(?:([0-9a-f]{8})-)?([0-9]+)-[0-9a-f]{16}\.qvtmp(\.[A-Za-z0-9]+)?$)");
    return pattern;
}

// Creates the file exclusively so that an existing file is never opened. Returns false when a
// file of that name exists; throws for any other failure.
bool create_exclusive(const std::string& path, const std::string& output) {
#ifdef _WIN32
    const int fd =
        _wopen(native_path(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, 0666);
#else
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
#endif
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw FileError(cannot_write(output, system_reason(errno)));
    }
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    return true;
}

void flush_to_disk(const std::string& path, const std::string& output) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw FileError(cannot_write(output, std::string("the file being written disappeared (") +
                                                 system_reason(errno) + ")"));
    }
    const int result = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    if (result != 0) {
        throw FileError(cannot_write(output, system_reason(saved)));
    }
#else
    (void)path;
    (void)output;
#endif
}

// A file name holds at most 255 bytes, so the output's name is shortened in its temporary's by
// the `reserved` bytes the rest of that name takes: every output name that a file system takes
// then has a temporary too. The cut falls between characters, never inside one.
std::string name_within(std::string name, std::size_t reserved) {
    constexpr std::size_t name_max = 255;
    std::size_t size = std::min(name.size(), name_max - reserved);
    while (size > 0 && size < name.size() &&
           (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) {
        --size;
    }
    name.resize(size);
    return name;
}

}  // namespace

bool SafeOutput::is_temporary_name(const std::string& name) noexcept {
    try {
        return std::regex_match(name, temporary_pattern());
    } catch (...) {
        return false;
    }
}

void SafeOutput::remove_stale_temporaries(const std::string& folder) noexcept {
    std::error_code error;
    for (fs::directory_iterator it(native_path(folder), error), end; !error && it != end;
         it.increment(error)) {
        try {
            const std::string name = path_text(it->path().filename());
            std::smatch match;
            if (!std::regex_match(name, match, temporary_pattern())) {
                continue;
            }
            const bool this_host = !match[1].matched || match[1].str() == host_tag();
            const long pid = std::stol(match[2].str());
            if (this_host && pid != current_pid() && !process_runs(pid)) {
                std::error_code ignored;
                fs::remove(it->path(), ignored);
            }
        } catch (...) {
            // A name that does not parse (a pid out of range) is not ours to remove.
        }
    }
}

void SafeOutput::start_new_sweep() noexcept {
    std::lock_guard guard(registry().lock);
    registry().swept_folders.clear();
}

void SafeOutput::sweep_once(const std::string& folder) {
    {
        std::lock_guard guard(registry().lock);
        if (!registry().swept_folders.insert(path_resolve(folder)).second) {
            return;
        }
    }
    remove_stale_temporaries(folder);
}

SafeOutput::SafeOutput(std::string output, Naming naming) : output_(std::move(output)) {
    const std::string folder = path_parent(output_);
    sweep_once(folder);
    const std::string pid = host_tag() + "-" + std::to_string(current_pid());
    const std::string ending = naming == Naming::keep_extension ? ".qvtmp" + path_extension(output_)
                                                                : std::string(".qvtmp");
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+.
    std::string prefix(1, '.');
    prefix.append(name_within(path_name(output_), 1 + 1 + pid.size() + 1 + 16 + ending.size()));
    prefix.append(1, '.').append(pid).append(1, '-');
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = path_resolve(path_join(folder, prefix + random_hex16() + ending));
        std::lock_guard guard(registry().lock);
        if (registry().shutting_down) {
            throw FileError(cannot_write(output_, "the program is closing"));
        }
        if (create_exclusive(candidate, output_)) {
            temp_ = std::move(candidate);
            registry().temporaries.insert(temp_);
            return;
        }
    }
    throw FileError(cannot_write(output_, std::string("no free temporary name in ") + folder));
}

SafeOutput::~SafeOutput() {
    if (committed_) {
        return;
    }
    std::lock_guard guard(registry().lock);
    std::error_code ignored;
    fs::remove(native_path(temp_), ignored);
    registry().temporaries.erase(temp_);
}

void SafeOutput::commit() {
    flush_to_disk(temp_, output_);
    std::lock_guard guard(registry().lock);
    if (registry().shutting_down) {
        throw FileError(cannot_write(output_, "the program is closing"));
    }
    std::error_code error;
    fs::rename(native_path(temp_), native_path(output_), error);
    if (error) {
        throw FileError(cannot_write(output_, error.message()));
    }
    registry().temporaries.erase(temp_);
    committed_ = true;
}

int SafeOutput::write_refusal(std::size_t bytes) const noexcept {
#ifdef _WIN32
    (void)bytes;
    return 0;
#else
    // A temporary that is gone (the run is being ended) tells nothing about the file system.
    const int fd = ::open(temp_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    static const std::array<char, 64 * 1024> zeros{};
    int refusal = 0;
    for (std::size_t written = 0; written < bytes && refusal == 0;) {
        const ssize_t got = ::write(fd, zeros.data(), std::min(zeros.size(), bytes - written));
        if (got < 0 && errno != EINTR) {
            refusal = errno;
        } else if (got > 0) {
            written += static_cast<std::size_t>(got);
        }
    }
    // A file system that allocates late refuses at the flush.
    if (refusal == 0 && ::fsync(fd) != 0) {
        refusal = errno;
    }
    if (::ftruncate(fd, 0) != 0 && refusal == 0) {
        refusal = errno;
    }
    ::close(fd);
    return refusal;
#endif
}

void SafeOutput::shutdown() noexcept {
    std::lock_guard guard(registry().lock);
    registry().shutting_down = true;
    for (const std::string& temp : registry().temporaries) {
        std::error_code ignored;
        fs::remove(native_path(temp), ignored);
    }
    registry().temporaries.clear();
}

}  // namespace quorvane
