#include "extract_command.hpp"

#include "cli_commands.hpp"
#include "core/errors.hpp"
#include "extract_json.hpp"
#include "option_table.hpp"
#include "pdf_limit_options.hpp"

namespace quorvane::cli {

std::string extract_help() {
    return "  quorvane-cli extract [PDF LIMITS] FILE.pdf\n"
           "      Prints what the extractor sees in FILE.pdf as JSON, one object\n"
           "      {\"pages\": [{\"text\": ..., \"tables\": [...]}, ...]}: each page's text lines "
           "and its\n"
           "      ruled tables (rows of cells, null where a merged cell covers one). Exit status:\n"
           "      0 printed, 1 the file could not be read, 2 wrong usage.\n";
}

// Prints nothing but the error when the PDF cannot be read, so that no partial JSON appears.
int run_extract(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PdfLimits limits;
    const ParsedArguments parsed = parse_arguments(args, 1, {pdf_limit_options(limits)});
    if (parsed.help) {
        print_help(out);
        return exit_ok;
    }
    if (parsed.problem) {
        return usage_error(err, *parsed.problem);
    }
    if (parsed.files.size() != 1) {
        return usage_error(err, "extract takes exactly one PDF");
    }
    try {
        out << extraction_json(parsed.files[0], limits);
        return exit_ok;
    } catch (const std::exception& error) {
        err << failure_summary(error) << "\n";
    } catch (...) {
        err << unknown_failure_summary() << "\n";
    }
    return exit_failed;
}

}  // namespace quorvane::cli
