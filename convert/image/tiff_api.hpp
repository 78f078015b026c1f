#pragma once
// The functions of libtiff that the TIFF decoder calls. The library (with the compressors it
// brings) is opened when the first TIFF is read (see shared_library.hpp), so a run that reads
// none never loads it.

#include <tiffio.h>

#include "core/shared_library.hpp"

namespace quorvane::image {

#define QUORVANE_TIFF_FUNCTIONS(X)          \
    X(TIFFClientOpenExt)                    \
    X(TIFFClose)                            \
    X(TIFFGetField)                         \
    X(TIFFGetFieldDefaulted)                \
    X(TIFFIsTiled)                          \
    X(TIFFNumberOfDirectories)              \
    X(TIFFOpenOptionsAlloc)                 \
    X(TIFFOpenOptionsFree)                  \
    X(TIFFOpenOptionsSetErrorHandlerExtR)   \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc)  \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFRGBAImageBegin)                   \
    X(TIFFRGBAImageEnd)                     \
    X(TIFFRGBAImageGet)                     \
    X(TIFFRGBAImageOK)                      \
    X(TIFFReadDirectory)

// One pointer per function, named as the function is.
struct TiffApi {
    QUORVANE_FUNCTION_TABLE(QUORVANE_TIFF_FUNCTIONS)
};

// The functions, from the library opened at the first call (once per process, safe from several
// threads). Throws ImageError when libtiff cannot be loaded.
const TiffApi& libtiff();

}  // namespace quorvane::image
