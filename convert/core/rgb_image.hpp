#pragma once
// The engine's one picture type: what rendering a page gives and what the DOCX writer stores.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane {

// An image with three 8-bit channels and no alpha, rows top to bottom, no padding between rows.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3 bytes

    std::size_t row_bytes() const { return static_cast<std::size_t>(width) * 3; }
};

}  // namespace quorvane
