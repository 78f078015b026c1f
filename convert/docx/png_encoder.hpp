#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rgb_image.hpp"

namespace quorvane::docx {

// The image as a PNG file in memory. Throws WriteError naming `output`, the document the
// picture is meant for, when libpng fails.
std::vector<std::uint8_t> encode_png(const RgbImage& image, const std::string& output);

}  // namespace quorvane::docx
