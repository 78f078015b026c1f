#pragma once
// PDF to DOCX: one paragraph per non-blank text line of each page, a page break between pages,
// and a page without text as its picture (rendered at 108 dpi, placed 6.5 inches wide).
//
// The PDF is opened before anything is created beside the output, and read (its textless pages
// rendered too) within `limits`. Throws PdfError naming the file when it cannot be read or passes
// a limit, WriteError or FileError naming the output when the document cannot be written. The
// output is written through SafeOutput: on failure there is no new file and no temporary, and a
// file already at the output is kept as it was.

#include <string>

#include "pdf_limits.hpp"

namespace quorvane {

void pdf_to_docx(const std::string& pdf_path, const std::string& output,
                 const PdfLimits& limits = {});

}  // namespace quorvane
