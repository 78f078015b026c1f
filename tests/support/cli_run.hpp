#pragma once
// Runs the command-line program's entry point in this process, taking what it prints.

#include <sstream>
#include <string>
#include <vector>

#include "cli_commands.hpp"

namespace quorvane::cli {

struct Result {
    int code;
    std::string out;
    std::string err;
};

inline Result run_cli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = run(args, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace quorvane::cli
