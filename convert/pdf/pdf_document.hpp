#pragma once
// A PDF opened for extraction. Opened by path with no password; everything MuPDF holds for it is
// released when the object goes. One object is used by one thread at a time; objects on
// different threads are independent.
//
// The limits hold for opening and for each page read or rendered: past the memory budget the
// call throws PdfError "<path> needs more than <n> MB to read page <p>" (or "to render page
// <p>", "to open"), past the page's time "<path> takes longer than <t> s to read page <p>" (or
// "to render page <p>").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rgb_image.hpp"
#include "extract/page_content.hpp"
#include "extract/page_structure.hpp"
#include "pdf_limits.hpp"

namespace quorvane::pdf {

using extract::PageContent;

// A page's images, for reading a scan at its own resolution.
struct PageScan {
    int images = 0;
    // Pixels per inch of the finest image as drawn; 0 without images.
    double finest_dpi = 0;
    // When the page's one mark is one upright, opaque image covering it: that image's own
    // pixels, and its pixels per inch on the page.
    std::optional<RgbImage> covering;
    double covering_dpi = 0;
};

// An image a page paints, as the document holds it: the JPEG file of its own stream where it is
// one that a word processor shows as the page does, else its decoded pixels at its own
// resolution (its soft mask, if any, as the alpha channel).
struct PageImage {
    std::string jpeg;  // the JPEG file, or empty
    int width = 0;
    int height = 0;
    int channels = 0;                  // of `pixels`: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::vector<std::uint8_t> pixels;  // rows top first, alpha not premultiplied
};

class PdfDocument {
  public:
    // Throws PdfError naming the file and saying whether it is missing, not a PDF, damaged
    // beyond repair, or protected by a password.
    explicit PdfDocument(const std::string& path, const PdfLimits& limits = {});
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int page_count() const;
    // The glyphs and painted paths of one page's own content (annotations not included), and
    // `with_images` the boxes of the images it paints too.
    PageContent page_content(int index, bool with_images = false) const;
    // The page's structure, built within the page's limits like its content; with `text`, the
    // page's text lines (as extract::page_text makes them) from the same reading. The pictures
    // come from a reading with images; where the images fail it (a broken or oversized one),
    // the page is read again without them, so that its text and tables still come out.
    extract::PageStructure page_structure(int index, std::string* text = nullptr) const;
    // The whole page (annotations included) drawn on white at `scale` pixels per point; the
    // image is round(width x scale) by round(height x scale) pixels, at least 1 x 1.
    RgbImage render_page(int index, double scale) const;
    // The images of one page's own content, the covering one decoded at its own resolution;
    // within the limits, as page_content is.
    PageScan page_scan(int index) const;
    // The page's image of `image` (extract::ImageBox::index), within the limits as page_content
    // is; nullopt when the page has no such image or draws it turned or mirrored, so that its
    // pixels do not stand as on the page.
    std::optional<PageImage> page_image(int index, std::uint32_t image) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::pdf
