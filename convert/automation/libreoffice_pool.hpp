#pragma once
// The warm LibreOffice processes of this program. A conversion checks one out for its exclusive
// use and gives it back when it is done, so each worker thread has one of its own and the next
// document, of this run or of a later one, finds it started. A process idle for longer than its
// idle limit is ended, and so is every idle process at program end; a broken one (it hung,
// crashed or failed to close a document) is ended at once and the next conversion starts anew.
//
// The first process of a run starts on a fresh profile and goes through LibreOffice's first
// start (which restarts it once); its profile, taken as soon as it runs, is the copy every later
// process of the run starts on, so they start once each. The copy is kept only while a process
// lives: once the last one has ended, nothing of the run remains.

#include <chrono>
#include <memory>

#include "libreoffice_process.hpp"

namespace quorvane::automation {

struct PoolSettings {
    HelperCommand helper;
    std::chrono::milliseconds time_limit;  // for a process to start
    std::chrono::milliseconds idle_limit;
};

// A process checked out of the pool; it goes back on destruction, unless it is broken.
class PooledProcess {
  public:
    // `was_idle`: the process served earlier documents and waited in the pool since.
    PooledProcess(std::unique_ptr<LibreOfficeProcess> process, PoolSettings settings,
                  bool was_idle);
    ~PooledProcess();
    PooledProcess(const PooledProcess&) = delete;
    PooledProcess& operator=(const PooledProcess&) = delete;

    LibreOfficeProcess& operator*() const noexcept { return *process_; }
    LibreOfficeProcess* operator->() const noexcept { return process_.get(); }

    const PoolSettings& settings() const noexcept { return settings_; }
    bool was_idle() const noexcept { return was_idle_; }

  private:
    std::unique_ptr<LibreOfficeProcess> process_;
    PoolSettings settings_;
    bool was_idle_;
};

// An idle process started with `settings.helper` that still runs, or a new one. Throws
// AutomationError when a new one cannot be started.
std::unique_ptr<PooledProcess> check_out_libreoffice(const PoolSettings& settings);

}  // namespace quorvane::automation
