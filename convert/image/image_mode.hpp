#pragma once
// How a row of each pixel mode becomes an RGB row: modes that carry alpha (RGBA, LA, and P
// through its palette's alpha) are laid onto white; every other mode is converted straight.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image_decoder.hpp"

namespace quorvane::image {

std::size_t bytes_per_pixel(PixelMode mode);
std::string mode_name(PixelMode mode);

// The most memory that one decoded image, or one buffer of a decoder, may take.
inline constexpr std::size_t max_held_bytes = std::size_t{1} << 30;
// The most one row may take: tens of millions of pixels, far wider than any real image.
inline constexpr std::size_t max_row_bytes = max_held_bytes / 8;

// Bytes of one row of `width` pixels; throws ImageError naming `file` when that passes
// max_row_bytes. Decoders and the converter hold a few rows at once, and a header can declare
// a width of billions of pixels: rows of gigabytes each, long before a decoder finds out that
// the data is not there.
std::size_t row_bytes(const std::string& file, std::uint32_t width, PixelMode mode);
// Bytes of a whole image, for decoders that must hold one; throws ImageError naming `file`
// when that overflows.
std::size_t image_bytes(const std::string& file, std::uint32_t width, std::uint32_t height,
                        std::size_t bytes_per_pixel);
// image_bytes for a decoder that must hold the whole decoded image (interlaced PNG, run-length
// BMP), where a few bytes of file can declare any size: throws ImageError naming `file` above
// max_held_bytes, so that a damaged or hostile header cannot make a conversion take all memory.
std::size_t held_image_bytes(const std::string& file, std::uint32_t width, std::uint32_t height,
                             std::size_t bytes_per_pixel);

// One colour component of `colour` at `alpha` over white, rounded to nearest.
inline std::uint8_t over_white(std::uint8_t colour, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((alpha * colour + (255 - alpha) * 255 + 127) / 255);
}

// Converts one row of `info.width` pixels in `info.mode` to RGB (`width * 3` bytes).
void row_to_rgb(const ImageInfo& info, const std::uint8_t* row, std::uint8_t* rgb);

}  // namespace quorvane::image
