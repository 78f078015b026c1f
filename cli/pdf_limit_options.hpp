#pragma once
// The options that bound the work of reading one PDF, shared by convert and extract.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pdf/pdf_limits.hpp"

namespace quorvane::cli {

// Takes a PDF limit option at args[i] ("--max-memory MB", "--page-timeout SECONDS", or either
// as --name=value) into `limits`, moving `i` past its value. Returns false for any other
// argument; `problem` tells what is wrong with the option when it is one.
bool take_pdf_limit(const std::vector<std::string>& args, std::size_t& i, PdfLimits& limits,
                    std::optional<std::string>& problem);

// Their lines of the help text.
extern const char* const pdf_limits_help;

}  // namespace quorvane::cli
