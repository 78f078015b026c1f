#pragma once

namespace quorvane::cli {

// While alive, Ctrl-C (SIGINT), SIGTERM and SIGHUP end the program cleanly: conversions in
// flight are abandoned (no half-written output, no temporary left) and the process exits with
// 128 + the signal's number.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

}  // namespace quorvane::cli
