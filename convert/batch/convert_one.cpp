/*
 * Routes one input to one of four converters by the file names alone. route_for picks the route
 * from the input's extension and, for a PDF, from the output's. convert_one then calls the
 * matching member of a Converters set, either one passed in or the engine's own.
 */
#include "convert_one.hpp"

#include "core/errors.hpp"
#include "core/input_kinds.hpp"
#include "core/paths.hpp"

namespace quorvane {

Route route_for(const std::string& path, const std::string& output) {
    const std::string extension = path_extension(path);
    if (is_image_extension(extension)) {
        return Route::images_to_pdf;
    }
    if (is_office_extension(extension)) {
        return Route::office_to_pdf;
    }
    // A PDF is the only input whose route depends on the output: "a.pdf" to "a.xlsx" goes to
    // pdf_to_xlsx, while "a.pdf" to "a.pdf" throws.
    if (extension == ".pdf") {
        const std::string output_suffix = path_extension(output);
        if (output_suffix == ".docx") {
            return Route::pdf_to_docx;
        }
        if (output_suffix == ".xlsx") {
            return Route::pdf_to_xlsx;
        }
        throw ConversionError("PDF output must be DOCX or XLSX.");
    }
    throw ConversionError("Unsupported input type: " + extension);
}

void convert_one(const std::string& path, const std::string& output, const Converters& converters,
                 const ConversionOptions& options) {
    switch (route_for(path, output)) {
        case Route::images_to_pdf:
            // The image converter takes a list, so a single input is passed as a one-element list.
            converters.pdf_from_images({path}, output, options);
            return;
        case Route::office_to_pdf:
            converters.office_to_pdf(path, output, options);
            return;
        case Route::pdf_to_docx:
            converters.pdf_to_docx(path, output, options);
            return;
        case Route::pdf_to_xlsx:
            converters.pdf_to_xlsx(path, output, options);
            return;
    }
}

void convert_one(const std::string& path, const std::string& output,
                 const ConversionOptions& options) {
    convert_one(path, output, engine_converters(), options);
}

}  // namespace quorvane
