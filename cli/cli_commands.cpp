#include "cli_commands.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>

#include "batch.hpp"
#include "convert_one.hpp"
#include "errors.hpp"
#include "extract_json.hpp"
#include "progress.hpp"

namespace quorvane::cli {

namespace {

constexpr const char* version_text = "Quorvane 0.1.0";

constexpr const char* usage_text =
    "usage: quorvane-cli convert --to pdf|docx|xlsx --out DIR [--keep-going] [PDF LIMITS] FILE...\n"
    "       quorvane-cli extract [PDF LIMITS] FILE.pdf\n"
    "       quorvane-cli --help | --version\n"
    "PDF LIMITS: [--max-memory MB] [--page-timeout SECONDS]\n";

constexpr const char* help_text =
    "Quorvane converts documents offline, in batches.\n"
    "\n"
    "  quorvane-cli convert --to pdf|docx|xlsx --out DIR [--keep-going] [PDF LIMITS] FILE...\n"
    "      Converts each FILE into DIR, in order. Images (JPEG, PNG, WEBP, TIFF, BMP) and\n"
    "      Word and Excel documents become <name>.pdf; PDFs become <name>.docx or <name>.xlsx.\n"
    "      --to FORMAT    the target of the batch: pdf, docx or xlsx\n"
    "      --out DIR      the destination folder; it must exist\n"
    "      --keep-going   convert the remaining files after a failure\n"
    "      Prints 'Converting <name>...' per file (one updating line on a terminal) and\n"
    "      'Completed: <n> file(s)'. Exit status: 0 all converted, 1 a conversion failed,\n"
    "      2 wrong usage.\n"
    "\n"
    "  quorvane-cli extract [PDF LIMITS] FILE.pdf\n"
    "      Prints what the extractor sees in FILE.pdf as JSON, one object\n"
    "      {\"pages\": [{\"text\": ..., \"tables\": [...]}, ...]}: each page's text lines and its\n"
    "      ruled tables (rows of cells, null where a merged cell covers one). Exit status:\n"
    "      0 printed, 1 the file could not be read, 2 wrong usage.\n"
    "\n"
    "  PDF LIMITS, for reading each PDF; a PDF that needs more fails with an error:\n"
    "      --max-memory MB         the memory one PDF may take (default 1024)\n"
    "      --page-timeout SECONDS  the time one page may take to be read or drawn (default 60)\n"
    "\n"
    "  --help      shows this text\n"
    "  --version   prints the version\n";

struct ConvertOptions {
    std::string target;
    std::string destination;
    bool keep_going = false;
    ConversionOptions conversion;
    std::vector<std::string> files;
};

int usage_error(std::ostream& err, const std::string& problem) {
    err << "quorvane-cli: " << problem << "\n" << usage_text;
    return exit_usage;
}

// A whole number of megabytes above 0 that fits in bytes.
std::optional<std::size_t> parse_megabytes(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > std::numeric_limits<std::size_t>::max() >> 20) {
        return std::nullopt;
    }
    return value << 20;
}

// A number of seconds above 0 in decimals ("60", "0.5"), as whole milliseconds, at least one.
std::optional<std::chrono::milliseconds> parse_seconds(const std::string& text) {
    const std::size_t point = text.find('.');
    const bool digits_only =
        !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos &&
        (point == std::string::npos || text.find('.', point + 1) == std::string::npos);
    double value = 0;
    if (!digits_only ||
        std::from_chars(text.data(), text.data() + text.size(), value).ptr !=
            text.data() + text.size() ||
        !(value > 0) || value > 1e9) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(value * 1000)));
}

// Takes a PDF limit option at args[i] ("--max-memory MB", "--page-timeout SECONDS", or either
// as --name=value) into `limits`, moving `i` past its value. Returns false for any other
// argument; `problem` tells what is wrong with the option when it is one.
bool take_pdf_limit(const std::vector<std::string>& args, std::size_t& i, PdfLimits& limits,
                    std::optional<std::string>& problem) {
    const std::string& arg = args[i];
    const std::string name = arg.substr(0, arg.find('='));
    if (name != "--max-memory" && name != "--page-timeout") {
        return false;
    }
    std::string value;
    if (name.size() < arg.size()) {
        value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
        value = args[++i];
    } else {
        problem = name + " needs a value";
        return true;
    }
    if (name == "--max-memory") {
        if (const auto bytes = parse_megabytes(value)) {
            limits.max_memory_bytes = *bytes;
        } else {
            problem = "--max-memory needs a whole number of megabytes above 0, not '" + value + "'";
        }
    } else if (const auto time = parse_seconds(value)) {
        limits.page_timeout = *time;
    } else {
        problem = "--page-timeout needs a number of seconds above 0, not '" + value + "'";
    }
    return true;
}

// Parses the arguments after "convert"; returns an error text for wrong usage.
std::optional<std::string> parse_convert(const std::vector<std::string>& args,
                                         ConvertOptions& options) {
    bool only_files = false;
    std::optional<std::string> target;
    std::optional<std::string> destination;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::optional<std::string> problem;
        if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
        } else if (take_pdf_limit(args, i, options.conversion.pdf, problem)) {
            if (problem) {
                return problem;
            }
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--keep-going") {
            options.keep_going = true;
        } else if (arg == "--to" || arg == "--out") {
            if (i + 1 >= args.size()) {
                return arg + " needs a value";
            }
            (arg == "--to" ? target : destination) = args[++i];
        } else if (arg.starts_with("--to=")) {
            target = arg.substr(5);
        } else if (arg.starts_with("--out=")) {
            destination = arg.substr(6);
        } else {
            return "unknown option " + arg;
        }
    }
    if (!target) {
        return "--to is missing";
    }
    const std::optional<std::string> parsed = parse_target(*target);
    if (!parsed) {
        return "unknown target '" + *target + "' (use pdf, docx or xlsx)";
    }
    if (!destination || destination->empty()) {
        return "--out is missing";
    }
    if (options.files.empty()) {
        return "no files to convert";
    }
    options.target = *parsed;
    options.destination = *destination;
    return std::nullopt;
}

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << help_text;
            return exit_ok;
        }
    }
    ConvertOptions options;
    if (const auto problem = parse_convert(args, options)) {
        return usage_error(err, *problem);
    }
    ProgressPrinter progress(out, err, &out == &std::cout && ProgressPrinter::stdout_is_terminal(),
                             options.keep_going);
    const BatchOutcome outcome = run_batch(
        options.files, options.target, options.destination, progress,
        [&options](const std::string& path, const std::string& output) {
            convert_one(path, output, options.conversion);
        },
        options.keep_going);
    progress.finish(outcome);
    return outcome.failed == 0 ? exit_ok : exit_failed;
}

// Prints nothing but the error when the PDF cannot be read, so that no partial JSON appears.
int run_extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    PdfLimits limits;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            out << help_text;
            return exit_ok;
        }
        std::optional<std::string> problem;
        if (take_pdf_limit(args, i, limits, problem)) {
            if (problem) {
                return usage_error(err, *problem);
            }
            continue;
        }
        if (args[i].starts_with("-") && args[i] != "-") {
            return usage_error(err, "unknown option " + args[i]);
        }
        files.push_back(args[i]);
    }
    if (files.size() != 1) {
        return usage_error(err, "extract takes exactly one PDF");
    }
    try {
        out << extraction_json(files[0], limits);
        return exit_ok;
    } catch (const std::exception& error) {
        err << failure_summary(error) << "\n";
    } catch (...) {
        err << unknown_failure_summary() << "\n";
    }
    return exit_failed;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return usage_error(err, "no command given");
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << help_text;
        return exit_ok;
    }
    if (command == "--version") {
        out << version_text << "\n";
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
