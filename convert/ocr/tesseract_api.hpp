#pragma once
// The functions of Tesseract's C interface that the recogniser calls. Tesseract is opened when a
// run first asks for text recognition (see shared_library.hpp): with the libraries it brings in
// (curl, gnutls, Kerberos, LDAP, ICU, Leptonica, OpenMP) it would otherwise be most of the cost
// of every start of the program, --ocr or not.

#include <tesseract/capi.h>

#include "core/shared_library.hpp"

namespace quorvane::ocr {

#define QUORVANE_TESSERACT_FUNCTIONS(X)       \
    X(TessBaseAPIClear)                       \
    X(TessBaseAPIDetectOrientationScript)     \
    X(TessBaseAPICreate)                      \
    X(TessBaseAPIDelete)                      \
    X(TessBaseAPIEnd)                         \
    X(TessBaseAPIGetIterator)                 \
    X(TessBaseAPIInit2)                       \
    X(TessBaseAPIRecognize)                   \
    X(TessBaseAPISetImage)                    \
    X(TessBaseAPISetPageSegMode)              \
    X(TessBaseAPISetSourceResolution)         \
    X(TessBaseAPISetVariable)                 \
    X(TessDeleteText)                         \
    X(TessPageIteratorBaseline)               \
    X(TessPageIteratorBoundingBox)            \
    X(TessPageIteratorIsAtBeginningOf)        \
    X(TessResultIteratorConfidence)           \
    X(TessResultIteratorDelete)               \
    X(TessResultIteratorGetPageIteratorConst) \
    X(TessResultIteratorGetUTF8Text)          \
    X(TessResultIteratorNext)

// One pointer per function, named as the function is.
struct TesseractApi {
    QUORVANE_FUNCTION_TABLE(QUORVANE_TESSERACT_FUNCTIONS)
    // OpenMP's omp_set_max_active_levels in the runtime that Tesseract brought in; null when it
    // brought none.
    void (*omp_set_max_active_levels)(int) = nullptr;
};

// The functions, from the library opened at the first call (once per process, safe from several
// threads). Throws OcrError when Tesseract cannot be loaded.
const TesseractApi& tesseract_api();

}  // namespace quorvane::ocr
