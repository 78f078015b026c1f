#pragma once
// Reading a page's own content into plain data for the extractor, with a MuPDF device of our own.

#include <string>

#include "extract/page_content.hpp"
#include "font_metrics.hpp"
#include "mupdf.hpp"

namespace quorvane::pdf {

using extract::PageContent;

// Interprets the page's own content stream once (annotations excluded) with a device of our own
// and adds its glyphs and painted subpaths to `content`. `transform` is applied after MuPDF's
// own page transform and must map MuPDF's page space to ours. `cookie` is given to MuPDF (its
// abort flag stops the interpretation); what the device keeps is charged to `budget` while it
// reads; `fonts` gives the glyphs' metrics and keeps what it learnt for the document's next page.
// Throws PdfError "<doing>: <MuPDF's message>" when MuPDF gives up, std::bad_alloc when
// memory or the budget ran out.
// `with_images` also records the box of each image XObject the page paints (see
// run_page_contents for what that risks).
void read_page_content(fz_context* ctx, pdf_page* page, fz_matrix transform, PageContent& content,
                       const std::string& doing, fz_cookie& cookie, MemoryBudget& budget,
                       FontMetrics& fonts, bool with_images = false);

}  // namespace quorvane::pdf
