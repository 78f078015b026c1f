#include "pdf_from_images.hpp"

#include "errors.hpp"

namespace quorvane {

void pdf_from_images(const std::vector<std::string>& /*files*/, const std::string& /*output*/) {
    throw ConversionError("Images to PDF is not available in this build.");
}

}  // namespace quorvane
