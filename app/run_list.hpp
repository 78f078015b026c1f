#pragma once
// The input list as a run walks it: the UI thread changes it while the run's thread reads it,
// each under the list's lock. Clearing the list ends the walk of the run under way once the
// file in progress is done; files added before the walk reaches the end are converted too.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quorvane {

class RunList {
  public:
    void append(std::string path);
    void clear();

    // What a run started now holds on to: the number of clearings so far.
    std::uint64_t start_run() const;
    // True once the list has been cleared since `run` started.
    bool cleared_since(std::uint64_t run) const;
    // The entries from `position` on; none once the list has been cleared since `run` started.
    std::vector<std::string> entries_from(std::size_t position, std::uint64_t run) const;

  private:
    mutable std::mutex lock_;
    std::vector<std::string> paths_;
    std::uint64_t clearings_ = 0;
};

}  // namespace quorvane
