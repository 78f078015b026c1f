#include "pdf_document.hpp"

#include <atomic>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "content_device.hpp"
#include "core/errors.hpp"
#include "extract/text_lines.hpp"
#include "memory_budget.hpp"
#include "mupdf_open.hpp"
#include "page_images.hpp"
#include "page_timer.hpp"

namespace quorvane::pdf {

namespace {

// A quantity with up to three decimals, as short as it can be written: 1024, 0.5, 2.25.
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.') {
        out.pop_back();
    }
    return out;
}

std::string megabytes(std::size_t bytes) {
    return decimal(static_cast<double>(bytes) / (1 << 20)) + " MB";
}

std::string seconds(std::chrono::milliseconds time) {
    return decimal(static_cast<double>(time.count()) / 1000) + " s";
}

// Runs `work`, then `check`, also when `work` throws: `check` throws the real cause of a failure
// in place of what `work` made of it, or of a result that is cut short.
template <typename Work, typename Check>
auto checked(Work&& work, Check&& check) {
    auto result = [&] {
        try {
            return work();
        } catch (...) {
            check();
            throw;
        }
    }();
    check();
    return result;
}

}  // namespace

struct PdfDocument::Impl {
    Impl(const std::string& file, const PdfLimits& limits);

    std::string path;
    MemoryBudget budget;
    PageTimer timer;
    OpenedPdf pdf;      // released before the budget that its context charges
    FontMetrics fonts;  // released before the context that holds its fonts
    // The room a page's vectors get at once: growing a vector of thousands of glyphs step by
    // step touches about twice its memory afresh, and each fresh page of memory costs the kernel
    // a fault. After a page, the next gets the room that page needed, as pages of a document tend
    // to be alike. The first gets room for a dense page of text: reserved memory that is never
    // written costs no fault, and the room is charged to the budget, so it takes at most a
    // sixteenth of that.
    std::size_t glyph_room = 0;
    std::size_t path_room = 0;
    // What one page needs MuPDF to hold (its fonts, resources and objects), as the largest that
    // a page read from an empty store left held. MuPDF keeps every font and object it loaded
    // while its store has room, so a document whose pages each bring fonts of their own would
    // grow page by page; past a quarter more than this, what no page holds is let go.
    std::size_t working_set = 0;
    bool measure_working_set = true;

    fz_context* ctx() const { return pdf.ctx.get(); }

    // Runs `work` and, when the budget refused memory on the way, fails with that as the cause,
    // whatever MuPDF made of the refusal (an error of its own, or a page cut short).
    template <typename Work>
    auto within_budget(const std::string& doing, Work&& work) {
        return checked(work, [&] { refuse_past_budget(doing); });
    }

    void refuse_past_budget(const std::string& doing) const {
        if (budget.exhausted()) {
            throw PdfError(path + " needs more than " + megabytes(budget.limit()) + " to " + doing);
        }
    }

    // Runs `work` on one page, timed, with a fresh cookie for MuPDF; fails with the limit that
    // was passed as the cause.
    template <typename Work>
    auto within_limits(const char* action, int index, Work&& work) {
        const std::string doing = std::string(action) + " page " + std::to_string(index + 1);
        budget.forget_refusals();
        fz_cookie cookie{};
        const auto timed = [&] {
            const PageTimer::Scope timing(timer, cookie.abort);
            return work(cookie);
        };
        return within_budget(doing,
                             [&] { return checked(timed, [&] { refuse_past_time(doing); }); });
    }

    void refuse_past_time(const std::string& doing) const {
        if (timer.expired()) {
            throw PdfError(path + " takes longer than " + seconds(timer.limit()) + " to " + doing);
        }
    }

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

    RgbImage draw_page(int index, double scale, fz_cookie& cookie);
    // Lets go of the fonts, images and objects MuPDF keeps for pages read before, once they
    // hold more than one page's share; they are loaded again where a later page shows them.
    void let_go_of_past_pages();
    // The page's content with its pictures where they can be read, else without them.
    PageContent content_with_pictures(const PdfDocument& document, int index);
};

PdfDocument::Impl::Impl(const std::string& file, const PdfLimits& limits)
    : path(file),
      budget(limits.max_memory_bytes),
      timer(limits.page_timeout),
      pdf(within_budget("open", [this] { return open_pdf(path, budget); })),
      fonts(pdf.ctx.get()) {
    constexpr std::size_t dense_page_glyphs = 16384;
    glyph_room = std::min(dense_page_glyphs, budget.limit() / 16 / sizeof(extract::Glyph));
}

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

PdfDocument::PdfDocument(const std::string& path, const PdfLimits& limits)
    : impl_(std::make_unique<Impl>(path, limits)) {}

PdfDocument::~PdfDocument() = default;

int PdfDocument::page_count() const {
    return impl_->pdf.page_count;
}

PageContent PdfDocument::page_content(int index, bool with_images) const {
    return impl_->within_limits("read", index, [&](fz_cookie& cookie) {
        const PageHandle page = impl_->load_page("Cannot read", index);
        const std::string doing = impl_->page_doing("Cannot read", index);
        fz_context* ctx = impl_->ctx();
        const fz_rect media = media_box_in_page_space(ctx, page.get(), doing);
        PageContent content;
        content.width = media.x1 - media.x0;
        content.height = media.y1 - media.y0;
        content.glyphs.reserve(impl_->glyph_room);
        content.paths.reserve(impl_->path_room);
        read_page_content(ctx, page.get(), fz_translate(-media.x0, -media.y0), content, doing,
                          cookie, impl_->budget, impl_->fonts, with_images);
        impl_->glyph_room = content.glyphs.size();
        impl_->path_room = content.paths.size();
        impl_->let_go_of_past_pages();
        return content;
    });
}

void PdfDocument::Impl::let_go_of_past_pages() {
    constexpr std::size_t least_share = 1 << 20;
    const std::size_t held = budget.held();
    if (measure_working_set) {
        // Read from an empty store: what this page needed alone.
        working_set = std::max({working_set, held, least_share});
        measure_working_set = false;
        return;
    }
    if (held > working_set + working_set / 4) {
        fz_context* context = ctx();
        fz_empty_store(context);
        pdf_clear_xref(context, pdf.doc.get());
        measure_working_set = true;
    }
}

PageContent PdfDocument::Impl::content_with_pictures(const PdfDocument& document, int index) {
    try {
        return document.page_content(index, true);
    } catch (const std::exception&) {
        if (timer.expired()) {
            throw;
        }
    }
    return document.page_content(index, false);
}

extract::PageStructure PdfDocument::page_structure(int index, std::string* text) const {
    const PageContent content = impl_->content_with_pictures(*this, index);
    return impl_->within_limits("read", index, [&](fz_cookie& cookie) {
        // The structure is held in the budget while it is built, and its work stops with the
        // page's time like MuPDF's does.
        const MemoryBudget::Charge held(impl_->budget, extract::structure_bytes_bound(content));
        if (text != nullptr) {
            *text = extract::page_text(content);
        }
        int& abort = cookie.abort;
        return extract::build_page_structure(content, [&abort] {
            if (std::atomic_ref<int>(abort).load(std::memory_order_relaxed) != 0) {
                throw PdfError("the page's time is up");
            }
        });
    });
}

RgbImage PdfDocument::Impl::draw_page(int index, double scale, fz_cookie& cookie) {
    const std::string doing = page_doing("Cannot render", index);
    const PageHandle page = load_page("Cannot render", index);
    fz_context* ctx = this->ctx();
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
    const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 3;
    const MemoryBudget::Charge image_charge(budget, bytes);
    image.pixels.assign(bytes, 255);  // white behind the page

    // MuPDF draws straight into the image: its rows are those of an RGB pixmap without alpha.
    fz_irect area{0, 0, image.width, image.height};
    unsigned char* samples = image.pixels.data();
    fz_pixmap* pixmap = nullptr;
    mupdf_guarded(ctx, doing, [&] {
        pixmap =
            fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), area, nullptr, 0, samples);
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
    fz_cookie* progress = &cookie;
    mupdf_guarded(ctx, doing, [&] {
        fz_run_page(ctx, fzpage, device, fz_identity, progress);
        fz_close_device(ctx, device);
    });
    return image;
}

PageScan PdfDocument::page_scan(int index) const {
    return impl_->within_limits("read", index, [&](fz_cookie& cookie) {
        const PageHandle page = impl_->load_page("Cannot read", index);
        const std::string doing = impl_->page_doing("Cannot read", index);
        fz_context* ctx = impl_->ctx();
        const fz_rect media = media_box_in_page_space(ctx, page.get(), doing);
        PageImageSurvey survey;
        survey_page_images(ctx, page.get(), fz_translate(-media.x0, -media.y0),
                           fz_make_rect(0, 0, media.x1 - media.x0, media.y1 - media.y0), doing,
                           cookie, survey);
        PageScan scan;
        scan.images = survey.images;
        scan.finest_dpi = survey.finest_dpi;
        if (survey.covering != nullptr) {
            RgbImage image;
            image_pixels(ctx, survey.covering, doing, image.width, image.height, image.pixels);
            scan.covering = std::move(image);
            scan.covering_dpi = survey.covering_dpi;
        }
        return scan;
    });
}

std::optional<PageImage> PdfDocument::page_image(int index, std::uint32_t image) const {
    return impl_->within_limits("read", index, [&](fz_cookie& cookie) -> std::optional<PageImage> {
        const PageHandle page = impl_->load_page("Cannot read", index);
        const std::string doing = impl_->page_doing("Cannot read", index);
        fz_context* ctx = impl_->ctx();
        const fz_rect media = media_box_in_page_space(ctx, page.get(), doing);
        fz_matrix placed{};
        const ImageHandle found = find_page_image(
            ctx, page.get(), fz_translate(-media.x0, -media.y0), image, doing, cookie, placed);
        // Upright: rows run down the page and columns across it, not mirrored.
        const bool upright = placed.a > 0 && placed.d > 0 && std::abs(placed.b) < 1e-3F &&
                             std::abs(placed.c) < 1e-3F;
        if (found == nullptr || !upright) {
            return std::nullopt;
        }
        return image_data(ctx, found.get(), doing, impl_->budget);
    });
}

RgbImage PdfDocument::render_page(int index, double scale) const {
    const std::string doing = impl_->page_doing("Cannot render", index);
    if (!(scale > 0) || !std::isfinite(scale)) {
        throw PdfError(doing + ": the scale must be a positive number");
    }
    return impl_->within_limits(
        "render", index, [&](fz_cookie& cookie) { return impl_->draw_page(index, scale, cookie); });
}

}  // namespace quorvane::pdf
