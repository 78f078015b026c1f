#include "convert_command.hpp"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "batch/batch.hpp"
#include "cli_commands.hpp"
#include "core/errors.hpp"
#include "ocr/languages.hpp"
#include "ocr/text_recogniser.hpp"
#include "pdf_limit_options.hpp"
#include "progress.hpp"
#include "report_writer.hpp"

namespace quorvane::cli {

const char* const convert_help =
    "  quorvane-cli convert --to pdf|docx|xlsx --out DIR [OPTIONS] [PDF LIMITS] FILE...\n"
    "      Converts each FILE into DIR. Images (JPEG, PNG, WEBP, TIFF, BMP) and\n"
    "      Word and Excel documents become <name>.pdf; PDFs become <name>.docx or <name>.xlsx.\n"
    "      --to FORMAT          the target of the batch: pdf, docx or xlsx\n"
    "      --out DIR            the destination folder; it must exist\n"
    "      --keep-going         convert the remaining files after a failure\n"
    "      --jobs N             convert up to N files at once (default: the cores this\n"
    "                           process may use; 1 converts one after another)\n"
    "      --files-from FILE    also convert the files listed in FILE, one path per line\n"
    "                           ('-' reads standard input); they follow the FILEs named\n"
    "      --null               the list of --files-from is separated by NUL characters\n"
    "      --shard I/N          convert only the inputs whose 0-based position in the list\n"
    "                           is I modulo N, for N independent runs over one list\n"
    "      --skip-existing      leave an input whose output exists and is not older\n"
    "      --report FILE        write one JSON line per input to FILE as each one ends\n"
    "      --ocr[=LANG]         read the text of scanned (textless) PDF pages with Tesseract,\n"
    "                           in English or in LANG (eng+deu for several); docx and xlsx only\n"
    "      --layout             rebuild each page's layout: for xlsx, tables found from the\n"
    "                           text's alignment as well as from rules, text around them as\n"
    "                           blocks, numbers and dates stored as such; for docx, paragraphs,\n"
    "                           fonts, headings, lists, tables, pictures, page setup, header\n"
    "                           and footer\n"
    "      Prints 'Converting <name>...' as each file starts (one updating line on a\n"
    "      terminal) and 'Completed: <n> file(s)' at the end. Exit status: 0 all converted,\n"
    "      1 a conversion failed, 2 wrong usage.\n";

namespace {

constexpr const char* convert_usage =
    "usage: quorvane-cli convert --to pdf|docx|xlsx --out DIR [OPTIONS] FILE...\n";

struct ConvertRequest {
    Batch batch;
    std::optional<std::string> files_from;
    bool null_separated = false;
    std::optional<std::string> report;
    std::optional<std::string> ocr_languages;
};

bool parse_positive(const std::string& text, std::size_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value > 0;
}

// The options that take a value, given as "--name VALUE" or "--name=VALUE".
constexpr const char* valued_options[] = {"--to",    "--out",        "--jobs",
                                          "--shard", "--files-from", "--report"};

// Splits "--name=VALUE" or takes the next argument; false when the value is missing.
bool option_value(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                  std::string& value) {
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) {
        return false;
    }
    value = args[++i];
    return true;
}

// Parses the arguments after "convert"; returns an error text for wrong usage, or "--help".
std::optional<std::string> parse_convert(const std::vector<std::string>& args,
                                         ConvertRequest& request) {
    Batch& batch = request.batch;
    batch.jobs = available_cores();
    bool only_files = false;
    std::optional<std::string> target;
    std::optional<std::string> destination;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
            batch.files.push_back(arg);
            continue;
        }
        std::optional<std::string> problem;
        if (take_pdf_limit(args, i, batch.options.pdf, problem)) {
            if (problem) {
                return problem;
            }
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--help" || arg == "-h") {
            return "--help";
        } else if (arg == "--keep-going") {
            batch.keep_going = true;
        } else if (arg == "--skip-existing") {
            batch.skip_existing = true;
        } else if (arg == "--null") {
            request.null_separated = true;
        } else if (arg == "--layout") {
            batch.options.layout = true;
        } else if (arg == "--ocr" || arg.starts_with("--ocr=")) {
            // Only "--ocr=LANG" carries a language: the next argument is always a file.
            request.ocr_languages = arg == "--ocr" ? "eng" : arg.substr(6);
            if (!ocr::parse_languages(*request.ocr_languages)) {
                return "--ocr= needs Tesseract language names such as eng or eng+deu (letters, "
                       "digits and underscores), not '" +
                       *request.ocr_languages + "'";
            }
        } else {
            const char* name = nullptr;
            for (const char* option : valued_options) {
                const std::size_t length = std::strlen(option);
                if (arg.compare(0, length, option) == 0 &&
                    (arg.size() == length || arg[length] == '=')) {
                    name = option;
                }
            }
            if (name == nullptr) {
                return "unknown option " + arg;
            }
            std::string value;
            if (!option_value(args, i, name, value)) {
                return std::string(name) + " needs a value";
            }
            const std::string option(name);
            if (option == "--to") {
                target = value;
            } else if (option == "--out") {
                destination = value;
            } else if (option == "--jobs") {
                if (!parse_positive(value, batch.jobs)) {
                    return "--jobs needs a whole number of at least 1, not '" + value + "'";
                }
            } else if (option == "--shard") {
                batch.shard = parse_shard(value);
                if (!batch.shard) {
                    return "--shard needs I/N with 0 <= I < N, not '" + value + "'";
                }
            } else if (option == "--files-from") {
                request.files_from = value;
            } else {
                request.report = value;
            }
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
    if (request.null_separated && !request.files_from) {
        return "--null needs --files-from";
    }
    if (request.ocr_languages && *parsed == "pdf") {
        return "--ocr needs --to docx or --to xlsx";
    }
    if (batch.options.layout && *parsed == "pdf") {
        return "--layout needs --to docx or --to xlsx";
    }
    batch.target = *parsed;
    batch.destination = *destination;
    return std::nullopt;
}

// The paths of a list, one per line (or NUL-separated); empty entries are skipped and nothing
// else is trimmed, since a file name may begin or end with blanks.
std::vector<std::string> read_list(std::istream& in, char separator) {
    std::vector<std::string> paths;
    std::string entry;
    while (std::getline(in, entry, separator)) {
        if (!entry.empty()) {
            paths.push_back(entry);
        }
    }
    return paths;
}

void add_listed_files(ConvertRequest& request) {
    const char separator = request.null_separated ? '\0' : '\n';
    std::vector<std::string> listed;
    if (*request.files_from == "-") {
        listed = read_list(std::cin, separator);
    } else {
        std::ifstream in(*request.files_from, std::ios::binary);
        if (!in) {
            throw FileError("Cannot open " + *request.files_from + ": " + std::strerror(errno));
        }
        listed = read_list(in, separator);
        if (in.bad()) {
            throw FileError("Cannot read " + *request.files_from);
        }
    }
    request.batch.files.insert(request.batch.files.end(), std::make_move_iterator(listed.begin()),
                               std::make_move_iterator(listed.end()));
}

int usage_error(std::ostream& err, const std::string& problem) {
    err << "quorvane-cli: " << problem << "\n" << convert_usage;
    return exit_usage;
}

}  // namespace

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ConvertRequest request;
    if (const auto problem = parse_convert(args, request)) {
        if (*problem == "--help") {
            out << convert_help << "\n" << pdf_limits_help;
            return exit_ok;
        }
        return usage_error(err, *problem);
    }
    try {
        if (request.files_from) {
            add_listed_files(request);
        }
        if (request.batch.files.empty()) {
            return usage_error(err, "no files to convert");
        }
        // Every language is checked, and its engine loaded, before anything is written.
        if (request.ocr_languages) {
            request.batch.options.ocr =
                std::make_shared<const ocr::TextRecogniser>(*request.ocr_languages);
        }
        std::unique_ptr<ReportWriter> report;
        if (request.report) {
            report = std::make_unique<ReportWriter>(*request.report);
        }
        ProgressPrinter progress(out, err,
                                 &out == &std::cout && ProgressPrinter::stdout_is_terminal(),
                                 request.batch.keep_going, report.get());
        const BatchOutcome outcome = run_batch(request.batch, progress);
        progress.finish(outcome);
        return outcome.failed == 0 ? exit_ok : exit_failed;
    } catch (const std::exception& error) {
        err << failure_summary(error) << "\n";
    } catch (...) {
        err << unknown_failure_summary() << "\n";
    }
    return exit_failed;
}

}  // namespace quorvane::cli
