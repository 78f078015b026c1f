#pragma once
// The convert command: its options, parsed into the engine's Batch, and its run.

#include <ostream>
#include <string>
#include <vector>

#include "batch/batch.hpp"

namespace quorvane::cli {

// `args` starts with "convert". Returns the exit code. `convert` converts one file.
int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const ConvertFunction& convert = engine_convert());

// The part of the help text that describes convert.
std::string convert_help();

}  // namespace quorvane::cli
