#pragma once
// Ends MuPDF's work on a page that runs past its time. MuPDF polls the abort flag of the cookie
// that it is given between the operators of a content stream (forms and patterns included) and
// stops once the flag is set; the timer's own thread sets it when the page's time is up. The
// thread starts with the first page timed and ends with the timer. One page at a time.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
    void watch();

    const std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    int* abort_flag_ = nullptr;  // the page being timed, nullptr between pages
    std::chrono::steady_clock::time_point deadline_;
    bool expired_ = false;
    bool closing_ = false;
    std::thread watcher_;
};

}  // namespace quorvane::pdf
