/*
 * Opens libwebp and libwebpdemux together at the first call to libwebp() and keeps both function
 * tables in one static WebpApi for the rest of the process.
 */
#include "webp_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane::image {

namespace {

WebpApi opened_libwebp() {
    constexpr const char* needed_for = "Reading WEBP images";
    // The decode library is opened before the demux one.
    return {
        SharedLibrary::opened_table<ImageError, WebpDecodeFunctions>(libwebp_soname, needed_for),
        SharedLibrary::opened_table<ImageError, WebpDemuxFunctions>(libwebpdemux_soname,
                                                                    needed_for)};
}

}  // namespace

const WebpApi& libwebp() {
    static const WebpApi api = opened_libwebp();
    return api;
}

}  // namespace quorvane::image
