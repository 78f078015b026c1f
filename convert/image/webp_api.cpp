#include "webp_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane::image {

namespace {

WebpApi opened_libwebp() {
    constexpr const char* needed_for = "Reading WEBP images";
    const auto decode = SharedLibrary::open<ImageError>(libwebp_soname, needed_for);
    const auto demux = SharedLibrary::open<ImageError>(libwebpdemux_soname, needed_for);
    WebpApi api;
    decode.fill<ImageError>(api.decode);
    demux.fill<ImageError>(api.demux);
    return api;
}

}  // namespace

const WebpApi& libwebp() {
    static const WebpApi api = opened_libwebp();
    return api;
}

}  // namespace quorvane::image
