#pragma once
// The PNG Paeth filter on RGB or grey rows, as image pages store their pixels before Flate: each
// byte minus the Paeth prediction from the pixel to its left, the one above and the one above left.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace quorvane::image {

inline std::uint8_t paeth_predictor(int left, int up, int up_left) {
    const int p = left + up - up_left;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - up);
    const int pc = std::abs(p - up_left);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left);
}

// Filters `bytes` bytes of `row`, `pixel_bytes` to a pixel, against `previous` (zeros above the
// first row) into `out`.
inline void paeth_filter_row(const std::uint8_t* row, const std::uint8_t* previous,
                             std::size_t bytes, std::size_t pixel_bytes, std::uint8_t* out) {
    for (std::size_t i = 0; i < bytes; ++i) {
        const int left = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
        const int up_left = i >= pixel_bytes ? previous[i - pixel_bytes] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - paeth_predictor(left, previous[i], up_left));
    }
}

inline void paeth_filter_rgb_row(const std::uint8_t* row, const std::uint8_t* previous,
                                 std::size_t bytes, std::uint8_t* out) {
    paeth_filter_row(row, previous, bytes, 3, out);
}

}  // namespace quorvane::image
