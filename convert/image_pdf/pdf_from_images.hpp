#pragma once
// Images (JPEG, PNG, WEBP, TIFF, BMP, recognised by their content) to one PDF.
//
// Writes one PDF page per image, in order, each page as large as its image at 150 dpi. Images
// that can carry transparency are laid onto white. Every input is opened and checked before the
// output is created; the output is written through SafeOutput. Throws ConversionError for an
// empty list, ImageError or FileError naming the file for an input that cannot be read, and
// WriteError when the PDF cannot be written. On failure there is no new file and no temporary,
// and a file already at the output is kept as it was.

#include <functional>
#include <string>
#include <vector>

#include "core/problem.hpp"

namespace quorvane {

namespace ocr {
class TextRecogniser;
}

struct ImagePdfOptions {
    // Every page of a TIFF and every frame of an animated WEBP become a page each, in order;
    // otherwise the first alone, and `warn` says how many were left.
    bool all_pages = false;
    // Reads each page's words into an invisible text layer over its picture; null: none.
    const ocr::TextRecogniser* ocr = nullptr;
    // Receives a warning that does not fail the conversion (of kind "Warning"); may be empty.
    WarningSink warn;
};

// With `options.ocr`, each page's picture is read (its orientation found first) and the
// confident words are laid over it; a page with none gets no text layer. The pictures are the
// same as without it. Recognition failures throw OcrError.
void pdf_from_images(const std::vector<std::string>& files, const std::string& output,
                     const ImagePdfOptions& options = {});

// The resolution the recogniser is told for an image whose file records `recorded_dpi` (0 for
// none): the scan's own, else 200 dpi. Tesseract's layout analysis takes print much smaller
// than it expects at the resolution it is told for specks, so a guess above the scan's loses
// small print; on scans at 200 and at 300 dpi whose files record nothing, 200 read more words
// than 150 or 300 (docs/ocr.md). A resolution under 100 dpi is a program's default (72, 96),
// not a scanner's, and counts as none.
int image_recognition_dpi(double recorded_dpi);

}  // namespace quorvane
