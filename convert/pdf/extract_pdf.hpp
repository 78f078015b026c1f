#pragma once
// The text and the ruled tables of a PDF's pages, as the extractor finds them: the one entry that
// `quorvane-cli extract` and the PDF converters share.
//
// The PDF is opened by path with no password and read within `limits`; every call throws
// PdfError naming the file (missing, not a PDF, damaged beyond repair, password-protected, or
// past a limit, with the page) and leaves nothing behind: all MuPDF holds for the document goes
// with the object.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/rgb_image.hpp"
#include "extract/page_structure.hpp"
#include "extract/table_finder.hpp"
#include "pdf_limits.hpp"

namespace quorvane {

namespace pdf {
class PdfDocument;
struct PageScan;
struct PageImage;
}  // namespace pdf

struct PageExtract {
    std::string text;                    // the page's text lines in reading order, "\n" between
    std::vector<extract::Table> tables;  // its ruled tables, top to bottom
};

// What a caller needs of a page: finding tables costs as much as finding the text lines.
enum class PageParts {
    text,             // the text alone
    tables_or_text,   // the tables; the text only for a page without any
    text_and_tables,  // both
};

// An open PDF, read one page at a time, so that a converter writing each page as it goes keeps
// only one page in memory. One object is used by one thread at a time.
class PdfExtractor {
  public:
    explicit PdfExtractor(const std::string& pdf_path, const PdfLimits& limits = {});
    ~PdfExtractor();
    PdfExtractor(const PdfExtractor&) = delete;
    PdfExtractor& operator=(const PdfExtractor&) = delete;

    int page_count() const;
    PageExtract page(int index, PageParts parts = PageParts::text_and_tables) const;
    // The page's layout (styled lines, blocks, columns, ruled and unruled tables, pictures).
    extract::PageStructure structure(int index) const;
    // The layout and the page's text (as `page` gives it), from one reading of the page.
    struct Layout {
        std::string text;
        extract::PageStructure structure;
    };
    Layout layout(int index) const;
    // The whole page drawn on white at `scale` pixels per point, from the document already open.
    RgbImage render_page(int index, double scale) const;
    // The page's images, for reading a scan at its own resolution (pdf_document.hpp).
    pdf::PageScan page_scan(int index) const;
    // One image of the page as the document holds it (pdf_document.hpp).
    std::optional<pdf::PageImage> page_image(int index, std::uint32_t image) const;

  private:
    std::unique_ptr<pdf::PdfDocument> document_;
};

// Every page's text and tables.
std::vector<PageExtract> extract_pdf(const std::string& pdf_path, const PdfLimits& limits = {});

}  // namespace quorvane
