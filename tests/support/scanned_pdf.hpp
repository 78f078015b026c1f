#pragma once
// Scanned PDFs for tests: pages drawn in grey as a scanner would see them, and PDFs whose pages
// are nothing but such images, with no text layer.

#include <string>
#include <vector>

#include "ocr/text_recogniser.hpp"

namespace quorvane::testing {

// Page `index` (0-based) of a PDF drawn in grey at `dpi`.
ocr::GreyImage scan_page(const std::string& pdf_path, int index, int dpi);

// The tilt that with_scanner_noise turns a page by, about its centre: a point (x, y) of the
// clean page, y downwards, lands at its turn by this angle (x - cx, y - cy) -> (x cos - y sin,
// x sin + y cos).
constexpr double scanner_tilt_degrees = 0.5;

// What a scanner adds: a tilt of 0.5 degrees (bilinear, white where nothing was), a 3 x 3 box
// blur, and 0.5 % of the pixels turned black or white (the same ones on every call).
ocr::GreyImage with_scanner_noise(const ocr::GreyImage& clean);

// A PDF with one page per image, each page as large as its image at the image's dpi.
void write_scanned_pdf(const std::string& path, const std::vector<ocr::GreyImage>& pages);

// The pages of `inputs` one after another in a new PDF.
void join_pdfs(const std::vector<std::string>& inputs, const std::string& output);

// A printed page of text lines in 12-point Helvetica, one every 24 points from the top margin.
void write_text_pdf(const std::string& path, const std::vector<std::string>& lines);

}  // namespace quorvane::testing
