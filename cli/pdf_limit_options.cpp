#include "pdf_limit_options.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace quorvane::cli {

const char* const pdf_limits_help =
    "  PDF LIMITS, for reading each PDF; a PDF that needs more fails with an error:\n"
    "      --max-memory MB         the memory one PDF may take (default 1024)\n"
    "      --page-timeout SECONDS  the time one page may take to be read or drawn (default 60)\n";

namespace {

// A whole number of megabytes above 0 that fits in bytes.
std::optional<std::size_t> parse_megabytes(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > std::numeric_limits<std::size_t>::max() >> 20) {
        return std::nullopt;
    }
    return value << 20;
}

// A number of seconds above 0 in decimals ("60", "0.5"), as whole milliseconds, at least one.
std::optional<std::chrono::milliseconds> parse_seconds(const std::string& text) {
    const std::size_t point = text.find('.');
    const bool digits_only =
        !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
        (point == std::string::npos || text.find('.', point + 1) == std::string::npos);
    double value = 0;
    if (!digits_only ||
        std::from_chars(text.data(), text.data() + text.size(), value).ptr !=
            text.data() + text.size() ||
        !(value > 0) || value > 1e9) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(value * 1000)));
}

}  // namespace

bool take_pdf_limit(const std::vector<std::string>& args, std::size_t& i, PdfLimits& limits,
                    std::optional<std::string>& problem) {
    const std::string& arg = args[i];
    const std::string name = arg.substr(0, arg.find('='));
    if (name != "--max-memory" && name != "--page-timeout") {
        return false;
    }
    std::string value;
    if (name.size() < arg.size()) {
        value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
        value = args[++i];
    } else {
        problem = name + " needs a value";
        return true;
    }
    if (name == "--max-memory") {
        if (const auto bytes = parse_megabytes(value)) {
            limits.max_memory_bytes = *bytes;
        } else {
            problem = "--max-memory needs a whole number of megabytes above 0, not '" + value + "'";
        }
    } else if (const auto time = parse_seconds(value)) {
        limits.page_timeout = *time;
    } else {
        problem = "--page-timeout needs a number of seconds above 0, not '" + value + "'";
    }
    return true;
}

}  // namespace quorvane::cli
