#include "png_encoder.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/errors.hpp"

namespace quorvane::docx {

namespace {

// libpng reports errors by longjmp, which skips C++ destructors. Everything between setjmp and
// the end of `encode_rows` is therefore plain C data; the error text and the output buffer live
// in the caller, and the write callback never lets an exception into libpng.
struct EncodeState {
    std::vector<std::uint8_t>* out = nullptr;
    char message[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
    std::strncpy(state->message, message, sizeof state->message - 1);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        state->out->insert(state->out->end(), data, data + length);
    } catch (...) {
        failed = true;
    }
    // Only once the handler has ended: a jump out of it would leave the exception marked as
    // being handled for the rest of the thread's life.
    if (failed) {
        png_error(png, "out of memory");
    }
}

void on_flush(png_structp) {}

struct Raster {
    int width;
    int height;
    int channels;
    const std::uint8_t* pixels;
};

int colour_type(int channels) {
    switch (channels) {
        case 1:
            return PNG_COLOR_TYPE_GRAY;
        case 2:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 4:
            return PNG_COLOR_TYPE_RGB_ALPHA;
        default:
            return PNG_COLOR_TYPE_RGB;
    }
}

bool encode_rows(png_structp png, png_infop info, const Raster& image, EncodeState& state) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &state, on_write, on_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, colour_type(image.channels),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // On rendered pages the Up filter with deflate level 3 takes less than half the time of
    // libpng's defaults (adaptive filters, level 6) and gives files no larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * image.channels;
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels + row_bytes * static_cast<std::size_t>(y));
    }
    png_write_end(png, info);
    return true;
}

std::vector<std::uint8_t> encode_raster(const Raster& image, const std::string& output) {
    std::vector<std::uint8_t> png_bytes;
    EncodeState state;
    state.out = &png_bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    const bool ok = encode_rows(png, info, image, state);
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        throw WriteError(cannot_write(
            output,
            std::string("a page picture cannot be encoded as PNG (") + state.message + ")"));
    }
    return png_bytes;
}

}  // namespace

std::vector<std::uint8_t> encode_png(int width, int height, int channels,
                                     const std::vector<std::uint8_t>& pixels,
                                     const std::string& output) {
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(channels)) {
        throw WriteError(cannot_write(output, "a page picture has no pixels"));
    }
    return encode_raster(Raster{width, height, channels, pixels.data()}, output);
}

std::vector<std::uint8_t> encode_png(const RgbImage& image, const std::string& output) {
    return encode_png(image.width, image.height, 3, image.pixels, output);
}

}  // namespace quorvane::docx
