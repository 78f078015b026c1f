#pragma once
// PDF to XLSX: one sheet, "PDF Extract", with a "Page <n>" heading per page, then the page's
// ruled tables row by row or, for a page without tables, its text lines, one text cell each.
//
// The PDF is opened before anything is created beside the output and read within `limits`.
// Throws PdfError naming the file when it cannot be read or passes a limit; WriteError naming the
// page and the limit when the sheet cannot hold what the page gives (rows, columns, characters in
// a cell), or naming the output when the workbook cannot be written. The output is written
// through SafeOutput: on failure there is no new file and no temporary, and a file already at the
// output is kept as it was.
//
// With a `recogniser` (empty without --ocr), a page without tables and without text gets the lines
// recognised on it (drawn at 300 dpi, in grey) as its text lines; OcrError when recognition
// fails.
//
// With `layout`, the sheet follows the page structure instead (see layout_sheet.hpp): text blocks
// and tables, ruled or not, in reading order, numbers as numbers.

#include <string>

#include "pdf/pdf_limits.hpp"

namespace quorvane {

namespace ocr {
class TextRecogniser;
}

void pdf_to_xlsx(const std::string& pdf_path, const std::string& output,
                 const PdfLimits& limits = {}, const ocr::TextRecogniser* recogniser = nullptr,
                 bool layout = false);

}  // namespace quorvane
