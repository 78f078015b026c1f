#pragma once

#include <string>

#include "pdf_limits.hpp"

namespace quorvane {

// The PDF is read, and its textless pages are rendered, within `limits`.
void pdf_to_docx(const std::string& pdf_path, const std::string& output,
                 const PdfLimits& limits = {});

}  // namespace quorvane
