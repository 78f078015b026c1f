/*
 * Each call to this two-argument form throws ConversionError and touches no file.
 */
#include "pdf_to_docx.hpp"

#include "errors.hpp"

namespace quorvane {

void pdf_to_docx(const std::string& /*pdf_path*/, const std::string& /*output*/) {
    throw ConversionError("PDF to DOCX is not available in this build.");
}

}  // namespace quorvane
