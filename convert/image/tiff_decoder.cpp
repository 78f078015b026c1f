// TIFF through libtiff's RGBA interface, which knows every photometric interpretation, bit depth
// and compression libtiff reads. It hands out 8-bit RGBA, one strip (or one row of tiles) at a
// time, which is as little as libtiff can decode at once. Its output carries colour-with-alpha
// premultiplied: associated alpha as stored, unassociated alpha multiplied on the way; laid onto
// white, a premultiplied colour needs no division, so no precision is lost. The first directory
// (page) is read, the next ones when asked, and rows are taken as stored, whatever the
// orientation tag says.
// Memory stays within the held-image budget: libtiff's own buffers are capped, and a strip
// taller than the budget allows is decoded in parts.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "image/decoders.hpp"
#include "image/image_mode.hpp"
#include "image/tiff_api.hpp"

namespace quorvane::image {

namespace {

struct ClientState {
    ByteSource* source;
    std::exception_ptr pending;  // an error of the byte source, rethrown after libtiff returns
    std::string message;         // libtiff's first error
};

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* state = static_cast<ClientState*>(handle);
    try {
        return static_cast<tmsize_t>(state->source->read(static_cast<std::uint8_t*>(buffer),
                                                         static_cast<std::size_t>(size)));
    } catch (...) {
        state->pending = std::current_exception();
        return -1;
    }
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<ClientState*>(handle)->source;
    std::uint64_t target = offset;
    if (whence == SEEK_CUR) {
        target += source->tell();
    } else if (whence == SEEK_END) {
        target += source->size();
    }
    // libtiff seeks past the end only to write; for reading, such an offset is damage.
    if (!source->seek(target)) {
        return static_cast<toff_t>(-1);
    }
    return target;
}

int close_proc(thandle_t) {
    return 0;
}

toff_t size_proc(thandle_t handle) {
    return static_cast<ClientState*>(handle)->source->size();
}

int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* state = static_cast<ClientState*>(user);
    if (state->message.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        state->message = module != nullptr ? std::string(module) + ": " + text : text;
    }
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

class TiffDecoder final : public ImageDecoder {
  public:
    explicit TiffDecoder(ByteSource& source) : source_(source) {
        state_.source = &source;
        open();
        begin_page();
    }

    std::uint32_t page_count() override {
        // Counting walks the chain of directories without changing the one being read.
        return std::max<std::uint32_t>(libtiff().TIFFNumberOfDirectories(tiff_.get()), 1);
    }

  private:
    void open_next_page() override {
        if (rgba_.begun) {
            libtiff().TIFFRGBAImageEnd(&rgba_.image);
            rgba_.begun = false;
        }
        if (libtiff().TIFFReadDirectory(tiff_.get()) != 1) {
            if (!state_.message.empty() || state_.pending) {
                fail("");
            }
            throw std::logic_error("read past the last page of a TIFF");
        }
        chunk_start_ = 0;
        chunk_filled_ = 0;
        next_row_ = 0;
        begin_page();
    }

    // The page's vertical resolution; the unit is the inch where the file names none.
    double recorded_dpi() {
        float resolution = 0;
        if (libtiff().TIFFGetField(tiff_.get(), TIFFTAG_YRESOLUTION, &resolution) != 1 ||
            !(resolution > 0)) {
            return 0;
        }
        std::uint16_t unit = RESUNIT_INCH;
        libtiff().TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        return unit == RESUNIT_INCH         ? resolution
               : unit == RESUNIT_CENTIMETER ? resolution * 2.54
                                            : 0;
    }

    void begin_page() {
        char message[1024] = "";
        if (libtiff().TIFFRGBAImageOK(tiff_.get(), message) == 0 ||
            libtiff().TIFFRGBAImageBegin(&rgba_.image, tiff_.get(), 1, message) == 0) {
            fail(message);
        }
        rgba_.begun = true;
        // Rows come out in the order they are stored: no turning by the orientation tag.
        rgba_.image.req_orientation = rgba_.image.orientation;
        info_.width = rgba_.image.width;
        info_.height = rgba_.image.height;
        info_.mode = mode_of(rgba_.image);
        info_.dpi = recorded_dpi();
        image_bytes(source_.name(), info_.width, info_.height, 4);
        std::uint32_t rows = 0;
        if (libtiff().TIFFIsTiled(tiff_.get()) != 0) {
            libtiff().TIFFGetField(tiff_.get(), TIFFTAG_TILELENGTH, &rows);
        } else {
            libtiff().TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ROWSPERSTRIP, &rows);
        }
        // A strip or tile row may be of any height; past the budget, libtiff decodes part of
        // one at a time.
        const auto rows_in_budget = static_cast<std::uint32_t>(
            std::min<std::size_t>(max_held_bytes / (std::size_t{info_.width} * 4), info_.height));
        chunk_rows_ =
            std::clamp<std::uint32_t>(rows, 1, std::max<std::uint32_t>(rows_in_budget, 1));
    }

    void decode_row(std::uint8_t* row) override {
        if (next_row_ == chunk_start_ + chunk_filled_) {
            read_chunk();
        }
        const std::uint32_t* pixel =
            chunk_.data() + std::size_t{next_row_ - chunk_start_} * info_.width;
        ++next_row_;
        for (std::uint32_t x = 0; x < info_.width; ++x, ++pixel) {
            switch (info_.mode) {
                case PixelMode::l:
                    *row++ = static_cast<std::uint8_t>(TIFFGetR(*pixel));
                    break;
                case PixelMode::la:
                    *row++ = static_cast<std::uint8_t>(TIFFGetR(*pixel));
                    *row++ = static_cast<std::uint8_t>(TIFFGetA(*pixel));
                    break;
                case PixelMode::rgba_premultiplied:
                    *row++ = static_cast<std::uint8_t>(TIFFGetR(*pixel));
                    *row++ = static_cast<std::uint8_t>(TIFFGetG(*pixel));
                    *row++ = static_cast<std::uint8_t>(TIFFGetB(*pixel));
                    *row++ = static_cast<std::uint8_t>(TIFFGetA(*pixel));
                    break;
                default:
                    *row++ = static_cast<std::uint8_t>(TIFFGetR(*pixel));
                    *row++ = static_cast<std::uint8_t>(TIFFGetG(*pixel));
                    *row++ = static_cast<std::uint8_t>(TIFFGetB(*pixel));
                    break;
            }
        }
    }

    static PixelMode mode_of(const TIFFRGBAImage& image) {
        const bool grey = image.photometric == PHOTOMETRIC_MINISBLACK ||
                          image.photometric == PHOTOMETRIC_MINISWHITE;
        if (image.alpha == 0) {
            return grey ? PixelMode::l : PixelMode::rgb;
        }
        // libtiff premultiplies colour with unassociated alpha but passes grey and alpha
        // through as stored.
        if (grey && image.alpha == EXTRASAMPLE_UNASSALPHA) {
            return PixelMode::la;
        }
        return PixelMode::rgba_premultiplied;
    }

    void open() {
        struct OptionsFree {
            void operator()(TIFFOpenOptions* options) const noexcept {
                libtiff().TIFFOpenOptionsFree(options);
            }
        };
        std::unique_ptr<TIFFOpenOptions, OptionsFree> options(libtiff().TIFFOpenOptionsAlloc());
        if (!options) {
            throw std::bad_alloc();
        }
        // A few bytes of header can declare strips of any size; libtiff refuses to allocate
        // more than this at once, instead of taking all memory.
        libtiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                                      static_cast<tmsize_t>(max_held_bytes));
        libtiff().TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &state_);
        libtiff().TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &state_);
        tiff_.reset(libtiff().TIFFClientOpenExt(source_.name().c_str(), "rm", &state_, read_proc,
                                                write_proc, seek_proc, close_proc, size_proc,
                                                map_proc, unmap_proc, options.get()));
        if (!tiff_) {
            fail("");
        }
    }

    void read_chunk() {
        chunk_start_ = next_row_;
        chunk_filled_ = std::min(chunk_rows_, info_.height - chunk_start_);
        chunk_.resize(std::size_t{info_.width} * chunk_filled_);
        rgba_.image.row_offset = static_cast<int>(chunk_start_);
        rgba_.image.col_offset = 0;
        const int read =
            libtiff().TIFFRGBAImageGet(&rgba_.image, chunk_.data(), info_.width, chunk_filled_);
        if (read == 0 || !state_.message.empty()) {
            fail("");
        }
    }

    [[noreturn]] void fail(const std::string& detail) {
        if (state_.pending) {
            std::rethrow_exception(state_.pending);
        }
        std::string cause = !state_.message.empty() ? state_.message : detail;
        if (cause.empty()) {
            cause = "unreadable file";
        }
        throw ImageError(source_.name() + ": damaged or unsupported TIFF: " + cause);
    }

    struct TiffClose {
        void operator()(TIFF* tiff) const noexcept { libtiff().TIFFClose(tiff); }
    };
    // Ended even when the constructor throws after beginning it.
    struct RgbaImage {
        TIFFRGBAImage image{};
        bool begun = false;
        RgbaImage() = default;
        RgbaImage(const RgbaImage&) = delete;
        RgbaImage& operator=(const RgbaImage&) = delete;
        ~RgbaImage() {
            if (begun) {
                libtiff().TIFFRGBAImageEnd(&image);
            }
        }
    };

    ByteSource& source_;
    ClientState state_{};
    std::unique_ptr<TIFF, TiffClose> tiff_;
    RgbaImage rgba_;  // after tiff_, so that it ends before the file closes
    std::uint32_t chunk_rows_ = 1;
    std::uint32_t chunk_start_ = 0;
    std::uint32_t chunk_filled_ = 0;
    std::uint32_t next_row_ = 0;
    std::vector<std::uint32_t> chunk_;
};

}  // namespace

std::unique_ptr<ImageDecoder> make_tiff_decoder(ByteSource& source) {
    return std::make_unique<TiffDecoder>(source);
}

}  // namespace quorvane::image
