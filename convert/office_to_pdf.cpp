/*
 * Every call throws ConversionError, since this build cannot convert Office documents.
 */
#include "office_to_pdf.hpp"

#include "errors.hpp"

namespace quorvane {

void office_to_pdf(const std::string& /*path*/, const std::string& /*output*/) {
    throw ConversionError("Office documents to PDF is not available in this build.");
}

}  // namespace quorvane
