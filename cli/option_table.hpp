#pragma once
// The options of a command as one table: each row names an option once, with its value and its
// help text, and both the parser and the help are derived from the rows.
//
// To add an option, add a row to its command's table, for instance
//     {.name = "--layout", .help = "keep the columns of each page", .apply = set(r.layout)},
//     {.name = "--dpi", .value = "N", .help = "the resolution of pictures\n(default 150)",
//      .apply = [&r](const std::string& v) -> UsageProblem {
//          r.dpi = parse_whole_number(v);
//          return r.dpi ? UsageProblem() : "--dpi needs a whole number, not '" + v + "'";
//      }},
// then its entry in docs/man/quorvane-cli.1 and in cli/quorvane-cli.bash (a test compares them
// with --help). A check that needs several options goes after the parse, in the command.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::cli {

// What is wrong with an argument, for the usage error; nothing when it is right.
using UsageProblem = std::optional<std::string>;

struct Option {
    std::string name{};   // "--jobs"
    std::string value{};  // the value's name in the help ("N"); empty for an option without one
    // Only "--name=VALUE" gives a value, and the option alone means `value_default`: the word
    // after it is never taken as its value.
    bool value_only_joined = false;
    std::string value_default{};
    // The help text; each '\n' starts a further line, aligned under the first.
    std::string help{};
    // Takes the value (empty for an option without one).
    std::function<UsageProblem(const std::string& value)> apply{};
};

// Options listed together in the help, under an optional heading line, with their texts in one
// column.
struct OptionGroup {
    std::string heading{};
    std::size_t indent = 6;  // before each option's name
    std::size_t column = 0;  // where the help texts start, counted from the option's name
    std::vector<Option> options{};
};

// An option without a value that sets `flag`.
std::function<UsageProblem(const std::string&)> set(bool& flag);
// An option whose value is kept as given.
std::function<UsageProblem(const std::string&)> keep(std::optional<std::string>& value);

// The help lines of a group: its heading, then a line or more for each option.
std::string help_text(const OptionGroup& group);

// "--name=VALUE" split at its first '='; no value when there is no '='.
struct SplitOption {
    std::string_view name;
    std::optional<std::string_view> value;
};
SplitOption split_option(std::string_view argument);

// A whole number written in decimal digits only, that fits; nothing otherwise.
std::optional<std::size_t> parse_whole_number(std::string_view text);

// The outcome of parsing a command's arguments.
struct ParsedArguments {
    bool help = false;               // --help or -h was given
    UsageProblem problem;            // wrong usage, the first found
    std::vector<std::string> files;  // the arguments that are not options, in order
};

// Parses `args` from `first` on against `groups`. An argument that does not begin with "-",
// "-" itself, and every argument after "--" are files. Stops at --help or at the first problem.
ParsedArguments parse_arguments(const std::vector<std::string>& args, std::size_t first,
                                const std::vector<OptionGroup>& groups);

}  // namespace quorvane::cli
