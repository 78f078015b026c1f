#pragma once
// Opening a PDF with MuPDF: the file, its context and its document as one value that releases
// them in the right order.

#include <cstdio>
#include <memory>
#include <string>

#include "core/file_handle.hpp"
#include "mupdf.hpp"

namespace quorvane::pdf {

// A PDF opened by MuPDF with a context of its own. The members are released in reverse order:
// the document before the context it was opened with, and both before the file they read.
struct OpenedPdf {
    FileHandle file;
    ContextHandle ctx;
    DocumentHandle doc;
    int page_count = 0;
};

// Opens the PDF at `path` with no password, in a context that allocates through `budget` (which
// must outlive the result). Throws PdfError naming the file when it is missing, cannot be read,
// is not a PDF, is damaged beyond repair or needs a password; std::bad_alloc when memory ran out.
OpenedPdf open_pdf(const std::string& path, MemoryBudget& budget);

}  // namespace quorvane::pdf
