// warning_cli_driver ARGS...: quorvane-cli's entry point with one thing replaced, the conversion
// of a file: it copies the input to the output, and an input whose name contains "warn" also
// reports a warning, as a converter does when the file is complete but something went wrong
// after it (an Office application that would not quit).

#include <iostream>
#include <string>
#include <vector>

#include "convert_command.hpp"
#include "core/paths.hpp"
#include "core/problem.hpp"
#include "core/safe_output.hpp"
#include "temp_dir.hpp"

namespace {

void convert(const std::string& input, const std::string& output,
             const quorvane::ConversionOptions& options) {
    quorvane::SafeOutput safe(output);
    quorvane::testing::write_file(safe.temp_path(), input);
    safe.commit();
    if (quorvane::path_name(input).find("warn") != std::string::npos && options.warn) {
        options.warn(quorvane::Problem{"AutomationError", input, std::nullopt, "Quit failed"});
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "convert") {
        std::cerr << "usage: warning_cli_driver convert ARGS...\n";
        return 2;
    }
    return quorvane::cli::run_convert(args, std::cout, std::cerr, convert);
}
