// BMP, decoded here: no Debian library reads BMP on its own. Every field comes from an untrusted
// file, so every size is checked before it is used and every read is bounded by the file.
//
// Layout: a 14-byte file header ("BM", sizes, the offset of the pixels), then an information
// header whose first four bytes give its size: 12 (OS/2 core: 16-bit sizes, 3-byte palette
// entries) or 40 and up (Windows: 32-bit sizes, compression, masks from 52 bytes on, the alpha
// mask from 56 on; 4-byte palette entries). Palette images (1, 4, 8 bits, also RLE8 and RLE4)
// are P; 16 and 32 bits are bit fields (5-5-5 and 8-8-8 when none are given) and RGBA only when
// an alpha mask is given; 24 bits is BGR. Rows are padded to four bytes and stored bottom-up,
// or top-down when the height is negative.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/little_endian.hpp"
#include "image/decoders.hpp"
#include "image/image_mode.hpp"

namespace quorvane::image {

namespace {

enum Compression : std::uint32_t {
    bi_rgb = 0,
    bi_rle8 = 1,
    bi_rle4 = 2,
    bi_bitfields = 3,
    bi_alphabitfields = 6,
};

// One channel of a bit-field pixel: where it sits and how to stretch it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    Channel() = default;
    explicit Channel(std::uint32_t m) : mask(m) {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    bool contiguous() const { return mask == 0 || ((max + 1) & max) == 0; }
    std::uint8_t value(std::uint32_t pixel) const {
        if (max == 0) {
            return 0;
        }
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

class BmpDecoder final : public ImageDecoder {
  public:
    explicit BmpDecoder(ByteSource& source) : source_(source) {
        read_headers();
        if (compression_ == bi_rle8 || compression_ == bi_rle4) {
            return;  // a compressed stream is checked while it is decoded
        }
        if (data_offset_ > source.size() ||
            stride_ > (source.size() - data_offset_) / info_.height) {
            fail("the file ends before its image data");
        }
        raw_.resize(static_cast<std::size_t>(stride_));
    }

  private:
    void decode_row(std::uint8_t* row) override {
        const std::uint32_t y = next_row_++;
        const std::uint32_t stored = bottom_up_ ? info_.height - 1 - y : y;
        if (compression_ == bi_rle8 || compression_ == bi_rle4) {
            if (indexes_.empty()) {
                decode_rle();
            }
            std::copy_n(indexes_.data() + std::size_t{stored} * info_.width, info_.width, row);
            return;
        }
        if (!source_.seek(data_offset_ + stored * stride_)) {
            fail("the file ends before its image data");
        }
        read_exact(raw_.data(), raw_.size());
        unpack(raw_.data(), row);
    }

    void read_headers() {
        std::array<std::uint8_t, 14 + 124> header{};
        read_exact(header.data(), 18);
        data_offset_ = little_endian_32(&header[10]);
        const std::uint32_t info_size = little_endian_32(&header[14]);
        if (info_size != 12 && (info_size < 40 || info_size > 124)) {
            fail("unsupported header size " + std::to_string(info_size));
        }
        read_exact(&header[18], info_size - 4);
        const std::uint8_t* h = &header[14];
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::uint32_t colours_used = 0;
        if (info_size == 12) {
            width = little_endian_16(h + 4);
            height = little_endian_16(h + 6);
            bits_ = little_endian_16(h + 10);
            compression_ = bi_rgb;
        } else {
            width = static_cast<std::int32_t>(little_endian_32(h + 4));
            height = static_cast<std::int32_t>(little_endian_32(h + 8));
            bits_ = little_endian_16(h + 14);
            compression_ = little_endian_32(h + 16);
            colours_used = little_endian_32(h + 32);
            const auto per_metre = static_cast<std::int32_t>(little_endian_32(h + 28));
            info_.dpi = per_metre > 0 ? per_metre_to_dpi(per_metre) : 0;
        }
        if (width <= 0 || height == 0) {
            fail("invalid dimensions");
        }
        bottom_up_ = height > 0;
        info_.width = static_cast<std::uint32_t>(width);
        info_.height = static_cast<std::uint32_t>(height > 0 ? height : -height);

        read_masks(info_size, h);
        check_layout();
        if (bits_ <= 8) {
            read_palette(info_size, colours_used);
        }
        // Rows are padded to a multiple of four bytes.
        stride_ = (std::uint64_t{info_.width} * bits_ + 31) / 32 * 4;
        row_bytes(source_.name(), info_.width, info_.mode);
    }

    void read_masks(std::uint32_t info_size, const std::uint8_t* h) {
        std::uint32_t masks[4] = {0, 0, 0, 0};
        if (compression_ == bi_bitfields || compression_ == bi_alphabitfields) {
            if (info_size >= 52) {
                for (int i = 0; i < (info_size >= 56 ? 4 : 3); ++i) {
                    masks[i] = little_endian_32(h + 40 + 4 * i);
                }
            } else {
                // A 40-byte header keeps its masks right after it.
                std::uint8_t extra[16];
                const int count = compression_ == bi_alphabitfields ? 4 : 3;
                read_exact(extra, 4 * static_cast<std::size_t>(count));
                for (int i = 0; i < count; ++i) {
                    masks[i] = little_endian_32(extra + 4 * i);
                }
            }
        } else if (bits_ == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else if (bits_ == 32) {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        }
        for (int i = 0; i < 4; ++i) {
            channels_[i] = Channel(masks[i]);
        }
    }

    void check_layout() {
        const bool bitfields = compression_ == bi_bitfields || compression_ == bi_alphabitfields;
        switch (bits_) {
            case 1:
            case 4:
            case 8:
                if (compression_ != bi_rgb && !(compression_ == bi_rle8 && bits_ == 8) &&
                    !(compression_ == bi_rle4 && bits_ == 4)) {
                    fail("unsupported compression " + std::to_string(compression_));
                }
                info_.mode = PixelMode::p;
                return;
            case 24:
                if (compression_ != bi_rgb) {
                    fail("unsupported compression " + std::to_string(compression_));
                }
                info_.mode = PixelMode::rgb;
                return;
            case 16:
            case 32:
                if (compression_ != bi_rgb && !bitfields) {
                    fail("unsupported compression " + std::to_string(compression_));
                }
                for (const Channel& channel : channels_) {
                    if (!channel.contiguous()) {
                        fail("invalid bit fields");
                    }
                }
                info_.mode = channels_[3].mask != 0 ? PixelMode::rgba : PixelMode::rgb;
                return;
            default:
                fail("unsupported bit depth " + std::to_string(bits_));
        }
    }

    void read_palette(std::uint32_t info_size, std::uint32_t colours_used) {
        // The palette fills the gap up to the pixels; writers of the core header size it by
        // that gap alone.
        const std::size_t entry = info_size == 12 ? 3 : 4;
        const std::uint64_t here = source_.tell();
        const std::uint64_t room = data_offset_ > here ? (data_offset_ - here) / entry : 0;
        const std::uint32_t limit = 1u << bits_;
        const std::uint32_t declared = colours_used == 0 ? limit : std::min(colours_used, limit);
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(declared, room));
        std::vector<std::uint8_t> bytes(count * entry);
        read_exact(bytes.data(), bytes.size());
        info_.palette.assign(256, PaletteEntry{});
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = &bytes[i * entry];
            info_.palette[i] = {e[2], e[1], e[0], 255};
        }
    }

    void unpack(const std::uint8_t* in, std::uint8_t* out) const {
        const std::uint32_t n = info_.width;
        switch (bits_) {
            case 1:
            case 4:
            case 8: {
                const unsigned per_byte = 8 / bits_;
                const unsigned mask = (1u << bits_) - 1;
                for (std::uint32_t x = 0; x < n; ++x) {
                    const unsigned shift = 8 - bits_ * (x % per_byte + 1);
                    out[x] = static_cast<std::uint8_t>((in[x / per_byte] >> shift) & mask);
                }
                return;
            }
            case 24:
                for (std::uint32_t x = 0; x < n; ++x, in += 3, out += 3) {
                    out[0] = in[2], out[1] = in[1], out[2] = in[0];
                }
                return;
            default: {
                const bool alpha = info_.mode == PixelMode::rgba;
                for (std::uint32_t x = 0; x < n; ++x) {
                    const std::uint32_t pixel =
                        bits_ == 16 ? little_endian_16(in + 2 * x) : little_endian_32(in + 4 * x);
                    for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                        *out++ = channels_[c].value(pixel);
                    }
                }
                return;
            }
        }
    }

    // Run-length data, decoded whole into indexes (one byte a pixel) in stored row order. Pixels
    // that the data skips keep index 0; runs beyond the image are clipped.
    void decode_rle() {
        indexes_.assign(held_image_bytes(source_.name(), info_.width, info_.height, 1), 0);
        if (!source_.seek(data_offset_)) {
            fail("the file ends before its image data");
        }
        const bool four = compression_ == bi_rle4;
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        auto put = [&](std::uint8_t index) {
            if (x < info_.width && y < info_.height) {
                indexes_[y * info_.width + x] = index;
            }
            ++x;
        };
        while (y < info_.height) {
            const std::uint8_t count = next_byte();
            const std::uint8_t value = next_byte();
            if (count > 0) {
                for (unsigned i = 0; i < count; ++i) {
                    put(four ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 15)
                             : value);
                }
            } else if (value == 0) {
                x = 0, ++y;
            } else if (value == 1) {
                return;
            } else if (value == 2) {
                x += next_byte();
                y += next_byte();
            } else {
                // Absolute run: `value` pixels as stored, padded to an even number of bytes.
                const unsigned bytes = four ? (value + 1u) / 2 : value;
                for (unsigned i = 0, b = 0; i < value; ++i) {
                    if (!four || i % 2 == 0) {
                        b = next_byte();
                    }
                    put(static_cast<std::uint8_t>(!four ? b : i % 2 == 0 ? b >> 4 : b & 15));
                }
                if (bytes % 2 != 0) {
                    next_byte();
                }
            }
        }
    }

    std::uint8_t next_byte() {
        if (buffer_pos_ == buffer_.size()) {
            buffer_.resize(64 * 1024);
            buffer_.resize(source_.read(buffer_.data(), buffer_.size()));
            buffer_pos_ = 0;
            if (buffer_.empty()) {
                fail("the file ends before its image data");
            }
        }
        return buffer_[buffer_pos_++];
    }

    void read_exact(std::uint8_t* buffer, std::size_t size) {
        if (source_.read(buffer, size) != size) {
            fail("the file ends before its image data");
        }
    }

    [[noreturn]] void fail(const std::string& cause) const {
        throw ImageError(source_.name() + ": damaged or unsupported BMP: " + cause);
    }

    ByteSource& source_;
    std::uint64_t data_offset_ = 0;
    std::uint32_t bits_ = 0;
    std::uint32_t compression_ = bi_rgb;
    bool bottom_up_ = true;
    std::uint64_t stride_ = 0;
    std::array<Channel, 4> channels_;
    std::vector<std::uint8_t> raw_;
    std::uint32_t next_row_ = 0;
    std::vector<std::uint8_t> indexes_;
    std::vector<std::uint8_t> buffer_;
    std::size_t buffer_pos_ = 0;
};

}  // namespace

std::unique_ptr<ImageDecoder> make_bmp_decoder(ByteSource& source) {
    return std::make_unique<BmpDecoder>(source);
}

}  // namespace quorvane::image
