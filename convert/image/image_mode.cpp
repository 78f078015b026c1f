/*
 * Computes byte sizes for pixel modes and turns one row of any mode into RGB. bytes_per_pixel
 * gives the bytes per pixel of each mode. image_bytes multiplies width, height and bytes per pixel
 * with an overflow check. held_image_bytes and row_bytes add memory caps on top of it. row_to_rgb
 * dispatches on the mode and writes three bytes per pixel, laying alpha over white.
 */
#include "image/image_mode.hpp"

#include <algorithm>
#include <limits>

#include "core/errors.hpp"

namespace quorvane::image {

std::size_t bytes_per_pixel(PixelMode mode) {
    switch (mode) {
        case PixelMode::l:
        case PixelMode::p:
            return 1;
        case PixelMode::la:
            return 2;
        case PixelMode::rgb:
            return 3;
        case PixelMode::rgba:
        case PixelMode::rgba_premultiplied:
        case PixelMode::cmyk:
            return 4;
    }
    // Only for a value outside the enumerators. It uses the widest size so that buffers are not
    // too small.
    return 4;
}

std::string mode_name(PixelMode mode) {
    switch (mode) {
        case PixelMode::l:
            return "L";
        case PixelMode::la:
            return "LA";
        case PixelMode::rgb:
            return "RGB";
        case PixelMode::rgba:
            return "RGBA";
        case PixelMode::rgba_premultiplied:
            return "RGBa";
        case PixelMode::p:
            return "P";
        case PixelMode::cmyk:
            return "CMYK";
    }
    return "?";
}

std::size_t image_bytes(const std::string& file, std::uint32_t width, std::uint32_t height,
                        std::size_t bytes_per_pixel) {
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    if (width == 0 || height == 0) {
        throw ImageError(file + ": the image has no pixels");
    }
    if (width > max / bytes_per_pixel || height > max / (width * bytes_per_pixel)) {
        throw ImageError(file + ": the image is too large (" + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels)");
    }
    return std::size_t{width} * height * bytes_per_pixel;
}

std::size_t held_image_bytes(const std::string& file, std::uint32_t width, std::uint32_t height,
                             std::size_t bytes_per_pixel) {
    const std::size_t bytes = image_bytes(file, width, height, bytes_per_pixel);
    // The cap is 2^30 bytes. For example, a 20000 x 20000 RGBA image needs 1.6e9 bytes and throws.
    if (bytes > max_held_bytes) {
        throw ImageError(file + ": the image is too large to decode (" + std::to_string(width) +
                         " x " + std::to_string(height) + " pixels)");
    }
    return bytes;
}

std::size_t row_bytes(const std::string& file, std::uint32_t width, PixelMode mode) {
    // A height of 1 reuses the overflow check. The row cap is 2^27 bytes, so RGBA at 40,000,000
    // pixels (160,000,000 bytes) throws.
    const std::size_t bytes = image_bytes(file, width, 1, bytes_per_pixel(mode));
    if (bytes > max_row_bytes) {
        throw ImageError(file + ": the image is too wide to decode (" + std::to_string(width) +
                         " pixels)");
    }
    return bytes;
}

void row_to_rgb(const ImageInfo& info, const std::uint8_t* in, std::uint8_t* out) {
    const std::size_t n = info.width;
    switch (info.mode) {
        case PixelMode::rgb:
            std::copy_n(in, n * 3, out);
            return;
        case PixelMode::l:
            for (std::size_t i = 0; i < n; ++i, out += 3) {
                out[0] = out[1] = out[2] = in[i];
            }
            return;
        case PixelMode::la:
            for (std::size_t i = 0; i < n; ++i, in += 2, out += 3) {
                // For example, black at alpha 128 gives (0 + 127*255 + 127) / 255 = 127.
                out[0] = out[1] = out[2] = over_white(in[0], in[1]);
            }
            return;
        case PixelMode::rgba:
            for (std::size_t i = 0; i < n; ++i, in += 4, out += 3) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = over_white(in[c], in[3]);
                }
            }
            return;
        case PixelMode::rgba_premultiplied:
            // Over white, a premultiplied colour needs no division: c + (255 - alpha). A
            // colour larger than its alpha is invalid; it saturates to white.
            for (std::size_t i = 0; i < n; ++i, in += 4, out += 3) {
                for (int c = 0; c < 3; ++c) {
                    // The sum is computed in int after promotion, so it cannot wrap. For example,
                    // colour 200 at alpha 128 gives 327, which clamps to 255.
                    out[c] = static_cast<std::uint8_t>(std::min(255, in[c] + 255 - in[3]));
                }
            }
            return;
        case PixelMode::p:
            for (std::size_t i = 0; i < n; ++i, out += 3) {
                // Any byte 0..255 indexes the palette directly, so the palette must hold 256
                // entries. The PNG decoder pads it to 256.
                const PaletteEntry& e = info.palette[in[i]];
                out[0] = over_white(e.r, e.a);
                out[1] = over_white(e.g, e.a);
                out[2] = over_white(e.b, e.a);
            }
            return;
        case PixelMode::cmyk:
            // The conversion without a colour profile that image libraries use: each ink and
            // black let through their share of the light, (255 - ink)(255 - black) / 255,
            // rounded to nearest (a product over 255 never falls on a half).
            for (std::size_t i = 0; i < n; ++i, in += 4, out += 3) {
                for (int c = 0; c < 3; ++c) {
                    // Full ink gives 0 and no ink gives 255. For example, ink 128 with no black
                    // gives (127*255 + 127) / 255 = 127. The JPEG decoder has already inverted
                    // Adobe-marked CMYK before rows reach this point.
                    out[c] = static_cast<std::uint8_t>(((255 - in[c]) * (255 - in[3]) + 127) / 255);
                }
            }
            return;
    }
}

}  // namespace quorvane::image
