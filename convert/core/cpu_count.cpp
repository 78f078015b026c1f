/*
 * Counts the processors this process may use: its Linux affinity first, else the machine's count,
 * at least 1.
 */
#include "cpu_count.hpp"

#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace quorvane {

std::size_t usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed call or an empty set falls back to the machine's count.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&set));
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

}  // namespace quorvane
