#pragma once
// What a converter is given besides its two paths: the settings of the batch it belongs to (the
// defaults suit every input) and a way to report something that went wrong without failing the
// conversion.

#include <functional>
#include <memory>
#include <string>

#include "pdf/pdf_limits.hpp"

namespace quorvane {

namespace ocr {
class TextRecogniser;
}

// Receives a failure summary ("<kind>: <message>") that did not cost the output, such as a
// helper application that could not be ended after the output was committed.
using WarningSink = std::function<void(const std::string& summary)>;

struct ConversionOptions {
    PdfLimits pdf{};
    WarningSink warn{};  // empty: warnings are dropped
    // Reads the text of a PDF's textless pages into DOCX and XLSX; empty: no recognition.
    std::shared_ptr<const ocr::TextRecogniser> ocr{};
    // Rebuilds the page's layout instead of writing its lines and ruled tables as they come:
    // in XLSX tables found from the text's alignment and numbers as numbers; in DOCX
    // paragraphs, fonts, lists, tables, pictures and page setup.
    bool layout = false;
};

}  // namespace quorvane
