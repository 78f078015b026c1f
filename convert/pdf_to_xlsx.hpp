#pragma once

#include <string>

#include "pdf_limits.hpp"

namespace quorvane {

// The PDF is read within `limits`.
void pdf_to_xlsx(const std::string& pdf_path, const std::string& output,
                 const PdfLimits& limits = {});

}  // namespace quorvane
