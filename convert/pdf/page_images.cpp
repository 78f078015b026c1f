/*
 * Reads the images a page paints through two throwaway MuPDF devices, each a struct whose first
 * member is the fz_device so MuPDF's device pointer can be cast back to it. The survey device
 * counts images and every other mark, keeping the first image when it alone could cover the page;
 * the finder device keeps the image at a given position in content order, skipping those inside
 * soft masks and pattern cells. Each device is handed to a handle before the content runs, and a
 * kept image is settled into a handle or the survey before any failure is rethrown. image_data
 * then gives an image either as its own JPEG bytes, when they decode whole and match it, or as
 * grey or RGB samples with straight alpha.
 */
#include "page_images.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/errors.hpp"
#include "image/jpeg.hpp"

namespace quorvane::pdf {

namespace {

// Runs the page's contents through `device` and closes it; false, with `failure` set, where
// MuPDF failed.
bool run_contents(fz_context* ctx, pdf_page* page, fz_device* device, fz_matrix transform,
                  fz_cookie& cookie, MupdfFailure& failure) {
    fz_cookie* progress = &cookie;
    // Closing the device runs inside the same try, so a failure while closing is reported like one
    // in the content.
    return mupdf_try(ctx, failure, [&] {
        pdf_run_page_contents(ctx, page, device, transform, progress);
        fz_close_device(ctx, device);
    });
}

// Must start with `super`: MuPDF passes back only the fz_device pointer, and device_of casts it to
// this struct.
struct ImageDevice {
    fz_device super;
    PageImageSurvey* survey;
    fz_rect media;
    // Counts paths, text, shadings and image masks; any one of them means the image is not the
    // page's only mark.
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
    // Each edge of the drawn box may differ from the media box by at most this, in points.
    constexpr float slack = 1.0F;  // a point: rounding of the page's size at the scan's dpi
    return std::abs(drawn.x0 - media.x0) <= slack && std::abs(drawn.y0 - media.y0) <= slack &&
           std::abs(drawn.x1 - media.x1) <= slack && std::abs(drawn.y1 - media.y1) <= slack;
}

// Device callbacks run inside MuPDF's frames: plain C, nothing that throws.
void on_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                   fz_color_params) {
    ImageDevice& device = device_of(dev);
    PageImageSurvey& survey = *device.survey;
    // The length of the image's unit x axis under ctm is its drawn width in points, so pixels per
    // inch is w * 72 / width: 2480 pixels drawn 595 points wide give about 300 dpi.
    const double drawn_width = std::hypot(ctm.a, ctm.b);
    if (drawn_width > 0) {
        survey.finest_dpi = std::max(survey.finest_dpi, image->w * 72.0 / drawn_width);
    }
    // Upright: rows run down the page and columns across it, not mirrored.
    const bool upright =
        ctm.a > 0 && ctm.d > 0 && std::abs(ctm.b) < 1e-3F && std::abs(ctm.c) < 1e-3F;
    // Only the first image can be kept; a later image still raises the count, which makes the
    // check after the run refuse the kept one.
    if (++survey.images == 1 && upright && alpha >= 1.0F && image->mask == nullptr &&
        !image->imagemask && covers(fz_transform_rect(fz_unit_rect, ctm), device.media)) {
        device.only = fz_keep_image(ctx, image);
        survey.covering_dpi = drawn_width > 0 ? image->w * 72.0 / drawn_width : 0;
    }
}

// Each mark callback only counts; what it draws does not matter.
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
    // Kept so the survey's destructor drops the covering image in the context that kept it.
    survey.ctx = ctx;
    ImageDevice* device = nullptr;
    // Callbacks not set here are left null by fz_new_derived_device, so MuPDF skips those
    // operations on this device.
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
    // From here the handle owns the device, releasing it on every exit, the throw below included.
    const DeviceHandle handle = mupdf_handle<DeviceHandle>(ctx, &device->super);
    MupdfFailure failure;
    const bool completed = run_contents(ctx, page, handle.get(), transform, cookie, failure);
    // Ownership is settled before any throw: the kept image moves to the survey, which drops it,
    // or is dropped here when a second image or another mark followed it.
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
    // Handles are made only after the try, so pixmaps created before a failure are still released
    // by the throw below.
    fz_pixmap* own = nullptr;
    fz_pixmap* converted = nullptr;
    MupdfFailure failure;
    const bool completed = mupdf_try(ctx, failure, [&] {
        own = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        // Converted to device RGB without alpha (the last argument 0), giving exactly three bytes
        // per pixel.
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
    // Rows are copied one at a time because the pixmap's stride may be longer than the packed row.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    rgb.resize(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* from =
            converted->samples + static_cast<std::size_t>(y) * converted->stride;
        std::copy(from, from + row, rgb.begin() + static_cast<std::ptrdiff_t>(row * y));
    }
}

namespace {

struct FinderDevice {
    fz_device super;
    std::uint32_t wanted;
    std::uint32_t seen;
    // Depth of nested soft masks; images drawn inside one only shape the mask and are not counted.
    int mask_depth;
    fz_image* found;  // kept
    fz_matrix ctm;
};

FinderDevice& finder_of(fz_device* dev) {
    return *reinterpret_cast<FinderDevice*>(dev);
}

void on_find_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float,
                   fz_color_params) {
    FinderDevice& finder = finder_of(dev);
    // Once an image is found, later ones are neither counted nor kept.
    if (finder.mask_depth > 0 || finder.found != nullptr) {
        return;
    }
    // Counting starts at 0: a wanted of 2 keeps the third image counted.
    if (finder.seen++ == finder.wanted) {
        finder.found = fz_keep_image(ctx, image);
        finder.ctm = ctm;
    }
}
void on_find_begin_mask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*,
                        fz_color_params) {
    ++finder_of(dev).mask_depth;
}
void on_find_end_mask(fz_context*, fz_device* dev) {
    --finder_of(dev).mask_depth;
}
// A nonzero return tells the interpreter the cell is already drawn, so pattern cells' contents,
// images included, are never run on this device.
int on_find_begin_tile(fz_context*, fz_device*, fz_rect, fz_rect, float, float, fz_matrix, int) {
    return 1;
}

// Whether the JPEG stream shows the image as the page does: grey or RGB samples that a JPEG
// reader converts alike (no Decode array, no colour key or mask, no stated colour transform
// that readers would not apply, no orientation of its own).
const fz_compressed_buffer* plain_jpeg(fz_context* ctx, fz_image* image) {
    const fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    if (buffer == nullptr || buffer->params.type != FZ_IMAGE_JPEG || buffer->buffer == nullptr ||
        image->imagemask || image->use_decode || image->use_colorkey || image->mask != nullptr ||
        image->bpc != 8 || image->orientation > 1 || image->colorspace == nullptr) {
        return nullptr;
    }
    // RGB is taken only when a colour transform is not stated off, since JPEG readers convert
    // three-component data from YCbCr by default.
    const bool grey = fz_colorspace_is_gray(ctx, image->colorspace) && image->n == 1;
    const bool rgb = fz_colorspace_is_rgb(ctx, image->colorspace) && image->n == 3 &&
                     buffer->params.u.jpeg.color_transform != 0;
    return grey || rgb ? buffer : nullptr;
}

// Whether the JPEG file decodes whole to the image's size: a copy would carry damage into the
// document unseen, where MuPDF's pixels show what the page shows.
bool decodes_whole(const std::string& jpeg, const fz_image* image) {
    // A JPEG the reader rejects throws ImageError, which sends the image down the pixel path.
    try {
        image::MemorySource source(
            {reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()});
        const image::JpegEmbedding embedding = image::inspect_jpeg(source);
        if (!embedding.possible || embedding.width != static_cast<std::uint32_t>(image->w) ||
            embedding.height != static_cast<std::uint32_t>(image->h) ||
            embedding.components != image->n) {
            return false;
        }
        // A full copy into a sink that discards it, so damage anywhere in the data throws here.
        image::copy_whole_jpeg(source, embedding, [](const std::uint8_t*, std::size_t) {});
        return true;
    } catch (const ImageError&) {
        return false;
    }
}

// Copies the pixmap's samples as grey or RGB with straight alpha, converting other colour
// spaces to RGB.
void copy_samples(fz_context* ctx, const fz_pixmap* pixmap, PageImage& out) {
    const bool grey = fz_colorspace_is_gray(ctx, pixmap->colorspace);
    const int colours = grey ? 1 : 3;
    out.width = pixmap->w;
    out.height = pixmap->h;
    out.channels = colours + (pixmap->alpha != 0 ? 1 : 0);
    const std::size_t row = static_cast<std::size_t>(out.width) * out.channels;
    out.pixels.resize(row * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* from = pixmap->samples + static_cast<std::size_t>(y) * pixmap->stride;
        std::uint8_t* to = out.pixels.data() + row * static_cast<std::size_t>(y);
        std::copy(from, from + row, to);
        if (pixmap->alpha == 0) {
            continue;
        }
        // MuPDF keeps colour premultiplied by alpha; PNG wants it straight.
        for (std::size_t p = 0; p < row; p += static_cast<std::size_t>(out.channels)) {
            // Undoes premultiplication with rounding: colour 64 at alpha 128 gives (64*255 + 64) /
            // 128 = 128; the min clamps colour that exceeds its alpha.
            const unsigned alpha = to[p + static_cast<std::size_t>(colours)];
            for (std::size_t c = 0; c < static_cast<std::size_t>(colours); ++c) {
                to[p + c] = alpha == 0 ? 0
                                       : static_cast<std::uint8_t>(std::min(
                                             255U, (to[p + c] * 255U + alpha / 2) / alpha));
            }
        }
    }
}

// Puts the mask's samples, stretched to the image's size, in a new alpha channel.
void add_alpha(const fz_pixmap* mask, PageImage& out) {
    const int colours = out.channels;
    std::vector<std::uint8_t> with_alpha(static_cast<std::size_t>(out.width) * out.height *
                                         static_cast<std::size_t>(colours + 1));
    std::size_t to = 0;
    std::size_t from = 0;
    for (int y = 0; y < out.height; ++y) {
        // Nearest sample by scaling: a 100-row mask under a 400-row image gives row 250 the mask
        // row 250*100/400 = 62; the long long keeps the product from overflowing.
        const int my = static_cast<int>(static_cast<long long>(y) * mask->h / out.height);
        const unsigned char* mask_row = mask->samples + static_cast<std::size_t>(my) * mask->stride;
        for (int x = 0; x < out.width; ++x) {
            const int mx = static_cast<int>(static_cast<long long>(x) * mask->w / out.width);
            for (int c = 0; c < colours; ++c) {
                with_alpha[to++] = out.pixels[from++];
            }
            // Only the first component of each mask pixel is taken as alpha.
            with_alpha[to++] = mask_row[static_cast<std::size_t>(mx) * mask->n];
        }
    }
    out.pixels = std::move(with_alpha);
    out.channels = colours + 1;
}

}  // namespace

ImageHandle find_page_image(fz_context* ctx, pdf_page* page, fz_matrix transform,
                            std::uint32_t wanted, const std::string& doing, fz_cookie& cookie,
                            fz_matrix& placed) {
    FinderDevice* device = nullptr;
    mupdf_guarded(ctx, doing, [&] {
        device = fz_new_derived_device(ctx, FinderDevice);
        device->wanted = wanted;
        device->seen = 0;
        device->mask_depth = 0;
        device->found = nullptr;
        device->super.fill_image = on_find_image;
        device->super.begin_mask = on_find_begin_mask;
        device->super.end_mask = on_find_end_mask;
        device->super.begin_tile = on_find_begin_tile;
    });
    const DeviceHandle handle = mupdf_handle<DeviceHandle>(ctx, &device->super);
    MupdfFailure failure;
    const bool completed = run_contents(ctx, page, handle.get(), transform, cookie, failure);
    // Taken into a handle before the possible throw, so the found image is released on failure
    // too.
    ImageHandle found = mupdf_handle<ImageHandle>(ctx, device->found);
    device->found = nullptr;
    if (!completed) {
        throw_mupdf_failure(failure, doing);
    }
    // `placed` is written only when the run completed.
    placed = device->ctm;
    return found;
}

PageImage image_data(fz_context* ctx, fz_image* image, const std::string& doing,
                     MemoryBudget& budget) {
    PageImage out;
    if (const fz_compressed_buffer* jpeg = plain_jpeg(ctx, image)) {
        unsigned char* data = nullptr;
        const std::size_t size = fz_buffer_storage(ctx, jpeg->buffer, &data);
        // The charge covers the copy for as long as this block holds it, alongside MuPDF's own
        // buffer.
        const MemoryBudget::Charge held(budget, size);
        out.jpeg.assign(reinterpret_cast<const char*>(data), size);
        if (decodes_whole(out.jpeg, image)) {
            out.width = image->w;
            out.height = image->h;
            return out;
        }
        // A JPEG that does not decode whole or to the image's size falls through to the pixels.
        out.jpeg.clear();
    }
    fz_pixmap* own = nullptr;
    fz_pixmap* converted = nullptr;
    fz_pixmap* mask = nullptr;
    MupdfFailure failure;
    const bool completed = mupdf_try(ctx, failure, [&] {
        // Unscaled, so the samples are at the image's full resolution.
        own = fz_get_unscaled_pixmap_from_image(ctx, image);
        // Grey and three-component RGB are kept as they are; any other colour space is converted
        // to RGB keeping alpha (the last argument 1).
        const bool keeps_colours =
            fz_colorspace_is_gray(ctx, own->colorspace) ||
            (fz_colorspace_is_rgb(ctx, own->colorspace) && own->n - own->alpha == 3);
        if (!keeps_colours) {
            converted = fz_convert_pixmap(ctx, own, fz_device_rgb(ctx), nullptr, nullptr,
                                          fz_default_color_params, 1);
        }
        // A separate mask is read only when the pixmap has no alpha of its own.
        if (image->mask != nullptr && own->alpha == 0) {
            mask = fz_get_unscaled_pixmap_from_image(ctx, image->mask);
        }
    });
    const PixmapHandle own_handle = mupdf_handle<PixmapHandle>(ctx, own);
    const PixmapHandle converted_handle = mupdf_handle<PixmapHandle>(ctx, converted);
    const PixmapHandle mask_handle = mupdf_handle<PixmapHandle>(ctx, mask);
    if (!completed) {
        throw_mupdf_failure(failure, doing);
    }
    const fz_pixmap* source = converted != nullptr ? converted : own;
    // The copy, and a second one where the mask becomes its alpha.
    const MemoryBudget::Charge held(budget,
                                    static_cast<std::size_t>(source->w) * source->h * 4 * 2);
    copy_samples(ctx, source, out);
    // A mask with no samples is left out, and the image then stays without alpha.
    if (mask != nullptr && mask->w > 0 && mask->h > 0 && mask->n >= 1) {
        add_alpha(mask, out);
    }
    return out;
}

}  // namespace quorvane::pdf
