/*
 * Stands in for PDF to XLSX conversion: each call throws ConversionError and touches no file.
 */
#include "pdf_to_xlsx.hpp"

#include "errors.hpp"

namespace quorvane {

void pdf_to_xlsx(const std::string& /*pdf_path*/, const std::string& /*output*/) {
    throw ConversionError("PDF to XLSX is not available in this build.");
}

}  // namespace quorvane
