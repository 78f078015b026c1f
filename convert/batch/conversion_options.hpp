#pragma once
// What a converter is given besides its two paths: the settings of the batch it belongs to (the
// defaults suit every input) and a way to report something that went wrong without failing the
// conversion.

#include <memory>
#include <string>

#include "core/problem.hpp"
#include "pdf/pdf_limits.hpp"

namespace quorvane {

namespace ocr {
class TextRecogniser;
}

struct ConversionOptions {
    PdfLimits pdf{};
    WarningSink warn{};  // empty: warnings are dropped
    // Reads the text of a PDF's textless pages into DOCX and XLSX, and of images into a text
    // layer of their PDF; empty: no recognition.
    std::shared_ptr<const ocr::TextRecogniser> ocr{};
    // Every page of a TIFF and frame of an animated WEBP becomes a PDF page (else the first).
    bool all_pages = false;
    // Rebuilds the page's layout instead of writing its lines and ruled tables as they come:
    // in XLSX tables found from the text's alignment and numbers as numbers; in DOCX
    // paragraphs, fonts, lists, tables, pictures and page setup.
    bool layout = false;
};

}  // namespace quorvane
