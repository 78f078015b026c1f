// JPEG through libjpeg(-turbo). libjpeg reports fatal errors through a callback that must not
// return; it longjmps back to the setjmp in `guarded`, and only plain C locals live between the
// two. Corrupt-data warnings (a file cut short, a lost marker) count as errors too: libjpeg
// would otherwise fill the missing rows with grey and carry on.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

#include "core/errors.hpp"
#include "image/decoders.hpp"
#include "image/image_mode.hpp"
#include "image/jpeg.hpp"

namespace quorvane::image {

namespace {

constexpr std::size_t chunk_size = 64 * 1024;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    std::exception_ptr pending;  // an error of the byte source, rethrown after the longjmp
};

[[noreturn]] void on_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr info, int level) {
    if (level >= 0) {
        return;
    }
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
            on_error(info);
        default:
            return;  // other warnings (extraneous bytes, odd markers) do not change pixels
    }
}

// libjpeg's input side over a ByteSource.
struct SourceManager {
    jpeg_source_mgr base;
    ByteSource* source;
    ErrorManager* errors;
    JOCTET buffer[chunk_size];
};

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr info) {
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    std::size_t got = 0;
    bool failed = false;
    try {
        got = manager->source->read(manager->buffer, chunk_size);
    } catch (...) {
        manager->errors->pending = std::current_exception();
        failed = true;
    }
    // Only once the handler has ended: a jump out of it would leave the exception marked as
    // being handled for the rest of the thread's life.
    if (failed) {
        std::longjmp(manager->errors->jump, 1);
    }
    if (got == 0) {
        // The file ends early: libjpeg's convention is a warning and a fake end-of-image
        // marker; the warning handler turns that into an error.
        WARNMS(info, JWRN_JPEG_EOF);
        manager->buffer[0] = 0xFF;
        manager->buffer[1] = JPEG_EOI;
        got = 2;
    }
    manager->base.next_input_byte = manager->buffer;
    manager->base.bytes_in_buffer = got;
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    auto* manager = reinterpret_cast<SourceManager*>(info->src);
    while (count > static_cast<long>(manager->base.bytes_in_buffer)) {
        count -= static_cast<long>(manager->base.bytes_in_buffer);
        fill_input_buffer(info);
    }
    manager->base.next_input_byte += count;
    manager->base.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void term_source(j_decompress_ptr) {}

// A libjpeg decompressor reading from a ByteSource, released on every path.
class Decompressor {
  public:
    explicit Decompressor(ByteSource& source) : source_(source) {
        handle_.info.err = jpeg_std_error(&errors_.base);
        errors_.base.error_exit = on_error;
        errors_.base.emit_message = on_message;
        manager_ = std::make_unique<SourceManager>();
        manager_->base.init_source = init_source;
        manager_->base.fill_input_buffer = fill_input_buffer;
        manager_->base.skip_input_data = skip_input_data;
        manager_->base.resync_to_restart = jpeg_resync_to_restart;
        manager_->base.term_source = term_source;
        manager_->base.bytes_in_buffer = 0;
        manager_->base.next_input_byte = nullptr;
        manager_->source = &source;
        manager_->errors = &errors_;
        guarded([this] {
            jpeg_create_decompress(&handle_.info);
            handle_.created = true;
            handle_.info.src = &manager_->base;
            jpeg_read_header(&handle_.info, TRUE);
        });
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct& info() { return handle_.info; }
    const std::string& name() const { return source_.name(); }
    // Offset in the source of the next byte libjpeg will read.
    std::uint64_t position() const { return source_.tell() - manager_->base.bytes_in_buffer; }

    template <class Body>
    void guarded(Body&& body) {
        if (setjmp(errors_.jump) != 0) {
            if (errors_.pending) {
                std::rethrow_exception(errors_.pending);
            }
            throw ImageError(source_.name() + ": damaged JPEG: " + errors_.message);
        }
        body();
    }

  private:
    // Destroyed even when the constructor throws after creating it.
    struct Handle {
        jpeg_decompress_struct info{};
        bool created = false;
        Handle() = default;
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() {
            if (created) {
                jpeg_destroy_decompress(&info);
            }
        }
    };

    ByteSource& source_;
    ErrorManager errors_{};
    std::unique_ptr<SourceManager> manager_;
    Handle handle_;
};

class JpegDecoder final : public ImageDecoder {
  public:
    explicit JpegDecoder(ByteSource& source) : jpeg_(source) {
        auto& info = jpeg_.info();
        switch (info.jpeg_color_space) {
            case JCS_GRAYSCALE:
                info.out_color_space = JCS_GRAYSCALE;
                info_.mode = PixelMode::l;
                break;
            case JCS_CMYK:
            case JCS_YCCK:
                info.out_color_space = JCS_CMYK;
                info_.mode = PixelMode::cmyk;
                break;
            default:
                info.out_color_space = JCS_RGB;
                info_.mode = PixelMode::rgb;
                break;
        }
        info_.width = info.image_width;
        info_.height = info.image_height;
        // The JFIF header's density: unit 1 is per inch, 2 per centimetre, 0 an aspect ratio.
        if (info.saw_JFIF_marker && info.density_unit == 1) {
            info_.dpi = info.Y_density;
        } else if (info.saw_JFIF_marker && info.density_unit == 2) {
            info_.dpi = info.Y_density * 2.54;
        }
        row_bytes(source.name(), info_.width, info_.mode);
        // Adobe's applications store CMYK inverted (0 = full ink) and mark such files with
        // their APP14 marker.
        inverted_ = info_.mode == PixelMode::cmyk && info.saw_Adobe_marker;
    }

  private:
    void decode_row(std::uint8_t* row) override {
        auto& info = jpeg_.info();
        JDIMENSION got = 0;
        jpeg_.guarded([&info, &got, row, this] {
            if (!started_) {
                jpeg_start_decompress(&info);
                started_ = true;
            }
            JSAMPROW rows[1] = {row};
            got = jpeg_read_scanlines(&info, rows, 1);
        });
        if (got != 1) {
            throw ImageError(jpeg_.name() + ": damaged JPEG: a row is missing");
        }
        if (inverted_) {
            const std::size_t bytes = std::size_t{info_.width} * 4;
            for (std::size_t i = 0; i < bytes; ++i) {
                row[i] = static_cast<std::uint8_t>(255 - row[i]);
            }
        }
    }

    Decompressor jpeg_;
    bool started_ = false;
    bool inverted_ = false;
};

// Decodes every scan at 1/8 scale, one row at a time into a buffer of one row: each block is
// still Huffman-decoded in full, but yields one sample (its DC term) and no full inverse DCT, so
// the damage a full decode would stop at is found at a fraction of its cost. A sequential file
// needs no more memory than that row; a progressive one needs its coefficients whatever is done.
void check_scan_data(Decompressor& jpeg) {
    auto& info = jpeg.info();
    info.scale_num = 1;
    info.scale_denom = 8;
    info.do_fancy_upsampling = FALSE;
    info.dct_method = JDCT_IFAST;
    jpeg.guarded([&info] { jpeg_calc_output_dimensions(&info); });
    std::vector<JSAMPLE> row(std::size_t{info.output_width} * info.out_color_components);
    JSAMPROW rows[1] = {row.data()};
    jpeg.guarded([&info, &rows] {
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            jpeg_read_scanlines(&info, rows, 1);
        }
        // Reads on to the end-of-image marker, so that a file cut after its last row fails too.
        jpeg_finish_decompress(&info);
    });
}

}  // namespace

std::unique_ptr<ImageDecoder> make_jpeg_decoder(ByteSource& source) {
    return std::make_unique<JpegDecoder>(source);
}

JpegEmbedding inspect_jpeg(ByteSource& source) {
    Decompressor jpeg(source);
    const auto& info = jpeg.info();
    JpegEmbedding result;
    result.width = info.image_width;
    result.height = info.image_height;
    result.components = info.num_components;
    result.scan_offset = jpeg.position();
    const bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    const bool colour = info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr;
    result.possible = info.data_precision == 8 && !info.arith_code && (grey || colour) &&
                      info.image_width > 0 && info.image_height > 0;
    if (result.possible) {
        check_scan_data(jpeg);
    }
    return result;
}

void copy_whole_jpeg(ByteSource& source, const JpegEmbedding& jpeg,
                     const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
    if (!source.seek(0)) {
        throw FileError("Cannot read " + source.name());
    }
    // Read in large blocks straight into a buffer that is never cleared, and handed on from
    // there: memory stays at one block whatever the size of the file.
    constexpr std::size_t block_size = std::size_t{1} << 20;
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(block_size);
    // Coded data never holds 0xFF 0xD9 (a 0xFF there is followed by 0x00 or a restart marker),
    // so such a pair ending at or after the first scan's header is the end of the image.
    const std::uint64_t search_from = std::max<std::uint64_t>(jpeg.scan_offset, 1);
    std::uint64_t offset = 0;
    std::uint8_t last_of_previous = 0;
    bool ended = false;
    while (const std::size_t got = source.read(block.get(), block_size)) {
        const std::uint8_t* const bytes = block.get();
        std::size_t i =
            search_from > offset
                ? static_cast<std::size_t>(std::min<std::uint64_t>(search_from - offset, got))
                : 0;
        while (!ended && i < got) {
            const auto* found =
                static_cast<const std::uint8_t*>(std::memchr(bytes + i, JPEG_EOI, got - i));
            if (found == nullptr) {
                break;
            }
            const auto at = static_cast<std::size_t>(found - bytes);
            ended = (at == 0 ? last_of_previous : bytes[at - 1]) == 0xFF;
            i = at + 1;
        }
        last_of_previous = bytes[got - 1];
        sink(bytes, got);
        offset += got;
    }
    if (!ended) {
        throw ImageError(source.name() + ": damaged JPEG: the file ends before its image data");
    }
}

}  // namespace quorvane::image
