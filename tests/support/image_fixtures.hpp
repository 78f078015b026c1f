#pragma once
// Small images for the tests, written with the codec libraries (BMP by hand), and the pages of
// a written PDF read back with qpdf.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

struct PngFixture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colour_type = 2;  // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    std::vector<std::uint8_t> rows;  // as stored: packed below 8 bits, big-endian at 16
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> palette_alpha;
    std::optional<std::array<std::uint16_t, 3>> colour_key;  // grey uses the first value
    bool interlaced = false;
};
std::string png_bytes(const PngFixture& fixture);

// components: 1 (grey), 3 (RGB) or 4 (CMYK, written as Adobe does: inverted, with APP14).
// exif_orientation: 0 for none, else an Exif APP1 segment with that Orientation tag.
std::string jpeg_bytes(std::uint32_t width, std::uint32_t height, int components,
                       const std::vector<std::uint8_t>& samples, bool progressive = false,
                       int quality = 95, int exif_orientation = 0);

struct TiffPage {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int samples = 3;
    int bits = 8;
    int photometric = 2;                  // PHOTOMETRIC_*
    int extra_sample = -1;                // EXTRASAMPLE_* for the last sample, -1 for none
    std::vector<std::uint8_t> data;       // interleaved, 16-bit samples in host order
    std::vector<std::uint16_t> colormap;  // red, green, blue tables one after another
    std::uint32_t rows_per_strip = 2;
    std::uint32_t tile = 0;  // tile width and height (a multiple of 16), 0 for strips
};
std::string tiff_bytes(const std::vector<TiffPage>& pages);

// Lossless, so that pixels come back exactly. `alpha`: rgba is 4 bytes a pixel, else 3.
std::string webp_bytes(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& pixels, bool alpha);
std::string animated_webp_bytes(std::uint32_t width, std::uint32_t height,
                                const std::vector<std::vector<std::uint8_t>>& rgba_frames);

struct BmpFixture {
    std::uint32_t header_size = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: top-down
    int bits = 24;
    std::uint32_t compression = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
    std::array<std::uint32_t, 4> masks{};              // R, G, B, A for bit fields
    std::string pixels;                                // as stored, rows padded
};
std::string bmp_bytes(const BmpFixture& fixture);

struct PdfPage {
    std::string width;   // MediaBox width as written
    std::string height;  // MediaBox height as written
    std::string filter;
    std::string colour_space;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::string raw;   // the stream as stored
    std::string data;  // decoded samples (empty for DCTDecode)

    std::array<int, 3> rgb(std::uint32_t x, std::uint32_t y) const;
};
std::vector<PdfPage> read_pdf_pages(const std::string& path);

// What MuPDF (rendering every page) and poppler (pdfinfo) print on standard error.
std::string viewer_complaints(const std::string& path);

// What `qpdf --check` reports beyond a clean bill: its output when it finds warnings or errors
// (a cross-reference table that had to be rebuilt, a wrong stream length), else empty.
std::string qpdf_complaints(const std::string& path);

}  // namespace quorvane::testing
