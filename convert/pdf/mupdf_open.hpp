#pragma once

#include <string>

#include "mupdf.hpp"

namespace quorvane::pdf {

// A PDF opened by MuPDF with its own context. The members are released in reverse order: the
// document before the context it was opened with.
struct OpenedPdf {
    ContextHandle ctx;
    DocumentHandle doc;
    int page_count = 0;
};

// Opens the PDF at `path` with no password. Throws PdfError naming the file when it is missing,
// cannot be read, is not a PDF, is damaged beyond repair or needs a password.
OpenedPdf open_pdf(const std::string& path);

}  // namespace quorvane::pdf
