#include "core/cpu_count.hpp"

#include <gtest/gtest.h>

#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace quorvane {
namespace {

#ifdef __linux__
// Run under `taskset -c 0,1`, a machine of many cores gives the work two: the count follows the
// affinity (here of a thread of its own), not the machine.
TEST(UsableCores, FollowsTheCpuAffinity) {
    std::size_t seen = 0;
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
        int first = 0;
        while (!CPU_ISSET(first, &set)) {
            ++first;
        }
        CPU_ZERO(&set);
        CPU_SET(first, &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        seen = usable_cores();
    }).join();
    EXPECT_EQ(seen, 1u);
    EXPECT_GE(usable_cores(), 1u);
}
#endif

}  // namespace
}  // namespace quorvane
