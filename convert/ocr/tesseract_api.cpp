#include "tesseract_api.hpp"

#include "core/errors.hpp"
#include "core/shared_library.hpp"
#include "library_sonames.hpp"

namespace quorvane::ocr {

namespace {

TesseractApi opened_tesseract() {
    const auto library = SharedLibrary::open<OcrError>(tesseract_soname, "Text recognition");
    TesseractApi api;
    library.fill<OcrError>(api);
    // Looked up through Tesseract's handle, which also searches the libraries it depends on.
    api.omp_set_max_active_levels =
        reinterpret_cast<void (*)(int)>(library.lookup("omp_set_max_active_levels"));
    return api;
}

}  // namespace

const TesseractApi& tesseract_api() {
    static const TesseractApi api = opened_tesseract();
    return api;
}

}  // namespace quorvane::ocr
