#pragma once

#include <string>

#include "pdf_limits.hpp"

namespace quorvane {

namespace ocr {
class TextRecogniser;
}

// The PDF is read, and its textless pages are rendered, within `limits`. With a `recogniser`,
// the picture of a textless page is followed by the lines it recognises on the page, as text
// paragraphs.
void pdf_to_docx(const std::string& pdf_path, const std::string& output,
                 const PdfLimits& limits = {}, const ocr::TextRecogniser* recogniser = nullptr);

}  // namespace quorvane
