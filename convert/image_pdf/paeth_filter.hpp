#pragma once
// The PNG filters on the rows image pages store before Flate. Paeth (each byte minus the Paeth
// prediction from the pixel to its left, the one above and the one above left) for RGB, which
// suits photographs and drawings alike; for grey rows, the best of the five for each row.

#include <algorithm>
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

// Filters a row of grey bytes with the PNG filter (none, sub, up, average or Paeth) whose
// output has the least sum of magnitudes (each byte read as signed), the choice PNG encoders
// make: a scan's white margins and flat areas come out as runs that compress far better than
// after Paeth alone. Writes the filter's type and then the filtered bytes into `out`
// (`bytes` + 1 of them); `trial` is room for one more such row.
inline void best_filter_grey_row(const std::uint8_t* row, const std::uint8_t* previous,
                                 std::size_t bytes, std::uint8_t* out, std::uint8_t* trial) {
    const auto filtered = [&](int type, std::size_t i) -> std::uint8_t {
        const int left = i >= 1 ? row[i - 1] : 0;
        const int up = previous[i];
        switch (type) {
            case 0:
                return row[i];
            case 1:
                return static_cast<std::uint8_t>(row[i] - left);
            case 2:
                return static_cast<std::uint8_t>(row[i] - up);
            case 3:
                return static_cast<std::uint8_t>(row[i] - (left + up) / 2);
            default:
                return static_cast<std::uint8_t>(
                    row[i] - paeth_predictor(left, up, i >= 1 ? previous[i - 1] : 0));
        }
    };
    std::uint64_t best_sum = ~std::uint64_t{0};
    for (int type = 0; type <= 4; ++type) {
        trial[0] = static_cast<std::uint8_t>(type);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint8_t value = filtered(type, i);
            trial[i + 1] = value;
            sum += value < 128 ? value : 256U - value;
        }
        if (sum < best_sum) {
            best_sum = sum;
            std::copy_n(trial, bytes + 1, out);
        }
    }
}

inline void paeth_filter_rgb_row(const std::uint8_t* row, const std::uint8_t* previous,
                                 std::size_t bytes, std::uint8_t* out) {
    paeth_filter_row(row, previous, bytes, 3, out);
}

}  // namespace quorvane::image
