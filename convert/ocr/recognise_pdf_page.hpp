#pragma once
// The text of a scanned page, read by the run's recogniser at the scan's own resolution: a page
// that is one upright image covering it is read in that image's own pixels; any other is drawn
// in grey at the resolution of its finest image, between min_drawing_dpi and max_drawing_dpi
// (recognition_dpi for a page without images). Throws PdfError naming the file when the page cannot
// be drawn within the document's limits, OcrError when recognition fails.

#include <string>
#include <vector>

#include "ocr/text_recogniser.hpp"
#include "pdf/extract_pdf.hpp"

namespace quorvane {

namespace pdf {
struct PageScan;
}

// The resolution at which a page without images is drawn for text recognition.
inline constexpr int recognition_dpi = 300;
// Below 200 dpi small print breaks up; above 400 a page costs time and memory for nothing.
inline constexpr int min_drawing_dpi = 200;
inline constexpr int max_drawing_dpi = 400;

// The resolution at which a page that is not one covering image is drawn.
int drawing_dpi(const pdf::PageScan& scan);

// The resolution Tesseract is told for a page that is one image laid out at `laid_out_dpi`: that
// figure, but min_drawing_dpi where it is less. Such a page is a scan given a nominal size (our
// image converter lays every image out at 150 dpi, other tools at 72 or 96), and Tesseract's
// layout analysis, told the nominal figure, takes the print for larger than it is.
int covering_recognition_dpi(double laid_out_dpi);

// The confident text lines of page `index` (0-based) of an open PDF, in reading order.
std::vector<std::string> recognise_pdf_page(const PdfExtractor& pdf, int index,
                                            const ocr::TextRecogniser& recogniser);

}  // namespace quorvane
