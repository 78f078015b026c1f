#pragma once
// The functions of libwebp and libwebpdemux that the WEBP decoder calls. Both are opened when the
// first WEBP is read (see shared_library.hpp), so a run that reads none never loads them. The
// headers' inline helpers (WebPGetFeatures, WebPDemux, WebPAnimDecoderNew, ...) call the
// libraries' versioned entry points with the ABI version the program was compiled against;
// WebpApi's get_features, demux_whole, anim_decoder_options_init and anim_decoder_new do the same
// through the looked-up functions.

#include <webp/decode.h>
#include <webp/demux.h>

#include "core/shared_library.hpp"

namespace quorvane::image {

#define QUORVANE_WEBP_FUNCTIONS(X) \
    X(WebPDecodeRGBAInto)          \
    X(WebPDecodeRGBInto)           \
    X(WebPGetFeaturesInternal)

#define QUORVANE_WEBP_DEMUX_FUNCTIONS(X)  \
    X(WebPAnimDecoderDelete)              \
    X(WebPAnimDecoderGetNext)             \
    X(WebPAnimDecoderNewInternal)         \
    X(WebPAnimDecoderOptionsInitInternal) \
    X(WebPDemuxDelete)                    \
    X(WebPDemuxGetI)                      \
    X(WebPDemuxInternal)

// One pointer per function, named as the function is.
struct WebpDecodeFunctions {
    QUORVANE_FUNCTION_TABLE(QUORVANE_WEBP_FUNCTIONS)
};
struct WebpDemuxFunctions {
    QUORVANE_FUNCTION_TABLE(QUORVANE_WEBP_DEMUX_FUNCTIONS)
};

struct WebpApi {
    WebpDecodeFunctions decode;
    WebpDemuxFunctions demux;

    VP8StatusCode get_features(const std::uint8_t* data, std::size_t size,
                               WebPBitstreamFeatures* features) const {
        return decode.WebPGetFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION);
    }
    WebPDemuxer* demux_whole(const WebPData* data) const {
        return demux.WebPDemuxInternal(data, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
    }
    int anim_decoder_options_init(WebPAnimDecoderOptions* options) const {
        return demux.WebPAnimDecoderOptionsInitInternal(options, WEBP_DEMUX_ABI_VERSION);
    }
    WebPAnimDecoder* anim_decoder_new(const WebPData* data,
                                      const WebPAnimDecoderOptions* options) const {
        return demux.WebPAnimDecoderNewInternal(data, options, WEBP_DEMUX_ABI_VERSION);
    }
};

// The functions, from the libraries opened at the first call (once per process, safe from
// several threads). Throws ImageError when either cannot be loaded.
const WebpApi& libwebp();

}  // namespace quorvane::image
