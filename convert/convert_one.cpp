/*
 * Maps an input's extension to a converter and calls it. Image and Office extensions go to their
 * PDF converters, and a PDF goes to DOCX or XLSX according to the output's suffix. Anything else
 * is refused with ConversionError. Only the PDF converters receive the options' PDF limits.
 */
#include "convert_one.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "errors.hpp"
#include "paths.hpp"

namespace quorvane {

namespace {

// Matched exactly against path_extension's result, so an extension counts only in the spelling
// listed here.
constexpr std::array<std::string_view, 7> image_extensions = {".bmp", ".jpg",  ".jpeg", ".png",
                                                              ".tif", ".tiff", ".webp"};
constexpr std::array<std::string_view, 5> office_extensions = {".doc", ".docx", ".xls", ".xlsx",
                                                               ".xlsm"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, const std::string& extension) {
    return std::find(set.begin(), set.end(), extension) != set.end();
}

}  // namespace

bool is_image_extension(const std::string& extension) {
    return contains(image_extensions, extension);
}

bool is_office_extension(const std::string& extension) {
    return contains(office_extensions, extension);
}

// The branches are tried in order, and ".pdf" is in neither set, so a PDF always reaches its own
// branch.
void convert_one(const std::string& path, const std::string& output, const Converters& converters,
                 const ConversionOptions& options) {
    const std::string extension = path_extension(path);
    if (is_image_extension(extension)) {
        converters.pdf_from_images({path}, output);
    } else if (is_office_extension(extension)) {
        converters.office_to_pdf(path, output);
    } else if (extension == ".pdf") {
        // For "report.pdf" to "report.docx" the suffix is ".docx" and pdf_to_docx runs; to
        // "report.txt" the call throws before any converter is reached.
        const std::string output_suffix = path_extension(output);
        if (output_suffix == ".docx") {
            converters.pdf_to_docx(path, output, options.pdf);
        } else if (output_suffix == ".xlsx") {
            converters.pdf_to_xlsx(path, output, options.pdf);
        } else {
            throw ConversionError("PDF output must be DOCX or XLSX.");
        }
    } else {
        throw ConversionError("Unsupported input type: " + extension);
    }
}

// The same routing, with the engine's own converters.
void convert_one(const std::string& path, const std::string& output,
                 const ConversionOptions& options) {
    convert_one(path, output, engine_converters(), options);
}

}  // namespace quorvane
