#pragma once

#include <string>
#include <vector>

#include "ocr/text_recogniser.hpp"
#include "pdf/pdf_document.hpp"

namespace quorvane {

// The resolution at which a page is drawn for text recognition.
inline constexpr int recognition_dpi = 300;

// The confident text lines of page `index` (0-based) of an open PDF, read by `recogniser` from
// the page drawn in grey at recognition_dpi. Throws PdfError when the page cannot be drawn
// (within the document's limits) and OcrError when recognition fails.
std::vector<std::string> recognise_pdf_page(const pdf::PdfDocument& pdf, int index,
                                            const ocr::TextRecogniser& recogniser);

}  // namespace quorvane
