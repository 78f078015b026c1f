#include "pdf_document.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "content_device.hpp"
#include "errors.hpp"
#include "mupdf_open.hpp"

namespace quorvane::pdf {

struct PdfDocument::Impl {
    std::string path;
    OpenedPdf pdf;

    fz_context* ctx() const { return pdf.ctx.get(); }

    std::string page_doing(const char* action, int index) const {
        return std::string(action) + " page " + std::to_string(index + 1) + " of " + path;
    }

    PageHandle load_page(const char* action, int index) const {
        if (index < 0 || index >= pdf.page_count) {
            throw PdfError(page_doing(action, index) + ": the document has " +
                           std::to_string(pdf.page_count) + " page(s)");
        }
        fz_context* context = ctx();
        pdf_document* doc = pdf.doc.get();
        pdf_page* page = nullptr;
        mupdf_guarded(context, page_doing(action, index),
                      [&] { page = pdf_load_page(context, doc, index); });
        return mupdf_handle<PageHandle>(context, page);
    }
};

namespace {

// MuPDF's page space starts at the top-left of the CropBox; ours at the top-left of the
// MediaBox, after /Rotate. Both run y downwards. Returns the MediaBox in MuPDF's page space.
fz_rect media_box_in_page_space(fz_context* ctx, pdf_page* page, const std::string& doing) {
    fz_rect media{};
    mupdf_guarded(ctx, doing, [&] {
        fz_rect crop;
        fz_matrix page_ctm;
        pdf_page_transform(ctx, page, &crop, &page_ctm);
        fz_rect user =
            pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page->obj, PDF_NAME(MediaBox)));
        if (fz_is_empty_rect(user)) {
            user = crop;  // as MuPDF does for a missing or empty MediaBox
        }
        media = fz_transform_rect(user, page_ctm);
    });
    return media;
}

}  // namespace

PdfDocument::PdfDocument(const std::string& path) : impl_(new Impl{path, open_pdf(path)}) {}

PdfDocument::~PdfDocument() = default;

int PdfDocument::page_count() const {
    return impl_->pdf.page_count;
}

PageContent PdfDocument::page_content(int index) const {
    const PageHandle page = impl_->load_page("Cannot read", index);
    const std::string doing = impl_->page_doing("Cannot read", index);
    fz_context* ctx = impl_->ctx();
    const fz_rect media = media_box_in_page_space(ctx, page.get(), doing);
    PageContent content;
    content.width = media.x1 - media.x0;
    content.height = media.y1 - media.y0;
    read_page_content(ctx, page.get(), fz_translate(-media.x0, -media.y0), content, doing);
    return content;
}

RgbImage PdfDocument::render_page(int index, double scale) const {
    const std::string doing = impl_->page_doing("Cannot render", index);
    if (!(scale > 0) || !std::isfinite(scale)) {
        throw PdfError(doing + ": the scale must be a positive number");
    }
    const PageHandle page = impl_->load_page("Cannot render", index);
    fz_context* ctx = impl_->ctx();
    fz_page* fzpage = &page->super;
    fz_rect bounds{};
    mupdf_guarded(ctx, doing, [&] { bounds = fz_bound_page(ctx, fzpage); });
    const double page_width = bounds.x1 - bounds.x0;
    const double page_height = bounds.y1 - bounds.y0;
    const double width = std::round(page_width * scale);
    const double height = std::round(page_height * scale);
    // Three bytes a pixel must stay addressable with MuPDF's int sizes.
    constexpr double limit = std::numeric_limits<int>::max() / 4;
    if (!(width * height * 3 < limit)) {
        throw PdfError(doing + ": the page is too large to render at this scale");
    }
    RgbImage image;
    image.width = std::max(1, static_cast<int>(width));
    image.height = std::max(1, static_cast<int>(height));
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);

    fz_irect area{0, 0, image.width, image.height};
    fz_pixmap* pixmap = nullptr;
    mupdf_guarded(ctx, doing, [&] {
        pixmap = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), area, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 255);
    });
    const PixmapHandle pixels = mupdf_handle<PixmapHandle>(ctx, pixmap);
    // Stretch the page's box exactly onto the whole pixel grid.
    const fz_matrix ctm =
        fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                  fz_scale(static_cast<float>(image.width / std::max(page_width, 1e-6)),
                           static_cast<float>(image.height / std::max(page_height, 1e-6))));
    fz_device* device = nullptr;
    mupdf_guarded(ctx, doing, [&] { device = fz_new_draw_device(ctx, ctm, pixmap); });
    const DeviceHandle draw = mupdf_handle<DeviceHandle>(ctx, device);
    mupdf_guarded(ctx, doing, [&] {
        fz_run_page(ctx, fzpage, device, fz_identity, nullptr);
        fz_close_device(ctx, device);
    });

    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    const auto stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, pixmap));
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.pixels.data() + y * image.row_bytes(), samples + y * stride,
                    image.row_bytes());
    }
    return image;
}

}  // namespace quorvane::pdf
