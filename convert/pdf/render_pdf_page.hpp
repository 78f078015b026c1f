#pragma once
// One PDF page as a picture, for a caller that has no document open. The document is opened for
// the call and released before it returns, on every path.

#include <string>

#include "core/rgb_image.hpp"
#include "pdf_limits.hpp"

namespace quorvane {

// Renders page `page_index` (0-based) of a PDF into a new RGB image of page width x scale by
// page height x scale pixels, white behind the page. Throws PdfError for a file that cannot be
// opened, for an index outside the document, and when the rendering passes `limits`.
RgbImage render_pdf_page(const std::string& pdf_path, int page_index, double scale = 1.5,
                         const PdfLimits& limits = {});

}  // namespace quorvane
