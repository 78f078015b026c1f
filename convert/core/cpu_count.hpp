#pragma once
// How many processors the work of this process can use.

#include <cstddef>

namespace quorvane {

// The processors this process may run on (its CPU affinity, as taskset or a batch system's
// allocation sets it), else the machine's count; at least 1.
std::size_t usable_cores();

}  // namespace quorvane
