/*
 * Hands out the engine's real converters as one Converters table, which tests can replace with
 * their own.
 */
#include "convert_one.hpp"
#include "office_to_pdf.hpp"
#include "pdf_from_images.hpp"
#include "pdf_to_docx.hpp"
#include "pdf_to_xlsx.hpp"

namespace quorvane {

const Converters& engine_converters() {
    // Built once, on the first call, and shared by every later caller.
    static const Converters converters{
        .pdf_from_images = pdf_from_images,
        .office_to_pdf = office_to_pdf,
        .pdf_to_docx = pdf_to_docx,
        .pdf_to_xlsx = pdf_to_xlsx,
    };
    return converters;
}

}  // namespace quorvane
