/*
 * Formats a millisecond duration in the largest unit that divides it exactly.
 */
#include "duration_text.hpp"

namespace quorvane {

namespace {

std::string count_of(long long count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

std::string duration_text(std::chrono::milliseconds duration) {
    const auto count = static_cast<long long>(duration.count());
    // Minutes are tried before seconds: 120000 gives "2 minutes", 90000 gives "90 seconds".
    if (count > 0 && count % 60000 == 0) {
        return count_of(count / 60000, "minute");
    }
    if (count > 0 && count % 1000 == 0) {
        return count_of(count / 1000, "second");
    }
    // Zero, negative counts and leftover milliseconds stay in ms: 1500 gives "1500 ms".
    return std::to_string(count) + " ms";
}

}  // namespace quorvane
