#pragma once
// The values of the batch's options as the command line writes them.

#include <optional>
#include <string>

#include "batch/batch.hpp"

namespace quorvane::cli {

// "pdf", "docx" or "xlsx" for any case of those names; nothing otherwise.
std::optional<std::string> parse_target(const std::string& text);

// "I/N" with 0 <= I < N; nothing otherwise.
std::optional<Shard> parse_shard(const std::string& text);

}  // namespace quorvane::cli
