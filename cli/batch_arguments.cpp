/*
 * Turns the text of --to and --shard into checked values: a target name folded to lower case and
 * kept only if it is one of three formats, and an index/count pair split at the first slash.
 */
#include "batch_arguments.hpp"

#include <string_view>

#include "core/paths.hpp"
#include "option_table.hpp"

namespace quorvane::cli {

std::optional<std::string> parse_target(const std::string& text) {
    const std::string lower = ascii_lower(text);
    if (lower == "pdf" || lower == "docx" || lower == "xlsx") {
        return lower;
    }
    return std::nullopt;
}

std::optional<Shard> parse_shard(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    const auto index = parse_whole_number(std::string_view(text).substr(0, slash));
    const auto count = parse_whole_number(std::string_view(text).substr(slash + 1));
    // A count of 0 is refused, and the index must be below the count, so "4/4" and "1/0" give
    // nothing, as does any text without a slash.
    if (!index || !count || *count == 0 || *index >= *count) {
        return std::nullopt;
    }
    return Shard{.index = *index, .count = *count};
}

}  // namespace quorvane::cli
