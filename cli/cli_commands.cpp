#include "cli_commands.hpp"

#include "convert_command.hpp"
#include "extract_command.hpp"
#include "option_table.hpp"
#include "pdf_limit_options.hpp"
#include "version.hpp"

namespace quorvane::cli {

namespace {

constexpr const char* usage_text =
    "usage: quorvane-cli convert --to pdf|docx|xlsx --out DIR [OPTIONS] FILE...\n"
    "       quorvane-cli extract [--layout] [PDF LIMITS] FILE.pdf\n"
    "       quorvane-cli --help | --version\n";

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

constexpr Command commands[] = {
    {"convert", [](const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) { return run_convert(args, out, err); }},
    {"extract", run_extract},
};

// The options that stand in place of a command; they are handled in run().
OptionGroup program_options() {
    return {.indent = 2,
            .column = 12,
            .options = {{.name = "--help", .help = "shows this text"},
                        {.name = "--version", .help = "prints the version"}}};
}

}  // namespace

void print_help(std::ostream& out) {
    out << "Quorvane converts documents offline, in batches.\n\n"
        << convert_help() << "\n"
        << extract_help() << "\n"
        << pdf_limits_help() << "\n"
        << help_text(program_options());
}

int usage_error(std::ostream& err, const std::string& problem) {
    err << "quorvane-cli: " << problem << "\n" << usage_text;
    return exit_usage;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return usage_error(err, "no command given");
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        print_help(out);
        return exit_ok;
    }
    if (command == "--version") {
        out << "Quorvane " << VERSION << "\n";
        return exit_ok;
    }
    for (const Command& known : commands) {
        if (command == known.name) {
            return known.run(args, out, err);
        }
    }
    return usage_error(err, "unknown command '" + command + "'");
}

}  // namespace quorvane::cli
