#pragma once
// The extract command: what the extractor sees in one PDF, printed as JSON.

#include <ostream>
#include <string>
#include <vector>

namespace quorvane::cli {

// `args` starts with "extract". Returns the exit code.
int run_extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The part of the help text that describes extract.
std::string extract_help();

}  // namespace quorvane::cli
