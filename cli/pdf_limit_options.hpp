#pragma once
// The options that bound the work of reading one PDF, shared by convert and extract.

#include "option_table.hpp"
#include "pdf/pdf_limits.hpp"

namespace quorvane::cli {

// --max-memory MB and --page-timeout SECONDS, taken into `limits`.
OptionGroup pdf_limit_options(PdfLimits& limits);

// Their lines of the help text.
std::string pdf_limits_help();

}  // namespace quorvane::cli
