#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::fuzz {

// A few small valid inputs for the named target.
std::vector<std::string> seeds_for(std::string_view target);

}  // namespace quorvane::fuzz
