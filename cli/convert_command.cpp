/*
 * Implements the convert command: a table of options fills a ConvertRequest, whose Batch is the
 * unit of work, and the values that depend on one another are checked once parsing ends.
 * run_convert parses and validates, then installs the interrupt guard, appends any --files-from
 * list, checks the destination, expands folders, loads OCR and the report writer, and hands the
 * batch to run_batch with a progress printer. The exit code ranks failures over warnings over
 * success, and any exception during the run is summarised on err and returns exit_failed.
 */
#include "convert_command.hpp"

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>

#include "batch/batch.hpp"
#include "batch_arguments.hpp"
#include "cli_commands.hpp"
#include "core/cpu_count.hpp"
#include "core/errors.hpp"
#include "inputs.hpp"
#include "interrupt.hpp"
#include "ocr/languages.hpp"
#include "ocr/text_recogniser.hpp"
#include "option_table.hpp"
#include "pdf_limit_options.hpp"
#include "progress.hpp"
#include "report_writer.hpp"

namespace quorvane::cli {

namespace {

constexpr const char* convert_usage =
    "usage: quorvane-cli convert --to pdf|docx|xlsx --out DIR [OPTIONS] FILE...\n";

// Holds the raw values of the options that need checking together in finish_request; options whose
// value stands alone write straight into batch.
struct ConvertRequest {
    Batch batch;
    std::optional<std::string> target;
    std::optional<std::string> destination;
    std::optional<std::string> files_from;
    bool null_separated = false;
    std::optional<std::string> report;
    std::optional<std::string> ocr_languages;
};

// The options of convert, in the order of the help (see option_table.hpp to add one).
OptionGroup convert_options(ConvertRequest& request) {
    Batch& batch = request.batch;
    return {
        .column = 21,
        .options =
            {
                {.name = "--to",
                 .value = "FORMAT",
                 .help = "the target of the batch: pdf, docx or xlsx",
                 .apply = keep(request.target)},
                {.name = "--out",
                 .value = "DIR",
                 .help = "the destination folder; it must exist",
                 .apply = keep(request.destination)},
                {.name = "--keep-going",
                 .help = "convert the remaining files after a failure",
                 .apply = set(batch.keep_going)},
                {.name = "--jobs",
                 .value = "N",
                 .help = "convert up to N files at once (default: the cores this\n"
                         "process may use; 1 converts one after another)",
                 .apply = [&batch](const std::string& value) -> UsageProblem {
                     // A value that does not parse and a value of 0 are both refused, so
                     // batch.jobs is at least 1 whenever it is set here.
                     const auto jobs = parse_whole_number(value);
                     if (!jobs || *jobs == 0) {
                         return "--jobs needs a whole number of at least 1, not '" + value + "'";
                     }
                     batch.jobs = *jobs;
                     return std::nullopt;
                 }},
                {.name = "--files-from",
                 .value = "FILE",
                 .help = "also convert the files listed in FILE, one path per line\n"
                         "('-' reads standard input); they follow the FILEs named",
                 .apply = keep(request.files_from)},
                {.name = "--null",
                 .help = "the list of --files-from is separated by NUL characters",
                 .apply = set(request.null_separated)},
                {.name = "--shard",
                 .value = "I/N",
                 .help = "convert only the inputs whose 0-based position in the list\n"
                         "is I modulo N, for N independent runs over one list",
                 .apply = [&batch](const std::string& value) -> UsageProblem {
                     // Stored before the check, so a bad value leaves batch.shard empty instead of
                     // keeping an earlier --shard.
                     batch.shard = parse_shard(value);
                     if (!batch.shard) {
                         return "--shard needs I/N with 0 <= I < N, not '" + value + "'";
                     }
                     return std::nullopt;
                 }},
                {.name = "--skip-existing",
                 .help = "leave an input whose output exists and is not older",
                 .apply = set(batch.skip_existing)},
                {.name = "--report",
                 .value = "FILE",
                 .help = "write one JSON line per input to FILE as each one ends",
                 .apply = keep(request.report)},
                // The word after "--ocr" is always a file: only "--ocr=LANG" names a language.
                {.name = "--ocr",
                 .value = "LANG",
                 .value_only_joined = true,
                 .value_default = "eng",
                 .help = "read the text of scanned (textless) PDF pages with Tesseract,\n"
                         "in English or in LANG (eng+deu for several); with pdf, lay an\n"
                         "invisible, searchable text layer over each image's page",
                 .apply = [&request](const std::string& value) -> UsageProblem {
                     // The value is stored even when it fails the check; the returned problem
                     // still stops the run before the recogniser is built from it in run_convert.
                     request.ocr_languages = value;
                     if (!ocr::parse_languages(value)) {
                         return "--ocr= needs Tesseract language names such as eng or eng+deu "
                                "(letters, digits and underscores), not '" +
                                value + "'";
                     }
                     return std::nullopt;
                 }},
                {.name = "--layout",
                 .help = "rebuild each page's layout: for xlsx, tables found from the\n"
                         "text's alignment as well as from rules, text around them as\n"
                         "blocks, numbers and dates stored as such; for docx, paragraphs,\n"
                         "fonts, headings, lists, tables, pictures, page setup, header\n"
                         "and footer",
                 .apply = set(batch.options.layout)},
                {.name = "--all-pages",
                 .help = "every page of a TIFF and frame of an animated WEBP becomes a\n"
                         "page (by default only the first)",
                 .apply = set(batch.options.all_pages)},
            },
    };
}

// The checks that need the whole command line; then the request's batch is complete.
UsageProblem finish_request(ConvertRequest& request, std::vector<std::string> files) {
    Batch& batch = request.batch;
    batch.files = std::move(files);
    if (!request.target) {
        return "--to is missing";
    }
    // The lower-cased name is what the batch keeps, so --to PDF gives the target "pdf".
    const std::optional<std::string> target = parse_target(*request.target);
    if (!target) {
        return "unknown target '" + *request.target + "' (use pdf, docx or xlsx)";
    }
    // An empty value counts as missing, the same as no --out at all.
    if (!request.destination || request.destination->empty()) {
        return "--out is missing";
    }
    if (request.null_separated && !request.files_from) {
        return "--null needs --files-from";
    }
    // Compared with the folded name, so --to PDF --layout is refused as well.
    if (batch.options.layout && *target == "pdf") {
        return "--layout needs --to docx or --to xlsx";
    }
    batch.target = *target;
    batch.destination = *request.destination;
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
    // "-" reads the list from standard input instead of a file.
    if (*request.files_from == "-") {
        listed = read_list(std::cin, separator);
    } else {
        // Opened in binary mode, so a carriage return before each newline stays part of the path
        // rather than being translated away.
        std::ifstream in(*request.files_from, std::ios::binary);
        if (!in) {
            throw FileError("Cannot open " + *request.files_from + ": " + std::strerror(errno));
        }
        listed = read_list(in, separator);
        // bad() and not fail(): the read loop itself ends by setting failbit at end of file, so
        // only a bad stream marks a read error.
        if (in.bad()) {
            throw FileError("Cannot read " + *request.files_from);
        }
    }
    // Listed paths go after the files named on the command line, as the help for --files-from
    // says.
    request.batch.files.insert(request.batch.files.end(), std::make_move_iterator(listed.begin()),
                               std::make_move_iterator(listed.end()));
}

int convert_usage_error(std::ostream& err, const std::string& problem) {
    err << "quorvane-cli: " << problem << "\n" << convert_usage;
    return exit_usage;
}

}  // namespace

// Renders the same option table the parser uses, on an unused request, so the help lists exactly
// the options convert accepts, in the same order.
std::string convert_help() {
    ConvertRequest unused;
    return "  quorvane-cli convert --to pdf|docx|xlsx --out DIR [OPTIONS] [PDF LIMITS] FILE...\n"
           "      Converts each FILE into DIR. Images (JPEG, PNG, WEBP, TIFF, BMP) and\n"
           "      Word and Excel documents become <name>.pdf; PDFs become <name>.docx or "
           "<name>.xlsx.\n"
           "      A FILE that is a folder stands for the files beneath it, in the same folders "
           "in DIR.\n" +
           help_text(convert_options(unused)) +
           "      Prints 'Converting <name>...' as each file starts (one updating line on a\n"
           "      terminal) and 'Completed: <n> file(s)' at the end. Exit status: 0 all "
           "converted,\n"
           "      1 a conversion failed, 2 wrong usage, 3 all converted but with warnings.\n";
}

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const ConvertFunction& convert) {
    ConvertRequest request;
    // The default for --jobs; a --jobs option parsed next overrides it.
    request.batch.jobs = usable_cores();
    // Parsing starts after args[0], which is "convert"; the convert options and the PDF limit
    // options, which write into batch.options.pdf, are matched in one pass.
    ParsedArguments parsed = parse_arguments(
        args, 1, {convert_options(request), pdf_limit_options(request.batch.options.pdf)});
    // Help is checked before any problem, so --help prints the help even in an otherwise wrong
    // command line.
    if (parsed.help) {
        out << convert_help() << "\n" << pdf_limits_help();
        return exit_ok;
    }
    if (!parsed.problem) {
        parsed.problem = finish_request(request, std::move(parsed.files));
    }
    if (parsed.problem) {
        return convert_usage_error(err, *parsed.problem);
    }
    // Before any thread starts, so that every thread leaves the signals to the guard's. Only a
    // conversion needs it: it writes files, where extraction only prints.
    const InterruptGuard interrupts;
    try {
        // A list that cannot be opened or read throws, which the catch below turns into
        // exit_failed rather than a usage error.
        if (request.files_from) {
            add_listed_files(request);
        }
        // Checked only after the list is added, so a run whose only input is an empty --files-from
        // list is a usage error.
        if (request.batch.files.empty()) {
            return convert_usage_error(err, "no files to convert");
        }
        require_destination(request.batch.destination);
        // The count it returns is passed on only to progress.finish for the final summary.
        const std::size_t passed_over = expand_folders(request.batch);
        // Every language is checked, and its engine loaded, before anything is written.
        if (request.ocr_languages) {
            request.batch.options.ocr =
                std::make_shared<const ocr::TextRecogniser>(*request.ocr_languages);
        }
        std::unique_ptr<ReportWriter> report;
        if (request.report) {
            report = std::make_unique<ReportWriter>(*request.report);
        }
        // The single updating line is used only when out is the real standard output and that is a
        // terminal. report is declared before progress, so the writer progress borrows outlives
        // it.
        ProgressPrinter progress(out, err,
                                 &out == &std::cout && ProgressPrinter::stdout_is_terminal(),
                                 request.batch.keep_going, report.get());
        const BatchOutcome outcome = run_batch(request.batch, progress, convert);
        progress.finish(outcome, passed_over);
        // Failures outrank warnings: a batch with one failed file and two with warnings returns
        // exit_failed (1), not exit_warnings (3).
        if (outcome.failed > 0) {
            return exit_failed;
        }
        return outcome.with_warnings > 0 ? exit_warnings : exit_ok;
    } catch (const std::exception& error) {
        err << failure_summary(error) << "\n";
    } catch (...) {
        err << unknown_failure_summary() << "\n";
    }
    return exit_failed;
}

}  // namespace quorvane::cli
