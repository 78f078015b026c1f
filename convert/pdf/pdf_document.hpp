#pragma once
// A PDF opened for extraction. Opened by path with no password; everything MuPDF holds for it is
// released when the object goes.

#include <memory>
#include <string>

#include "page_content.hpp"

namespace quorvane::pdf {

class PdfDocument {
  public:
    // Throws PdfError naming the file and saying whether it is missing, not a PDF, damaged
    // beyond repair, or protected by a password.
    explicit PdfDocument(const std::string& path);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int page_count() const;
    // The glyphs and painted paths of one page's own content (annotations not included).
    PageContent page_content(int index) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::pdf
