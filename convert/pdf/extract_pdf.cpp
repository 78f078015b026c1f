/*
 * Wraps a PdfDocument that it owns and forwards each call to it, page by page. page reads a page's
 * content once and derives its tables, its text or both from that one reading, as PageParts asks.
 * extract_pdf opens the file and collects every page with both parts.
 */
#include "extract_pdf.hpp"

#include "extract/text_lines.hpp"
#include "pdf/pdf_document.hpp"

namespace quorvane {

PdfExtractor::PdfExtractor(const std::string& pdf_path, const PdfLimits& limits)
    : document_(std::make_unique<pdf::PdfDocument>(pdf_path, limits)) {}

PdfExtractor::~PdfExtractor() = default;

int PdfExtractor::page_count() const {
    return document_->page_count();
}

PageExtract PdfExtractor::page(int index, PageParts parts) const {
    const extract::PageContent content = document_->page_content(index);
    PageExtract result;
    // Tables are found for every choice but PageParts::text.
    if (parts != PageParts::text) {
        result.tables = extract::find_tables(content);
    }
    // With tables_or_text, the text is built only when no table was found; a page with two tables
    // keeps an empty text.
    if (parts != PageParts::tables_or_text || result.tables.empty()) {
        result.text = extract::page_text(content);
    }
    return result;
}

extract::PageStructure PdfExtractor::structure(int index) const {
    return document_->page_structure(index);
}

PdfExtractor::Layout PdfExtractor::layout(int index) const {
    Layout layout;
    // The same reading of the page that gives the structure also fills layout.text.
    layout.structure = document_->page_structure(index, &layout.text);
    return layout;
}

RgbImage PdfExtractor::render_page(int index, double scale) const {
    return document_->render_page(index, scale);
}

pdf::PageScan PdfExtractor::page_scan(int index) const {
    return document_->page_scan(index);
}

std::optional<pdf::PageImage> PdfExtractor::page_image(int index, std::uint32_t image) const {
    return document_->page_image(index, image);
}

std::vector<PageExtract> extract_pdf(const std::string& pdf_path, const PdfLimits& limits) {
    const PdfExtractor extractor(pdf_path, limits);
    std::vector<PageExtract> pages;
    pages.reserve(static_cast<std::size_t>(extractor.page_count()));
    // Each page is read with the default PageParts::text_and_tables.
    for (int i = 0; i < extractor.page_count(); ++i) {
        pages.push_back(extractor.page(i));
    }
    return pages;
}

}  // namespace quorvane
