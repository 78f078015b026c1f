#include "page_timer.hpp"

#include <atomic>

namespace quorvane::pdf {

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

}  // namespace quorvane::pdf
