#pragma once
// Ends MuPDF's work on a page that runs past its time. MuPDF polls the abort flag of the cookie
// that it is given between the operators of a content stream (forms and patterns included) and
// stops once the flag is set; the timer sets it when the page's time is up. One page at a time.
//
// On Linux each page gets a kernel timer that, when it expires, signals the very thread being
// timed, and the signal's handler sets the flag. No thread of ours is started: a process that
// has ever had a second thread pays for it in every allocation afterwards (the C library then
// locks its heap), and a one-file extraction is mostly allocation. Elsewhere a watcher thread,
// started with the first page timed, sets the flag.

#include <atomic>
#include <chrono>

#if defined(__linux__)
#include <time.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace quorvane::pdf {

class PageTimer {
  public:
    explicit PageTimer(std::chrono::milliseconds limit) : limit_(limit) {}
    ~PageTimer();
    PageTimer(const PageTimer&) = delete;
    PageTimer& operator=(const PageTimer&) = delete;

    std::chrono::milliseconds limit() const { return limit_; }

    // Times one page: `abort_flag` (a MuPDF cookie's) is set to 1 once the limit has passed, until
    // the scope ends. expired() then tells whether it was.
    class Scope {
      public:
        Scope(PageTimer& timer, int& abort_flag) : timer_(timer) { timer_.start(abort_flag); }
        ~Scope() { timer_.stop(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        PageTimer& timer_;
    };

    // True when the page timed last (or now) ran past the limit.
    bool expired() const;

  private:
    void start(int& abort_flag);
    void stop() noexcept;

    const std::chrono::milliseconds limit_;

#if defined(__linux__)
    friend void time_up(PageTimer& timer) noexcept;

    // Read by the signal's handler, which runs on the timed thread itself: it finds the flag
    // here while a page is timed and nothing once stop() has begun.
    std::atomic<int*> abort_flag_{nullptr};
    std::atomic<bool> expired_{false};
    timer_t kernel_timer_{};
    bool armed_ = false;
#else
    void watch();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int* abort_flag_ = nullptr;  // the page being timed, nullptr between pages
    std::chrono::steady_clock::time_point deadline_;
    bool expired_ = false;
    bool closing_ = false;
    std::thread watcher_;
#endif
};

}  // namespace quorvane::pdf
