/*
 * Guards the path list and a clearing counter with one mutex. A run remembers the counter when it
 * starts, and each later read compares against it, so any clear since then empties that run's
 * view.
 */
#include "run_list.hpp"

namespace quorvane {

void RunList::append(std::string path) {
    const std::lock_guard guard(lock_);
    paths_.push_back(std::move(path));
}

void RunList::clear() {
    const std::lock_guard guard(lock_);
    paths_.clear();
    ++clearings_;
}

std::uint64_t RunList::start_run() const {
    const std::lock_guard guard(lock_);
    return clearings_;
}

bool RunList::cleared_since(std::uint64_t run) const {
    const std::lock_guard guard(lock_);
    return clearings_ != run;
}

std::vector<std::string> RunList::entries_from(std::size_t position, std::uint64_t run) const {
    const std::lock_guard guard(lock_);
    if (clearings_ != run || position >= paths_.size()) {
        return {};
    }
    // Returns a copy of the tail, which the worker then uses outside the lock.
    return {paths_.begin() + static_cast<std::ptrdiff_t>(position), paths_.end()};
}

}  // namespace quorvane
