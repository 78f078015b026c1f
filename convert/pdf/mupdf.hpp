#pragma once
// The one door to MuPDF. Only the sources of this folder include this header: the rest of the
// program sees plain data (PageContent, RgbImage) and our own error kinds.
//
// MuPDF reports errors by longjmp out of fz_try blocks. Two rules keep that sound in C++:
// inside `mupdf_guarded` bodies only plain C locals live (a longjmp would skip destructors),
// and no C++ exception is thrown through MuPDF's frames (device callbacks catch and store).

#include <memory>
#include <string>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "memory_budget.hpp"

namespace quorvane::pdf {

// What MuPDF said when it gave up, captured in fz_catch.
struct MupdfFailure {
    int code = 0;
    std::string message;
};

// Throws the failure as a C++ exception: std::bad_alloc for lack of memory, otherwise PdfError
// "<doing>: <MuPDF's message>".
[[noreturn]] void throw_mupdf_failure(const MupdfFailure& failure, const std::string& doing);

// Runs `body` inside fz_try and returns true when it completed; on a MuPDF error fills `failure`
// and returns false. `body` must hold only plain C locals and must not throw.
template <typename Body>
bool mupdf_try(fz_context* ctx, MupdfFailure& failure, Body&& body) {
    volatile bool failed = false;  // set after a longjmp
    fz_try(ctx) {
        body();
    }
    fz_catch(ctx) {
        failed = true;
    }
    if (failed) {
        failure.code = fz_caught(ctx);
        failure.message = fz_caught_message(ctx);
    }
    return !failed;
}

// Runs `body` inside fz_try; a MuPDF error becomes an exception (see throw_mupdf_failure).
template <typename Body>
void mupdf_guarded(fz_context* ctx, const std::string& doing, Body&& body) {
    MupdfFailure failure;
    if (!mupdf_try(ctx, failure, std::forward<Body>(body))) {
        throw_mupdf_failure(failure, doing);
    }
}

struct ContextDrop {
    void operator()(fz_context* ctx) const noexcept { fz_drop_context(ctx); }
};
using ContextHandle = std::unique_ptr<fz_context, ContextDrop>;

// A context of its own for one user of MuPDF (one document, one rendering): its own allocator,
// which charges `budget`, and its own resource store and caches, so that what it holds is its
// alone and users on different threads never interfere. The budget must outlive the context.
ContextHandle new_mupdf_context(MemoryBudget& budget);

// Handles that drop MuPDF objects with the context they were made with. The context must
// outlive them.
template <typename T, void (*Drop)(fz_context*, T*)>
struct MupdfDrop {
    fz_context* ctx = nullptr;
    void operator()(T* object) const noexcept { Drop(ctx, object); }
};
template <typename T, void (*Drop)(fz_context*, T*)>
using MupdfHandle = std::unique_ptr<T, MupdfDrop<T, Drop>>;

inline void drop_pdf_document(fz_context* ctx, pdf_document* doc) {
    pdf_drop_document(ctx, doc);
}
inline void drop_pdf_page(fz_context* ctx, pdf_page* page) {
    fz_drop_page(ctx, &page->super);
}

using DocumentHandle = MupdfHandle<pdf_document, drop_pdf_document>;
using PageHandle = MupdfHandle<pdf_page, drop_pdf_page>;
using PixmapHandle = MupdfHandle<fz_pixmap, fz_drop_pixmap>;
using DeviceHandle = MupdfHandle<fz_device, fz_drop_device>;
using ImageHandle = MupdfHandle<fz_image, fz_drop_image>;

template <typename Handle, typename T>
Handle mupdf_handle(fz_context* ctx, T* object) {
    return Handle(object, {ctx});
}

}  // namespace quorvane::pdf
