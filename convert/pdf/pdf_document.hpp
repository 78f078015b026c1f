#pragma once
// A PDF opened for extraction. Opened by path with no password; everything MuPDF holds for it is
// released when the object goes. One object is used by one thread at a time; objects on
// different threads are independent.
//
// The limits hold for opening and for each page read or rendered: past the memory budget the
// call throws PdfError "<path> needs more than <n> MB to read page <p>" (or "to render page
// <p>", "to open"), past the page's time "<path> takes longer than <t> s to read page <p>" (or
// "to render page <p>").

#include <memory>
#include <string>

#include "core/rgb_image.hpp"
#include "extract/page_content.hpp"
#include "extract/page_structure.hpp"
#include "pdf_limits.hpp"

namespace quorvane::pdf {

using extract::PageContent;

class PdfDocument {
  public:
    // Throws PdfError naming the file and saying whether it is missing, not a PDF, damaged
    // beyond repair, or protected by a password.
    explicit PdfDocument(const std::string& path, const PdfLimits& limits = {});
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int page_count() const;
    // The glyphs and painted paths of one page's own content (annotations not included).
    PageContent page_content(int index) const;
    // The page's structure, built within the page's limits like its content; with `text`, the
    // page's text lines (as extract::page_text makes them) from the same reading.
    extract::PageStructure page_structure(int index, std::string* text = nullptr) const;
    // The whole page (annotations included) drawn on white at `scale` pixels per point; the
    // image is round(width x scale) by round(height x scale) pixels, at least 1 x 1.
    RgbImage render_page(int index, double scale) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::pdf
