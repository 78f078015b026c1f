#pragma once
// The warm LibreOffice processes of this program. A conversion checks one out for its exclusive
// use and gives it back when it is done, so the next document, of this run or of a later one,
// finds it started. A process idle for longer than its idle limit is ended, and so is every idle
// process at program end; a broken one (it hung, crashed or failed to close a document) is ended
// at once and the next conversion starts anew.
//
// The pool starts one process and grows only when a start pays: a conversion that finds every
// process busy waits for one to come back, unless the work left (the documents waiting, busy
// and announced as ahead, at the mean conversion time measured so far) would keep each process
// busy for longer than a start takes (measured too). It never has more processes than documents
// left, nor more than the memory available holds, and never more than the conversions asking at
// once (the batch's --jobs), and none while no processor is left idle.
//
// The first process of a run starts on a fresh profile and goes through LibreOffice's first
// start (which restarts it once); its profile, taken as soon as it runs, is the copy every later
// process of the run starts on, so they start once each. The copy is kept only while a process
// lives: once the last one has ended, nothing of the run remains.

#include <chrono>
#include <functional>
#include <memory>

#include "libreoffice_process.hpp"

namespace quorvane::automation {

struct PoolSettings {
    HelperCommand helper;
    std::chrono::milliseconds time_limit;  // for a process to start
    std::chrono::milliseconds idle_limit;
    // The processors left idle, of those this process may use; a further start needs one.
    // Empty: system_idle_processors().
    std::function<double()> idle_processors{};
};

// The cores of this process's affinity mask less the load average of the last minute (which
// counts the conversions running now).
double system_idle_processors();

// A process checked out of the pool; it goes back on destruction, unless it is broken.
class PooledProcess {
  public:
    // `was_idle`: the process served earlier documents and waited in the pool since.
    PooledProcess(std::unique_ptr<LibreOfficeProcess> process, PoolSettings settings,
                  bool was_idle);
    // Gives the process back and counts the time it was out as one document's conversion (its
    // first, unless it was idle).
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
    std::chrono::steady_clock::time_point checked_out_;
};

// An idle process started with `settings.helper` that still runs, or a new one. Throws
// AutomationError when a new one cannot be started.
std::unique_ptr<PooledProcess> check_out_libreoffice(const PoolSettings& settings);

// Documents whose conversions will ask for a process later, beyond those asking now: `change` is
// added to the count (a batch announces its documents and takes each off as it starts).
void add_documents_ahead(long change) noexcept;

}  // namespace quorvane::automation
