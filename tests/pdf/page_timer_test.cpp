// The page timer on its own: the flag it sets, the page it sets it for, and (on Linux) that it
// needs no thread of its own.

#include "pdf/page_timer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace quorvane::pdf {
namespace {

using namespace std::chrono_literals;

// Busy, as MuPDF is while it interprets: no sleeping call for a signal to end early.
void spin_for(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
    }
}

int flag_value(int& flag) {
    return std::atomic_ref<int>(flag).load();
}

TEST(PageTimer, APageThatRunsPastItsTimeHasItsFlagSetAndTheNextOneStartsAfresh) {
    PageTimer timer(200ms);
    int first = 0;
    {
        const PageTimer::Scope timing(timer, first);
        spin_for(400ms);
    }
    EXPECT_EQ(flag_value(first), 1);
    EXPECT_TRUE(timer.expired());

    int second = 0;
    {
        const PageTimer::Scope timing(timer, second);
        spin_for(1ms);
        EXPECT_FALSE(timer.expired());
    }
    // Once the page is over, its time running out later sets nothing.
    spin_for(400ms);
    EXPECT_EQ(flag_value(second), 0);
    EXPECT_FALSE(timer.expired());
}

TEST(PageTimer, PagesTimedOnTwoThreadsAtOnceEachHaveTheirOwnLimit) {
    int quick = 0;
    int slow = 0;
    bool quick_expired = false;
    bool slow_expired = true;
    std::thread short_limit([&] {
        PageTimer timer(20ms);
        {
            const PageTimer::Scope timing(timer, quick);
            spin_for(300ms);
        }
        quick_expired = timer.expired();
    });
    std::thread long_limit([&] {
        PageTimer timer(60s);
        {
            const PageTimer::Scope timing(timer, slow);
            spin_for(300ms);
        }
        slow_expired = timer.expired();
    });
    short_limit.join();
    long_limit.join();
    EXPECT_EQ(flag_value(quick), 1);
    EXPECT_TRUE(quick_expired);
    EXPECT_EQ(flag_value(slow), 0);
    EXPECT_FALSE(slow_expired);
}

#if defined(__linux__)
TEST(PageTimer, TimesPagesWithoutAThreadOfItsOwn) {
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto before = threads();
    PageTimer timer(20ms);
    int flag = 0;
    {
        const PageTimer::Scope timing(timer, flag);
        EXPECT_EQ(threads(), before);
        spin_for(100ms);
    }
    EXPECT_EQ(flag_value(flag), 1);
    EXPECT_EQ(threads(), before);
}
#endif

}  // namespace
}  // namespace quorvane::pdf
