#pragma once

#include <string>

#include "pdf_limits.hpp"

namespace quorvane {

namespace ocr {
class TextRecogniser;
}

// The PDF is read within `limits`. With a `recogniser`, a page without tables and without text
// gets the lines it recognises on the page as its text lines.
void pdf_to_xlsx(const std::string& pdf_path, const std::string& output,
                 const PdfLimits& limits = {}, const ocr::TextRecogniser* recogniser = nullptr);

}  // namespace quorvane
