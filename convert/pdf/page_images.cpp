#include "page_images.hpp"

#include <cmath>
#include <vector>

namespace quorvane::pdf {

namespace {

struct ImageDevice {
    fz_device super;
    PageImageSurvey* survey;
    fz_rect media;
    int other_marks;
    fz_image* only;  // the first image, kept, when it could cover the page
};

ImageDevice& device_of(fz_device* dev) {
    return *reinterpret_cast<ImageDevice*>(dev);
}

void note_mark(fz_device* dev) {
    ++device_of(dev).other_marks;
}

bool covers(fz_rect drawn, fz_rect media) {
    constexpr float slack = 1.0F;  // a point: rounding of the page's size at the scan's dpi
    return std::abs(drawn.x0 - media.x0) <= slack && std::abs(drawn.y0 - media.y0) <= slack &&
           std::abs(drawn.x1 - media.x1) <= slack && std::abs(drawn.y1 - media.y1) <= slack;
}

// Device callbacks run inside MuPDF's frames: plain C, nothing that throws.
void on_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                   fz_color_params) {
    ImageDevice& device = device_of(dev);
    PageImageSurvey& survey = *device.survey;
    const double drawn_width = std::hypot(ctm.a, ctm.b);
    if (drawn_width > 0) {
        survey.finest_dpi = std::max(survey.finest_dpi, image->w * 72.0 / drawn_width);
    }
    // Upright: rows run down the page and columns across it, not mirrored.
    const bool upright =
        ctm.a > 0 && ctm.d > 0 && std::abs(ctm.b) < 1e-3F && std::abs(ctm.c) < 1e-3F;
    if (++survey.images == 1 && upright && alpha >= 1.0F && image->mask == nullptr &&
        !image->imagemask && covers(fz_transform_rect(fz_unit_rect, ctm), device.media)) {
        device.only = fz_keep_image(ctx, image);
        survey.covering_dpi = drawn_width > 0 ? image->w * 72.0 / drawn_width : 0;
    }
}

void on_fill_path(fz_context*, fz_device* dev, const fz_path*, int, fz_matrix, fz_colorspace*,
                  const float*, float, fz_color_params) {
    note_mark(dev);
}
void on_stroke_path(fz_context*, fz_device* dev, const fz_path*, const fz_stroke_state*, fz_matrix,
                    fz_colorspace*, const float*, float, fz_color_params) {
    note_mark(dev);
}
void on_fill_text(fz_context*, fz_device* dev, const fz_text*, fz_matrix, fz_colorspace*,
                  const float*, float, fz_color_params) {
    note_mark(dev);
}
void on_stroke_text(fz_context*, fz_device* dev, const fz_text*, const fz_stroke_state*, fz_matrix,
                    fz_colorspace*, const float*, float, fz_color_params) {
    note_mark(dev);
}
void on_fill_shade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
    note_mark(dev);
}
void on_fill_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*,
                        const float*, float, fz_color_params) {
    note_mark(dev);
}

}  // namespace

void survey_page_images(fz_context* ctx, pdf_page* page, fz_matrix transform, fz_rect media,
                        const std::string& doing, fz_cookie& cookie, PageImageSurvey& survey) {
    survey.ctx = ctx;
    ImageDevice* device = nullptr;
    mupdf_guarded(ctx, doing, [&] {
        device = fz_new_derived_device(ctx, ImageDevice);
        device->survey = &survey;
        device->media = media;
        device->other_marks = 0;
        device->only = nullptr;
        device->super.fill_image = on_fill_image;
        device->super.fill_path = on_fill_path;
        device->super.stroke_path = on_stroke_path;
        device->super.fill_text = on_fill_text;
        device->super.stroke_text = on_stroke_text;
        device->super.fill_shade = on_fill_shade;
        device->super.fill_image_mask = on_fill_image_mask;
    });
    const DeviceHandle handle = mupdf_handle<DeviceHandle>(ctx, &device->super);
    fz_device* dev = handle.get();
    fz_cookie* progress = &cookie;
    MupdfFailure failure;
    const bool completed = mupdf_try(ctx, failure, [&] {
        pdf_run_page_contents(ctx, page, dev, transform, progress);
        fz_close_device(ctx, dev);
    });
    if (device->only != nullptr && survey.images == 1 && device->other_marks == 0) {
        survey.covering = device->only;
    } else if (device->only != nullptr) {
        fz_drop_image(ctx, device->only);
    }
    device->only = nullptr;
    if (!completed) {
        throw_mupdf_failure(failure, doing);
    }
}

void image_pixels(fz_context* ctx, fz_image* image, const std::string& doing, int& width,
                  int& height, std::vector<unsigned char>& rgb) {
    fz_pixmap* own = nullptr;
    fz_pixmap* converted = nullptr;
    MupdfFailure failure;
    const bool completed = mupdf_try(ctx, failure, [&] {
        own = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        converted = fz_convert_pixmap(ctx, own, fz_device_rgb(ctx), nullptr, nullptr,
                                      fz_default_color_params, 0);
    });
    const PixmapHandle own_handle = mupdf_handle<PixmapHandle>(ctx, own);
    const PixmapHandle converted_handle = mupdf_handle<PixmapHandle>(ctx, converted);
    if (!completed) {
        throw_mupdf_failure(failure, doing);
    }
    width = converted->w;
    height = converted->h;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    rgb.resize(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* from =
            converted->samples + static_cast<std::size_t>(y) * converted->stride;
        std::copy(from, from + row, rgb.begin() + static_cast<std::ptrdiff_t>(row * y));
    }
}

}  // namespace quorvane::pdf
