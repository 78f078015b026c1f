#pragma once
// Helpers for tests of OOXML packages: running a program and taking its output, and the schema
// check of the shared tools. Reading a package back is package_reader.hpp.

#include <string>
#include <vector>

namespace quorvane::testing {

struct CommandResult {
    int status = -1;     // the exit status, -1 when the program did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs `command` through the shell.
CommandResult run_command(const std::string& command);

// Quotes a text for the shell.
std::string shell_quote(const std::string& text);

// Runs the shared OOXML schema check on a DOCX or XLSX file, against a private copy of the
// schemas (the tool prepares its schema folder in place on first use). `more_wml_parts` are
// WordprocessingML parts the tool does not check itself (numbering, header, footer).
CommandResult check_ooxml_schema(const std::string& file,
                                 const std::vector<std::string>& more_wml_parts = {});

}  // namespace quorvane::testing
