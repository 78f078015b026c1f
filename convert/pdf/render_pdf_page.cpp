#include "render_pdf_page.hpp"

#include "pdf/pdf_document.hpp"

namespace quorvane {

// Each call opens the document anew and releases it before returning, on every path.
RgbImage render_pdf_page(const std::string& pdf_path, int page_index, double scale,
                         const PdfLimits& limits) {
    const pdf::PdfDocument document(pdf_path, limits);
    return document.render_page(page_index, scale);
}

}  // namespace quorvane
