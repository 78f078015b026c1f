#include "page_timer.hpp"

#if defined(__linux__)
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#endif

namespace quorvane::pdf {

#if defined(__linux__)

// MuPDF reads the flag as a plain int while it interprets; these are the only writes, and an
// atomic store of a lock-free int is safe in a signal handler.
void time_up(PageTimer& timer) noexcept {
    int* flag = timer.abort_flag_.load(std::memory_order_relaxed);
    if (flag != nullptr) {
        std::atomic_ref<int>(*flag).store(1, std::memory_order_relaxed);
        timer.expired_.store(true, std::memory_order_relaxed);
    }
}

namespace {

// The first real-time signal, which the C library leaves to programs.
int page_time_signal() {
    return SIGRTMIN;
}

void on_page_time_up(int, siginfo_t* info, void*) {
    time_up(*static_cast<PageTimer*>(info->si_value.sival_ptr));
}

// The handler is the process's for good, installed with the first page timed. SA_RESTART: a
// system call that the signal interrupts carries on.
void install_handler() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = on_page_time_up;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(page_time_signal(), &action, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot handle the signal of the page timer");
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

PageTimer::~PageTimer() {
    stop();
}

bool PageTimer::expired() const {
    return expired_.load(std::memory_order_relaxed);
}

void PageTimer::start(int& abort_flag) {
    install_handler();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = page_time_signal();
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    event.sigev_value.sival_ptr = this;
    if (timer_create(CLOCK_MONOTONIC, &event, &kernel_timer_) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot time a page");
    }
    armed_ = true;
    expired_.store(false, std::memory_order_relaxed);
    abort_flag_.store(&abort_flag, std::memory_order_relaxed);
    // A zero time would disarm the timer instead: the least is one nanosecond.
    const auto nanoseconds = std::max<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count(), 1);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    if (timer_settime(kernel_timer_, 0, &when, nullptr) != 0) {
        const int error = errno;
        stop();
        throw std::system_error(error, std::generic_category(), "cannot time a page");
    }
}

// The flag is let go before the timer is deleted: a signal already on its way then finds
// nothing to set, whenever the kernel delivers it.
void PageTimer::stop() noexcept {
    abort_flag_.store(nullptr, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (armed_) {
        timer_delete(kernel_timer_);
        armed_ = false;
    }
}

#else

PageTimer::~PageTimer() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

bool PageTimer::expired() const {
    const std::lock_guard lock(mutex_);
    return expired_;
}

void PageTimer::start(int& abort_flag) {
    {
        const std::lock_guard lock(mutex_);
        abort_flag_ = &abort_flag;
        deadline_ = std::chrono::steady_clock::now() + limit_;
        expired_ = false;
        if (!watcher_.joinable()) {
            watcher_ = std::thread([this] { watch(); });
        }
    }
    wake_.notify_one();
}

void PageTimer::stop() noexcept {
    const std::lock_guard lock(mutex_);
    abort_flag_ = nullptr;
}

void PageTimer::watch() {
    std::unique_lock lock(mutex_);
    while (!closing_) {
        if (abort_flag_ == nullptr) {
            wake_.wait(lock);
        } else if (std::chrono::steady_clock::now() < deadline_) {
            wake_.wait_until(lock, deadline_);
        } else {
            // MuPDF reads the flag as a plain int while it interprets; this is the one write.
            std::atomic_ref<int>(*abort_flag_).store(1, std::memory_order_relaxed);
            expired_ = true;
            abort_flag_ = nullptr;
        }
    }
}

#endif

}  // namespace quorvane::pdf
