#pragma once
// PDF to DOCX: one paragraph per non-blank text line of each page, a page break between pages,
// and a page without text as its picture (rendered at 108 dpi, placed 6.5 inches wide).
//
// The PDF is opened before anything is created beside the output, and read (its textless pages
// rendered too) within `limits`. Throws PdfError naming the file when it cannot be read or passes
// a limit, WriteError or FileError naming the output when the document cannot be written. The
// output is written through SafeOutput: on failure there is no new file and no temporary, and a
// file already at the output is kept as it was.
//
// With a `recogniser` (empty without --ocr), the picture of a textless page is followed by the
// lines recognised on it (drawn again at 300 dpi, in grey), as text paragraphs; OcrError when
// recognition fails.

#include <string>

#include "pdf/pdf_limits.hpp"

namespace quorvane {

namespace ocr {
class TextRecogniser;
}

void pdf_to_docx(const std::string& pdf_path, const std::string& output,
                 const PdfLimits& limits = {}, const ocr::TextRecogniser* recogniser = nullptr);

// The same contract, the document rebuilt from each page's structure instead of its lines:
// page setup per section (size, orientation, margins from the text's extent, columns),
// paragraphs joined from lines with their alignment, indents and spacing, formatted runs,
// headings, lists, tables, pictures where they stand (drawn from the page at 144 dpi), and
// lines repeated at the top or bottom of neighbouring pages as the header and footer. A page
// without text is its picture as above; a page of scattered labels keeps its lines as above.
void pdf_to_docx_layout(const std::string& pdf_path, const std::string& output,
                        const PdfLimits& limits = {},
                        const ocr::TextRecogniser* recogniser = nullptr);

}  // namespace quorvane
