/*
 * Implements the extract command with the shared option parser: the --layout flag and the PDF
 * limit options are matched from the second word on, and the one remaining word is the PDF. The
 * JSON is built in full before it is written, so when the PDF cannot be read only the failure
 * summary reaches err and the command returns exit_failed.
 */
#include "extract_command.hpp"

#include "cli_commands.hpp"
#include "core/errors.hpp"
#include "extract_json.hpp"
#include "option_table.hpp"
#include "pdf_limit_options.hpp"

namespace quorvane::cli {

namespace {

OptionGroup extract_options(bool& layout) {
    return {.column = 11,
            .options = {{.name = "--layout",
                         .help = "the page structure too: \"tables\" then holds the tables found "
                                 "without\nrules as well, and \"layout\" beside it the fonts, "
                                 "blocks, lines, cells\nwith their spans, pictures and reading "
                                 "order (see the manual page)",
                         .apply = set(layout)}}};
}

}  // namespace

// Renders the option table on a throwaway flag, so the help lists just what the parser accepts.
std::string extract_help() {
    bool unused = false;
    return "  quorvane-cli extract [--layout] [PDF LIMITS] FILE.pdf\n"
           "      Prints what the extractor sees in FILE.pdf as JSON, one object\n"
           "      {\"pages\": [{\"text\": ..., \"tables\": [...]}, ...]}: each page's text lines "
           "and its\n"
           "      ruled tables (rows of cells, null where a merged cell covers one). Exit status:\n"
           "      0 printed, 1 the file could not be read, 2 wrong usage.\n" +
           help_text(extract_options(unused));
}

// Prints nothing but the error when the PDF cannot be read, so that no partial JSON appears.
int run_extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PdfLimits limits;
    bool layout = false;
    const ParsedArguments parsed =
        parse_arguments(args, 1, {extract_options(layout), pdf_limit_options(limits)});
    // Checked before any problem; it prints the help of every command, not only extract's.
    if (parsed.help) {
        print_help(out);
        return exit_ok;
    }
    if (parsed.problem) {
        return usage_error(err, *parsed.problem);
    }
    // No file and two or more files are both usage errors.
    if (parsed.files.size() != 1) {
        return usage_error(err, "extract takes exactly one PDF");
    }
    try {
        out << (layout ? layout_json(parsed.files[0], limits)
                       : extraction_json(parsed.files[0], limits));
        return exit_ok;
    } catch (const std::exception& error) {
        err << failure_summary(error) << "\n";
    } catch (...) {
        err << unknown_failure_summary() << "\n";
    }
    return exit_failed;
}

}  // namespace quorvane::cli
