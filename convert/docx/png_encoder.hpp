#pragma once
// PNG encoding of a page picture for the DOCX package, in memory, through libpng.

#include <cstdint>
#include <string>
#include <vector>

#include "core/rgb_image.hpp"

namespace quorvane::docx {

// The image as a PNG file in memory. Throws WriteError naming `output`, the document the
// picture is meant for, when libpng fails.
std::vector<std::uint8_t> encode_png(const RgbImage& image, const std::string& output);

// `channels` 8-bit samples a pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), rows top first
// without padding, as a PNG file of that colour type.
std::vector<std::uint8_t> encode_png(int width, int height, int channels,
                                     const std::vector<std::uint8_t>& pixels,
                                     const std::string& output);

}  // namespace quorvane::docx
