#include "tiff_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane::image {

namespace {

TiffApi opened_libtiff() {
    const auto library = SharedLibrary::open<ImageError>(libtiff_soname, "Reading TIFF images");
    TiffApi api;
    library.fill<ImageError>(api);
    return api;
}

}  // namespace

const TiffApi& libtiff() {
    static const TiffApi api = opened_libtiff();
    return api;
}

}  // namespace quorvane::image
