#pragma once
// The pixel modes a decoder reports and the interface every decoder keeps. A decoder reads its
// header when it is made and then hands out rows one at a time, top to bottom, in the layout of
// its mode, so that a page can be produced while it is written without the whole image in
// memory. The mode decides how a row becomes RGB (image_mode.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace quorvane::image {

enum class PixelMode {
    l,                   // 8-bit grey
    la,                  // 8-bit grey, 8-bit alpha
    rgb,                 // 8-bit red, green, blue
    rgba,                // 8-bit red, green, blue and straight (unassociated) alpha
    rgba_premultiplied,  // the same with the colours already multiplied by alpha
    p,                   // 8-bit palette index
    cmyk,                // 8-bit cyan, magenta, yellow, black, 0 = no ink
};

// A palette entry with its alpha (255 where the file gives none).
struct PaletteEntry {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelMode mode = PixelMode::rgb;
    // Mode p: always 256 entries, so that any index is valid (unused ones are black).
    std::vector<PaletteEntry> palette;
    // The vertical resolution the file records, in pixels per inch; 0 where it records none (or
    // only the pixels' aspect ratio).
    double dpi = 0;
};

// Pixels per metre, as PNG and BMP record them, in pixels per inch.
inline double per_metre_to_dpi(double per_metre) {
    return per_metre * 0.0254;
}

class ImageDecoder {
  public:
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    const ImageInfo& info() const noexcept { return info_; }

    // Fills `row` (width * bytes_per_pixel(mode) bytes) with the next row. Throws ImageError
    // naming the file when the data is damaged or ends early, and std::logic_error when all
    // rows have been read.
    void read_row(std::uint8_t* row) {
        if (rows_read_ >= info_.height) {
            throw std::logic_error("read past the last row of an image");
        }
        decode_row(row);
        ++rows_read_;
    }

    // The images the file holds (a TIFF's pages, an animated WEBP's frames); 1 for the formats
    // that hold one. May read through the file's directory, but leaves the decoder where it is.
    virtual std::uint32_t page_count() { return 1; }

    // Moves to the next image of the file: info() then describes it and read_row starts at its
    // top. Throws ImageError naming the file when that image is damaged, and std::logic_error
    // past the last one.
    void next_page() {
        open_next_page();
        rows_read_ = 0;
    }

  protected:
    ImageDecoder() = default;
    // Decodes the next row; called at most `height` times.
    virtual void decode_row(std::uint8_t* row) = 0;
    virtual void open_next_page() { throw std::logic_error("an image file of one image"); }

    ImageInfo info_;

  private:
    std::uint32_t rows_read_ = 0;
};

}  // namespace quorvane::image
