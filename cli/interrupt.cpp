#include "interrupt.hpp"

#include <csignal>
#include <cstdlib>

#include "batch/shutdown.hpp"

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>

#include <thread>
#endif

namespace quorvane::cli {

#ifndef _WIN32

namespace {

sigset_t interrupt_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

// The signals are blocked in every thread and taken by one waiting thread, so the clean-up runs
// as ordinary code (it takes locks), never inside a signal handler. The waiter is detached: it
// lives until the signal comes or the process ends.
InterruptGuard::InterruptGuard() {
    const sigset_t set = interrupt_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        if (sigwait(&set, &signal) == 0) {
            abandon_conversions();
            _exit(128 + signal);
        }
    }).detach();
}

InterruptGuard::~InterruptGuard() = default;

#else

InterruptGuard::InterruptGuard() = default;
InterruptGuard::~InterruptGuard() = default;

#endif

}  // namespace quorvane::cli
