#pragma once
// Images (JPEG, PNG, WEBP, TIFF, BMP, recognised by their content) to one PDF.
//
// Writes one PDF page per image, in order, each page as large as its image at 150 dpi. Images
// that can carry transparency are laid onto white. Every input is opened and checked before the
// output is created; the output is written through SafeOutput. Throws ConversionError for an
// empty list, ImageError or FileError naming the file for an input that cannot be read, and
// WriteError when the PDF cannot be written. On failure there is no new file and no temporary,
// and a file already at the output is kept as it was.

#include <string>
#include <vector>

namespace quorvane {

void pdf_from_images(const std::vector<std::string>& files, const std::string& output);

}  // namespace quorvane
