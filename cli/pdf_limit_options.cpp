/*
 * Builds the PDF limits group of options. Each row's apply function parses its text and writes the
 * result into the PdfLimits the caller passed, so that object must outlive the group.
 * pdf_limits_help builds the same group against a throwaway PdfLimits only to print its rows, so
 * the help and the parser come from the same table.
 */
#include "pdf_limit_options.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace quorvane::cli {

namespace {

// A whole number of megabytes above 0 that fits in bytes.
std::optional<std::size_t> parse_megabytes(const std::string& text) {
    const auto value = parse_whole_number(text);
    // Zero is rejected, and the upper bound is the largest count whose shift by 20 bits still fits
    // in size_t; "1024" becomes 1,073,741,824 bytes.
    if (!value || *value == 0 || *value > std::numeric_limits<std::size_t>::max() >> 20) {
        return std::nullopt;
    }
    return *value << 20;
}

// A number of seconds above 0 in decimals ("60", "0.5"), as whole milliseconds, at least one.
std::optional<std::chrono::milliseconds> parse_seconds(const std::string& text) {
    const std::size_t point = text.find('.');
    // Only digits with at most one point pass, so a sign, blanks, an exponent such as "1e3" or
    // words like "inf" are rejected before from_chars sees them.
    const bool digits_only =
        !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
        (point == std::string::npos || text.find('.', point + 1) == std::string::npos);
    double value = 0;
    // from_chars must consume the whole text, so "1.5." or a lone "." fail here.
    if (!digits_only ||
        std::from_chars(text.data(), text.data() + text.size(), value).ptr !=
            text.data() + text.size() ||
        !(value > 0) || value > 1e9) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond and lifts anything smaller to one: "0.5" gives 500 ms,
    // "0.0004" rounds to 0 and becomes 1 ms.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(value * 1000)));
}

}  // namespace

OptionGroup pdf_limit_options(PdfLimits& limits) {
    return {
        .heading = "  PDF LIMITS, for reading each PDF; a PDF that needs more fails with an error:",
        .column = 24,
        .options =
            {
                {.name = "--max-memory",
                 .value = "MB",
                 .help = "the memory one PDF may take (default 1024)",
                 .apply = [&limits](const std::string& value) -> UsageProblem {
                     const auto bytes = parse_megabytes(value);
                     if (!bytes) {
                         return "--max-memory needs a whole number of megabytes above 0, not '" +
                                value + "'";
                     }
                     limits.max_memory_bytes = *bytes;
                     return std::nullopt;
                 }},
                {.name = "--page-timeout",
                 .value = "SECONDS",
                 .help = "the time one page may take to be read or drawn (default 60)",
                 .apply = [&limits](const std::string& value) -> UsageProblem {
                     const auto time = parse_seconds(value);
                     if (!time) {
                         return "--page-timeout needs a number of seconds above 0, not '" + value +
                                "'";
                     }
                     limits.page_timeout = *time;
                     return std::nullopt;
                 }},
            },
    };
}

std::string pdf_limits_help() {
    PdfLimits unused;
    return help_text(pdf_limit_options(unused));
}

}  // namespace quorvane::cli
