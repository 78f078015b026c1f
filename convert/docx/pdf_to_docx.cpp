#include "pdf_to_docx.hpp"

#include <cstdint>
#include <optional>

#include "core/safe_output.hpp"
#include "core/text.hpp"
#include "docx/docx_writer.hpp"
#include "ocr/recognise_pdf_page.hpp"
#include "pdf/extract_pdf.hpp"

namespace quorvane {

namespace {

constexpr double picture_scale = 1.5;                  // 108 pixels per inch
constexpr std::int64_t picture_width_emu = 5'943'600;  // 6.5 inches
constexpr double space_after_points = 3;

}  // namespace

// Each page's text becomes one paragraph per non-blank trimmed line; a page without text becomes
// its picture. The picture goes from memory straight into the package, so no file of its own is
// ever written beside the user's files.
void pdf_to_docx(const std::string& pdf_path, const std::string& output, const PdfLimits& limits,
                 const ocr::TextRecogniser* recogniser) {
    // Opened before anything is created in the output's folder: a PDF that cannot be read
    // leaves no trace there.
    std::optional<PdfExtractor> pdf(std::in_place, pdf_path, limits);
    SafeOutput safe(output);
    docx::DocxWriter writer(safe.temp_path(), output);
    const int pages = pdf->page_count();
    for (int i = 0; i < pages; ++i) {
        if (i > 0) {
            writer.page_break();
        }
        const std::string text = pdf->page(i, PageParts::text).text;
        if (trim(text).empty()) {
            writer.picture_paragraph(pdf->render_page(i, picture_scale), picture_width_emu);
            if (recogniser != nullptr) {
                for (const std::string& line : recognise_pdf_page(*pdf, i, *recogniser)) {
                    writer.text_paragraph(line, space_after_points);
                }
            }
            continue;
        }
        for (const std::string& line : split_lines(text)) {
            const std::string trimmed = trim(line);
            if (!trimmed.empty()) {
                writer.text_paragraph(trimmed, space_after_points);
            }
        }
    }
    pdf.reset();
    writer.finish();
    safe.commit();
}

}  // namespace quorvane
