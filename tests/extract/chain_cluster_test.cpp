/*
 * Table-driven check of chain_cluster at tolerance 3: the cluster index it gives each value in
 * clusters.of and the total in clusters.count.
 */
#include "extract/chain_cluster.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::extract {
namespace {

struct ClusterCase {
    const char* name;
    std::vector<double> values;
    std::vector<std::size_t> expected;
};

TEST(ChainCluster, GroupsByGapsAndNumbersClustersInValueOrder) {
    // In the value-order case, sorting gives 0, 1 | 10.5 | 20, 21; the gaps of 9.5 split, so
    // indices follow value rank, not input position.
    const std::vector<ClusterCase> cases = {
        {"empty", {}, {}},
        {"gap of exactly the tolerance joins", {0, 3}, {0, 0}},
        {"gap past the tolerance splits", {0, 3.01}, {0, 1}},
        {"a chain can be wider than the tolerance", {0, 2, 4, 6, 8}, {0, 0, 0, 0, 0}},
        {"numbered by value, not input order", {20, 0, 10.5, 1, 21}, {2, 0, 1, 0, 2}},
        {"equal values share a cluster", {5, 5, 9, 5}, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        const Clusters clusters = chain_cluster(c.values, 3);
        EXPECT_EQ(clusters.of, c.expected) << c.name;
        // The expected count is one more than the highest expected index, or zero when there are
        // no values.
        const std::size_t count =
            c.expected.empty() ? 0 : 1 + *std::max_element(c.expected.begin(), c.expected.end());
        EXPECT_EQ(clusters.count, count) << c.name;
    }
}

}  // namespace
}  // namespace quorvane::extract
