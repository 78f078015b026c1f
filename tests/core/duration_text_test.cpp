/*
 * Checks that a duration is written in the largest of minutes, seconds or milliseconds that
 * divides it evenly, and that both Office automation paths' default time limits read as ten
 * minutes.
 */
#include "core/duration_text.hpp"

#include <gtest/gtest.h>

#include "automation/com_server.hpp"
#include "automation/libreoffice_server.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

TEST(DurationText, TheLargestUnitThatDividesIt) {
    const struct {
        std::chrono::milliseconds duration;
        const char* text;
    } cases[] = {
        {10min, "10 minutes"}, {1min, "1 minute"}, {90s, "90 seconds"}, {1s, "1 second"},
        {1500ms, "1500 ms"},   {500ms, "500 ms"},  {0ms, "0 ms"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(duration_text(c.duration), c.text) << c.duration.count();
    }
}

// The messages of both Office paths name the default limit as the documentation does.
TEST(DurationText, TheDefaultOfficeLimitOnBothPaths) {
    EXPECT_EQ(duration_text(automation::LibreOfficeServer::DEFAULT_TIME_LIMIT), "10 minutes");
    EXPECT_EQ(duration_text(automation::ComServer::DEFAULT_TIME_LIMIT), "10 minutes");
}

}  // namespace
}  // namespace quorvane
