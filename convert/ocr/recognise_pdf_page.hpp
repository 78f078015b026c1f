#pragma once
// The text of a scanned page: the page drawn in grey at recognition_dpi and read by the run's
// recogniser. Throws PdfError naming the file when the page cannot be drawn within the
// document's limits, OcrError when recognition fails.

#include <string>
#include <vector>

#include "ocr/text_recogniser.hpp"
#include "pdf/extract_pdf.hpp"

namespace quorvane {

// The resolution at which a page is drawn for text recognition.
inline constexpr int recognition_dpi = 300;

// The confident text lines of page `index` (0-based) of an open PDF, in reading order.
std::vector<std::string> recognise_pdf_page(const PdfExtractor& pdf, int index,
                                            const ocr::TextRecogniser& recogniser);

}  // namespace quorvane
