#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quorvane::cli {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int exit_warnings = 3;  // every file converted, some with warnings

// Runs one invocation of quorvane-cli (arguments without the program name) and returns its exit
// code. Progress goes to `out`, failures and usage errors to `err`.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The whole help text, of every command.
void print_help(std::ostream& out);

// Prints `problem` and the program's usage lines; returns exit_usage.
int usage_error(std::ostream& err, const std::string& problem);

}  // namespace quorvane::cli
