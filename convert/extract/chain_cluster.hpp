#pragma once
// Chain clustering of numbers, the grouping both the text lines and the table finder use.

#include <cstddef>
#include <span>
#include <vector>

namespace quorvane::extract {

struct Clusters {
    // The cluster of each value, by its index in the input. Clusters are numbered 0, 1, ... in
    // increasing order of their values.
    std::vector<std::size_t> of;
    std::size_t count = 0;
};

// Sorts the values and starts a new cluster wherever a value lies more than `tolerance` above
// the one before it, so a cluster can be wider than the tolerance.
Clusters chain_cluster(std::span<const double> values, double tolerance);

}  // namespace quorvane::extract
