// WEBP through libwebp. libwebp decodes a frame whole, so the file and one frame are held; an
// animated file's frames are composed at canvas size by the demux library, the first one and
// then the next ones when asked.

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "image/decoders.hpp"
#include "image/image_mode.hpp"
#include "image/webp_api.hpp"

namespace quorvane::image {

namespace {

class WebpDecoder final : public ImageDecoder {
  public:
    // The whole rest of the source is held in file_, since libwebp decodes from one buffer; only
    // the header is read here, and the pixels wait for the first row.
    explicit WebpDecoder(ByteSource& source) : source_(source), file_(source.read_rest()) {
        WebPBitstreamFeatures features;
        if (libwebp().get_features(file_.data(), file_.size(), &features) != VP8_STATUS_OK) {
            fail("unreadable header");
        }
        animated_ = features.has_animation != 0;
        // The demuxer lives only inside this block; it gives the canvas size and the frame count,
        // and a count of 0 is raised to 1.
        if (animated_) {
            WebPData data{file_.data(), file_.size()};
            Demux demux(libwebp().demux_whole(&data));
            if (!demux) {
                fail("unreadable animation");
            }
            info_.width = libwebp().demux.WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
            info_.height = libwebp().demux.WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
            frames_ = std::max<std::uint32_t>(
                libwebp().demux.WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT), 1);
        } else {
            info_.width = static_cast<std::uint32_t>(features.width);
            info_.height = static_cast<std::uint32_t>(features.height);
        }
        // Animated frames always come from the animation decoder as RGBA (decode_first_frame asks
        // for MODE_RGBA), so they take four bytes whatever the alpha flag says.
        info_.mode = animated_ || features.has_alpha != 0 ? PixelMode::rgba : PixelMode::rgb;
        // The result is not kept here; decode() computes it again to size the frame buffer.
        image_bytes(source.name(), info_.width, info_.height, bytes_per_pixel(info_.mode));
    }

    // A still image keeps frames_ at 1.
    std::uint32_t page_count() override { return frames_; }

  private:
    void open_next_page() override {
        // A still image never gets past this check, since frames_ is 1 there.
        if (frame_ + 1 >= frames_) {
            throw std::logic_error("read past the last frame of a WEBP");
        }
        // With no row of the current frame read, the animation decoder does not exist yet;
        // decode() creates it and composes the first frame, so next_frame below yields the second.
        if (pixels_.empty()) {
            decode();  // the frame before, which the next one is composed on
        }
        next_frame("a frame after the first is damaged or cut short");
        ++frame_;
        next_row_ = 0;
    }

    // Rows are copied from the held frame. For example, a 100-pixel-wide RGB image has rows of 300
    // bytes, and row 2 starts at byte 600.
    void decode_row(std::uint8_t* row) override {
        const std::size_t bytes = std::size_t{info_.width} * bytes_per_pixel(info_.mode);
        // Still empty only before the first row of the first frame, so the whole frame is decoded
        // then.
        if (pixels_.empty()) {
            decode();
        }
        std::copy_n(pixels_.data() + next_row_++ * bytes, bytes, row);
    }

    struct DemuxDelete {
        void operator()(WebPDemuxer* demux) const noexcept {
            libwebp().demux.WebPDemuxDelete(demux);
        }
    };
    using Demux = std::unique_ptr<WebPDemuxer, DemuxDelete>;
    struct AnimDelete {
        void operator()(WebPAnimDecoder* decoder) const noexcept {
            libwebp().demux.WebPAnimDecoderDelete(decoder);
        }
    };

    void decode() {
        const std::size_t bpp = bytes_per_pixel(info_.mode);
        const std::size_t stride = std::size_t{info_.width} * bpp;
        // Rows are packed with no padding, matching the offsets decode_row uses.
        pixels_.resize(image_bytes(source_.name(), info_.width, info_.height, bpp));
        if (animated_) {
            decode_first_frame();
            return;
        }
        // libwebp writes into pixels_ at this stride and returns the buffer, or null when the data
        // fails.
        const auto* ok =
            info_.mode == PixelMode::rgba
                ? libwebp().decode.WebPDecodeRGBAInto(file_.data(), file_.size(), pixels_.data(),
                                                      pixels_.size(), static_cast<int>(stride))
                : libwebp().decode.WebPDecodeRGBInto(file_.data(), file_.size(), pixels_.data(),
                                                     pixels_.size(), static_cast<int>(stride));
        if (ok == nullptr) {
            fail("the image data is damaged or cut short");
        }
    }

    void decode_first_frame() {
        WebPAnimDecoderOptions options;
        if (libwebp().anim_decoder_options_init(&options) == 0) {
            fail("unsupported library version");
        }
        // MODE_RGBA gives unpremultiplied colour, as PixelMode::rgba holds; with use_threads at 0
        // the decoding stays on the calling thread.
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        WebPData data{file_.data(), file_.size()};
        // The decoder reads from file_ while it lives; file_ is declared before animation_, so it
        // is destroyed after it.
        animation_.reset(libwebp().anim_decoder_new(&data, &options));
        if (!animation_) {
            fail("the first frame is damaged or cut short");
        }
        next_frame("the first frame is damaged or cut short");
    }

    // The animation decoder composes each frame on the ones before it, so frames are decoded in
    // order, each once.
    void next_frame(const std::string& damage) {
        std::uint8_t* frame = nullptr;
        int timestamp = 0;
        // The frame buffer belongs to the decoder and is overwritten by the next call, so it is
        // copied; pixels_ holds canvas width × height × 4 bytes, and the timestamp goes unused.
        if (libwebp().demux.WebPAnimDecoderGetNext(animation_.get(), &frame, &timestamp) == 0) {
            fail(damage);
        }
        std::copy_n(frame, pixels_.size(), pixels_.data());
    }

    [[noreturn]] void fail(const std::string& cause) const {
        throw ImageError(source_.name() + ": damaged WEBP: " + cause);
    }

    ByteSource& source_;
    std::vector<std::uint8_t> file_;
    bool animated_ = false;
    std::uint32_t frames_ = 1;
    // The index of the frame whose rows are handed out.
    std::uint32_t frame_ = 0;
    std::unique_ptr<WebPAnimDecoder, AnimDelete> animation_;
    // Empty until the first row of the first frame is asked for.
    std::vector<std::uint8_t> pixels_;
    std::size_t next_row_ = 0;
};

}  // namespace

// The constructor reads the whole source and throws ImageError when the header cannot be read.
std::unique_ptr<ImageDecoder> make_webp_decoder(ByteSource& source) {
    return std::make_unique<WebpDecoder>(source);
}

}  // namespace quorvane::image
