#pragma once
// Runs a piece of work or a program in a child process of its own and measures its wall time
// and its peak resident memory, so that each figure belongs to one run alone and our converters
// and their peers are measured alike.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::bench {

struct Measurement {
    double seconds = 0;
    double peak_mb = 0;
    long result = 0;  // what the work returned (a page count, for instance)
};

namespace detail {

inline Measurement wait_for(pid_t child, std::chrono::steady_clock::time_point start,
                            const std::string& what) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        throw std::runtime_error("lost the child process of " + what);
    }
    Measurement m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(what + " failed");
    }
    return m;
}

}  // namespace detail

// Processor seconds (user and system) of all children reaped so far, their own children
// included: unlike wall time, it does not grow when the machine is shared. Children measured one
// at a time give a run's figure as the difference over it.
inline double children_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `work` in a child process; its return value comes back as `result`.
inline Measurement measure(const std::string& what, const std::function<long()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("no pipe for " + what);
    }
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork for " + what);
    }
    if (child == 0) {
        close(channel[0]);
        int code = 0;
        try {
            const long result = work();
            code = write(channel[1], &result, sizeof result) == sizeof result ? 0 : 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", what.c_str(), error.what());
            code = 1;
        }
        _exit(code);
    }
    close(channel[1]);
    long result = 0;
    const bool got = read(channel[0], &result, sizeof result) == sizeof result;
    close(channel[0]);
    Measurement m = detail::wait_for(child, start, what);
    if (!got) {
        throw std::runtime_error(what + " returned nothing");
    }
    m.result = result;
    return m;
}

// Runs a program with its output thrown away.
inline Measurement measure_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork for " + argv.front());
    }
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(126);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    return detail::wait_for(child, start, argv.front());
}

// Measurements of several runs of one kind added up (times summed, peak the largest).
inline Measurement& operator+=(Measurement& total, const Measurement& one) {
    total.seconds += one.seconds;
    total.peak_mb = std::max(total.peak_mb, one.peak_mb);
    total.result += one.result;
    return total;
}

inline void print_header() {
    std::printf("%-34s %6s | %8s %8s %8s | %8s %8s %8s | %s\n", "case", "pages", "ours s",
                "pages/s", "peak MB", "mutool s", "pages/s", "peak MB", "time ours/mutool");
}

inline void print_row(const std::string& name, long pages, const Measurement& ours,
                      const Measurement& peer) {
    std::printf("%-34s %6ld | %8.2f %8.1f %8.1f | %8.2f %8.1f %8.1f | %.2f\n", name.c_str(), pages,
                ours.seconds, static_cast<double>(pages) / ours.seconds, ours.peak_mb, peer.seconds,
                static_cast<double>(pages) / peer.seconds, peer.peak_mb,
                ours.seconds / peer.seconds);
}

}  // namespace quorvane::bench
