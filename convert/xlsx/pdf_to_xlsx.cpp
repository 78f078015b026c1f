#include "pdf_to_xlsx.hpp"

#include <optional>

#include "core/safe_output.hpp"
#include "core/text.hpp"
#include "ocr/recognise_pdf_page.hpp"
#include "pdf/extract_pdf.hpp"
#include "xlsx/extract_sheet.hpp"
#include "xlsx/layout_sheet.hpp"
#include "xlsx/sheet_writer.hpp"

namespace quorvane {

namespace {

// Recognised lines hold no line breaks, so the page's text splits back into exactly them.
std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// Recognised lines as the one block of a page that had no text.
void add_recognised(extract::PageStructure& page, const std::vector<std::string>& lines) {
    extract::TextBlock block;
    for (const std::string& text : lines) {
        extract::LayoutLine line;
        extract::LayoutWord word;
        word.text = text;
        line.words.push_back(std::move(word));
        block.lines.push_back(std::move(line));
    }
    if (!block.lines.empty()) {
        page.blocks.push_back(std::move(block));
        page.order.insert(page.order.begin(),
                          {extract::FlowItem::Kind::block, page.blocks.size() - 1});
    }
}

void write_layout(const PdfExtractor& pdf, xlsx::SheetWriter& writer, const std::string& output,
                  const ocr::TextRecogniser* recogniser) {
    xlsx::LayoutSheet sheet(writer, output);
    const int pages = pdf.page_count();
    for (int i = 0; i < pages; ++i) {
        extract::PageStructure page = pdf.structure(i);
        if (recogniser != nullptr && page.blocks.empty() && page.tables.empty()) {
            add_recognised(page, recognise_pdf_page(pdf, i, *recogniser));
        }
        sheet.add_page(i + 1, std::move(page));
    }
    sheet.finish();
}

}  // namespace

// One sheet, "PDF Extract": each page's tables, or its text lines where it has none. Rows go
// out as they are made (the sheet is written top to bottom), so memory does not grow with the
// document; the file itself appears only when the workbook is complete.
void pdf_to_xlsx(const std::string& pdf_path, const std::string& output, const PdfLimits& limits,
                 const ocr::TextRecogniser* recogniser, bool layout) {
    // Opened before anything is created in the output's folder: a PDF that cannot be read
    // leaves no trace there.
    std::optional<PdfExtractor> pdf(std::in_place, pdf_path, limits);
    SafeOutput safe(output);
    xlsx::SheetWriter writer(safe.temp_path(), output, "PDF Extract");
    if (layout) {
        write_layout(*pdf, writer, output, recogniser);
        pdf.reset();
        writer.close();
        safe.commit();
        return;
    }
    xlsx::ExtractSheet sheet(writer, output);
    const int pages = pdf->page_count();
    for (int i = 0; i < pages; ++i) {
        const PageExtract page = pdf->page(i, PageParts::tables_or_text);
        if (!page.tables.empty()) {
            sheet.add_table_page(i + 1, page.tables);
        } else if (recogniser != nullptr && trim(page.text).empty()) {
            sheet.add_text_page(i + 1, joined_lines(recognise_pdf_page(*pdf, i, *recogniser)));
        } else {
            sheet.add_text_page(i + 1, page.text);
        }
    }
    pdf.reset();
    writer.close();
    safe.commit();
}

}  // namespace quorvane
