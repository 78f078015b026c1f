/*
 * Opens libtiff at the first call to libtiff() and keeps its function table for the rest of the
 * process.
 */
#include "tiff_api.hpp"

#include "core/errors.hpp"
#include "library_sonames.hpp"

namespace quorvane::image {

const TiffApi& libtiff() {
    static const TiffApi api =
        SharedLibrary::opened_table<ImageError, TiffApi>(libtiff_soname, "Reading TIFF images");
    return api;
}

}  // namespace quorvane::image
