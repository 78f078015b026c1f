#include "chain_cluster.hpp"

#include <algorithm>
#include <numeric>

namespace quorvane::extract {
namespace {

// True when no value is below the one before it and none is NaN: the values are then in order,
// and a stable sort would leave them as they are.
bool in_order(std::span<const double> values) {
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (!(values[i - 1] <= values[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

Clusters chain_cluster(std::span<const double> values, double tolerance) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Pages mostly show their text in order already; one pass then saves the sort.
    if (!in_order(values)) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    }

    Clusters clusters;
    clusters.of.resize(values.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || values[order[k]] > values[order[k - 1]] + tolerance) {
            ++clusters.count;
        }
        clusters.of[order[k]] = clusters.count - 1;
    }
    return clusters;
}

}  // namespace quorvane::extract
