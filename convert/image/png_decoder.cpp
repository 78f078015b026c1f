// PNG through libpng. libpng's error callback longjmps back to the setjmp in `guarded`; only
// plain C locals live between the two. The modes stay apart: palette images (any depth) are P
// with the tRNS chunk as the palette's alpha; a tRNS colour key of a grey or RGB image is not
// applied; 16-bit samples are scaled to 8 bits; grey of 1, 2 or 4 bits is stretched to 0..255.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "image/decoders.hpp"
#include "image/image_mode.hpp"

namespace quorvane::image {

namespace {

struct ReadState {
    ByteSource* source;
    std::exception_ptr pending;  // an error of the byte source, rethrown after the longjmp
    std::string message;
};

void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    state->message = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_data(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    std::size_t got = 0;
    bool failed = false;
    try {
        got = state->source->read(data, size);
    } catch (...) {
        state->pending = std::current_exception();
        failed = true;
    }
    // Only once the handler has ended: a jump out of it would leave the exception marked as
    // being handled for the rest of the thread's life.
    if (failed) {
        png_longjmp(png, 1);
    }
    if (got != size) {
        png_error(png, "the file ends before its image data");
    }
}

class PngDecoder final : public ImageDecoder {
  public:
    explicit PngDecoder(ByteSource& source) : source_(source) {
        state_.source = &source;
        handles_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, on_error, on_warning);
        if (png_ == nullptr) {
            throw std::bad_alloc();
        }
        guarded([this] {
            handles_.info = png_create_info_struct(png_);
            if (info_png_ == nullptr) {
                png_error(png_, "out of memory");
            }
            png_set_read_fn(png_, &state_, read_data);
            png_read_info(png_, info_png_);
        });
        set_up_transforms();
    }

  private:
    void decode_row(std::uint8_t* row) override {
        if (interlaced_) {
            read_interlaced_row(row);
            return;
        }
        guarded([this, row] { png_read_row(png_, row, nullptr); });
    }

    template <class Body>
    void guarded(Body&& body) {
        if (setjmp(png_jmpbuf(png_)) != 0) {
            if (state_.pending) {
                std::rethrow_exception(state_.pending);
            }
            throw ImageError(source_.name() + ": damaged PNG: " + state_.message);
        }
        body();
    }

    void set_up_transforms() {
        const int colour_type = png_get_color_type(png_, info_png_);
        const int depth = png_get_bit_depth(png_, info_png_);
        info_.width = png_get_image_width(png_, info_png_);
        info_.height = png_get_image_height(png_, info_png_);
        png_uint_32 x_per_unit = 0;
        png_uint_32 y_per_unit = 0;
        int unit = PNG_RESOLUTION_UNKNOWN;
        if (png_get_pHYs(png_, info_png_, &x_per_unit, &y_per_unit, &unit) != 0 &&
            unit == PNG_RESOLUTION_METER) {
            info_.dpi = per_metre_to_dpi(y_per_unit);
        }
        switch (colour_type) {
            case PNG_COLOR_TYPE_PALETTE:
                info_.mode = PixelMode::p;
                read_palette();
                break;
            case PNG_COLOR_TYPE_GRAY:
                info_.mode = PixelMode::l;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                info_.mode = PixelMode::la;
                break;
            case PNG_COLOR_TYPE_RGB:
                info_.mode = PixelMode::rgb;
                break;
            default:
                info_.mode = PixelMode::rgba;
                break;
        }
        const std::size_t bytes = row_bytes(source_.name(), info_.width, info_.mode);
        guarded([this, colour_type, depth] {
            if (depth == 16) {
                png_set_scale_16(png_);
            }
            if (colour_type == PNG_COLOR_TYPE_PALETTE) {
                png_set_packing(png_);
            } else if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) {
                png_set_expand_gray_1_2_4_to_8(png_);
            }
            interlaced_ = png_set_interlace_handling(png_) > 1;
            png_read_update_info(png_, info_png_);
        });
        if (png_get_rowbytes(png_, info_png_) != bytes) {
            throw ImageError(source_.name() + ": unsupported PNG layout");
        }
    }

    void read_palette() {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png_, info_png_, &colours, &count) == 0) {
            throw ImageError(source_.name() + ": damaged PNG: the palette is missing");
        }
        info_.palette.assign(256, PaletteEntry{});
        for (int i = 0; i < count && i < 256; ++i) {
            info_.palette[i] = {colours[i].red, colours[i].green, colours[i].blue, 255};
        }
        png_bytep alpha = nullptr;
        int alpha_count = 0;
        if (png_get_tRNS(png_, info_png_, &alpha, &alpha_count, nullptr) != 0 && alpha) {
            for (int i = 0; i < alpha_count && i < 256; ++i) {
                info_.palette[i].a = alpha[i];
            }
        }
    }

    // Interlaced rows arrive in seven passes over the whole image, so such an image is held.
    void read_interlaced_row(std::uint8_t* row) {
        const std::size_t bytes = row_bytes(source_.name(), info_.width, info_.mode);
        if (whole_.empty()) {
            whole_.resize(held_image_bytes(source_.name(), info_.width, info_.height,
                                           bytes_per_pixel(info_.mode)));
            rows_.resize(info_.height);
            for (std::size_t y = 0; y < info_.height; ++y) {
                rows_[y] = whole_.data() + y * bytes;
            }
            guarded([this] { png_read_image(png_, rows_.data()); });
        }
        std::copy_n(rows_[next_row_++], bytes, row);
    }

    // Destroyed even when the constructor throws after creating them.
    struct Handles {
        png_structp png = nullptr;
        png_infop info = nullptr;
        Handles() = default;
        Handles(const Handles&) = delete;
        Handles& operator=(const Handles&) = delete;
        ~Handles() {
            if (png != nullptr) {
                png_destroy_read_struct(&png, &info, nullptr);
            }
        }
    };

    ByteSource& source_;
    ReadState state_{};
    Handles handles_;
    png_structp& png_ = handles_.png;
    png_infop& info_png_ = handles_.info;
    bool interlaced_ = false;
    std::vector<std::uint8_t> whole_;
    std::vector<png_bytep> rows_;
    std::size_t next_row_ = 0;
};

}  // namespace

std::unique_ptr<ImageDecoder> make_png_decoder(ByteSource& source) {
    return std::make_unique<PngDecoder>(source);
}

}  // namespace quorvane::image
