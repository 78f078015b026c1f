/*
 * Dispatches one command line to the command named by its first word, and holds the shared help
 * and usage text. run answers help and version itself, hands convert to run_convert, and handles
 * extract here. For extract it reads the --layout flag and the PDF limit options word by word,
 * takes every other word as a file, and writes the extraction JSON only once it is built in full.
 * Usage problems go to err with the usage lines and return exit_usage; a PDF that cannot be read
 * returns exit_failed.
 */
#include "cli_commands.hpp"

#include <iostream>
#include <optional>

#include "convert_command.hpp"
#include "core/errors.hpp"
#include "extract_json.hpp"
#include "pdf_limit_options.hpp"
#include "version.hpp"

namespace quorvane::cli {

namespace {

// Printed after every usage problem, beneath the one-line description of what went wrong.
constexpr const char* usage_text =
    "usage: quorvane-cli convert --to pdf|docx|xlsx --out DIR [OPTIONS] FILE...\n"
    "       quorvane-cli extract [--layout] [PDF LIMITS] FILE.pdf\n"
    "       quorvane-cli --help | --version\n";

constexpr const char* extract_help =
    "  quorvane-cli extract [--layout] [PDF LIMITS] FILE.pdf\n"
    "      Prints what the extractor sees in FILE.pdf as JSON, one object\n"
    "      {\"pages\": [{\"text\": ..., \"tables\": [...]}, ...]}: each page's text lines and its\n"
    "      ruled tables (rows of cells, null where a merged cell covers one). Exit status:\n"
    "      0 printed, 1 the file could not be read, 2 wrong usage.\n"
    "      --layout   the page structure too: \"tables\" then holds the tables found without\n"
    "                 rules as well, and \"layout\" beside it the fonts, blocks, lines, cells\n"
    "                 with their spans, pictures and reading order (see the manual page)\n";

void print_help(std::ostream& out) {
    out << "Quorvane converts documents offline, in batches.\n\n"
        << convert_help << "\n"
        << extract_help << "\n"
        << pdf_limits_help << "\n"
        << "  --help      shows this text\n"
           "  --version   prints the version\n";
}

int usage_error(std::ostream& err, const std::string& problem) {
    err << "quorvane-cli: " << problem << "\n" << usage_text;
    return exit_usage;
}

// Prints nothing but the error when the PDF cannot be read, so that no partial JSON appears.
int run_extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    PdfLimits limits;
    bool layout = false;
    // Starts at 1 because args[0] is the word "extract"; --help wins over any problem that comes
    // later in the line, but a problem earlier in the line returns first.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            print_help(out);
            return exit_ok;
        }
        if (args[i] == "--layout") {
            layout = true;
            continue;
        }
        std::optional<std::string> problem;
        // A true return is treated as a word taken by the limit options; a problem set with it
        // means the option was recognised but is a usage error.
        if (take_pdf_limit(args, i, limits, problem)) {
            if (problem) {
                return usage_error(err, *problem);
            }
            continue;
        }
        // A lone "-" is kept as a file name, while any other word starting with a dash is
        // rejected.
        if (args[i].starts_with("-") && args[i] != "-") {
            return usage_error(err, "unknown option " + args[i]);
        }
        files.push_back(args[i]);
    }
    if (files.size() != 1) {
        return usage_error(err, "extract takes exactly one PDF");
    }
    try {
        // The whole JSON string is built before anything is written, so a throw from either
        // builder leaves out untouched.
        out << (layout ? layout_json(files[0], limits) : extraction_json(files[0], limits));
        return exit_ok;
    } catch (const std::exception& error) {
        err << failure_summary(error) << "\n";
    } catch (...) {
        err << unknown_failure_summary() << "\n";
    }
    return exit_failed;
}

}  // namespace

// Only args[0] picks the command; convert and extract get the whole list and skip its first word
// themselves.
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
    if (command == "convert") {
        return run_convert(args, out, err);
    }
    if (command == "extract") {
        return run_extract(args, out, err);
    }
    return usage_error(err, "unknown command '" + command + "'");
}

}  // namespace quorvane::cli
