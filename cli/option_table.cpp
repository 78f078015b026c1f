/*
 * Builds both a parser and help text from tables of OptionGroup rows. parse_arguments walks the
 * arguments once and looks each option up by name across all groups. It then hands the option's
 * value, as text, to the row's apply function, which stores it wherever that function's lambda
 * points. help_text lays the same rows out in aligned columns. set and keep return functions that
 * hold references, so the bool or optional given to them must outlive the table.
 */
#include "option_table.hpp"

#include <algorithm>
#include <charconv>

namespace quorvane::cli {

std::function<UsageProblem(const std::string&)> set(bool& flag) {
    return [&flag](const std::string&) {
        flag = true;
        return UsageProblem();
    };
}

std::function<UsageProblem(const std::string&)> keep(std::optional<std::string>& value) {
    return [&value](const std::string& given) {
        value = given;
        return UsageProblem();
    };
}

namespace {

// "--to FORMAT", "--ocr[=LANG]" or "--keep-going".
std::string label(const Option& option) {
    if (option.value.empty()) {
        return option.name;
    }
    // An option with a value but only in joined form is shown with its value bracketed as
    // optional.
    if (option.value_only_joined) {
        return option.name + "[=" + option.value + "]";
    }
    return option.name + " " + option.value;
}

const Option* find_option(const std::vector<OptionGroup>& groups, std::string_view name) {
    for (const OptionGroup& group : groups) {
        for (const Option& option : group.options) {
            if (option.name == name) {
                return &option;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::string help_text(const OptionGroup& group) {
    const std::size_t indent = group.indent;
    std::string text;
    if (!group.heading.empty()) {
        text += group.heading + "\n";
    }
    for (const Option& option : group.options) {
        std::string line = std::string(indent, ' ') + label(option);
        // Pads the label out to the help column but always leaves at least one space: with indent
        // 6 and column 24, "--jobs N" ends at 14 and is padded to 30, while a label reaching the
        // column gets a single space.
        line.resize(std::max(line.size() + 1, indent + group.column), ' ');
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = option.help.find('\n', start);
            // On the last line end is npos, so end - start wraps to a huge count, which substr
            // clamps to the rest of the help.
            text += line + option.help.substr(start, end - start) + "\n";
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
            // Later lines are blank up to the column, so they align under the first line's text.
            line.assign(indent + group.column, ' ');
        }
    }
    return text;
}

SplitOption split_option(std::string_view argument) {
    // Only the first '=' splits: "--x=a=b" gives name "--x" and value "a=b".
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

std::optional<std::size_t> parse_whole_number(std::string_view text) {
    // from_chars takes no sign or blank for an unsigned type, so only digits pass.
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters, as in "12x", or a number too big for size_t reject the whole text.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

ParsedArguments parse_arguments(const std::vector<std::string>& args, std::size_t first,
                                const std::vector<OptionGroup>& groups) {
    ParsedArguments parsed;
    bool only_files = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" also count as files.
        if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
            parsed.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_files = true;
            continue;
        }
        // Help stops the parse, so arguments after it, even wrong ones, are never looked at.
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            return parsed;
        }
        const SplitOption split = split_option(arg);
        const Option* option = find_option(groups, split.name);
        // A value joined to an option that takes none makes an unknown option.
        if (option == nullptr || (option->value.empty() && split.value)) {
            parsed.problem = "unknown option " + arg;
            return parsed;
        }
        std::string value;
        if (split.value) {
            value = *split.value;
        } else if (option->value_only_joined) {
            value = option->value_default;
        } else if (!option->value.empty()) {
            if (i + 1 >= args.size()) {
                parsed.problem = option->name + " needs a value";
                return parsed;
            }
            // The next argument is taken as the value even when it begins with '-': "--to --jobs"
            // gives --to the value "--jobs".
            value = args[++i];
        }
        // The assignment records the option's problem; an empty optional lets the loop go on.
        if ((parsed.problem = option->apply(value))) {
            return parsed;
        }
    }
    return parsed;
}

}  // namespace quorvane::cli
