/*
 * Binds each route of convert_one to the engine's converter for it and turns the shared
 * ConversionOptions into what each converter takes. Images get the all-pages switch, the
 * recogniser and the warning sink, and Office files get only the sink. PDF inputs get the PDF
 * limits and the recogniser.
 */
#include "automation/office_to_pdf.hpp"
#include "convert_one.hpp"
#include "docx/pdf_to_docx.hpp"
#include "image_pdf/pdf_from_images.hpp"
#include "xlsx/pdf_to_xlsx.hpp"

namespace quorvane {

const Converters& engine_converters() {
    // Built once, on the first call, and shared by every later caller; the initialisation of a
    // function-local static is thread-safe.
    static const Converters converters{
        .pdf_from_images =
            [](const std::vector<std::string>& files, const std::string& output,
               const ConversionOptions& options) {
                // The recogniser is lent as a raw pointer, and the shared_ptr in options keeps it
                // alive for the whole call.
                pdf_from_images(files, output,
                                ImagePdfOptions{.all_pages = options.all_pages,
                                                .ocr = options.ocr.get(),
                                                .warn = options.warn});
            },
        .office_to_pdf =
            [](const std::string& path, const std::string& output,
               const ConversionOptions& options) { office_to_pdf(path, output, options.warn); },
        .pdf_to_docx =
            [](const std::string& pdf_path, const std::string& output,
               const ConversionOptions& options) {
                // DOCX has a separate converter for layout mode, while XLSX takes the flag as an
                // argument.
                if (options.layout) {
                    pdf_to_docx_layout(pdf_path, output, options.pdf, options.ocr.get());
                } else {
                    pdf_to_docx(pdf_path, output, options.pdf, options.ocr.get());
                }
            },
        .pdf_to_xlsx =
            [](const std::string& pdf_path, const std::string& output,
               const ConversionOptions& options) {
                pdf_to_xlsx(pdf_path, output, options.pdf, options.ocr.get(), options.layout);
            },
    };
    return converters;
}

}  // namespace quorvane
