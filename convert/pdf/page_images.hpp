#pragma once
// The images a page draws, as reading a scan at its own resolution needs them: how fine the
// finest is, and whether the page is nothing but one upright image covering it, whose own pixels
// can then be read instead of a drawing of the page.

#include <cstdint>
#include <string>
#include <vector>

#include "memory_budget.hpp"
#include "mupdf.hpp"
#include "pdf_document.hpp"

namespace quorvane::pdf {

struct PageImageSurvey {
    int images = 0;
    // Pixels per inch of the image drawn at the highest resolution (along its width as drawn);
    // 0 without images.
    double finest_dpi = 0;
    // The page's only mark is this image, upright, unmasked and opaque, covering the page:
    // kept, to be dropped with the survey.
    fz_image* covering = nullptr;
    double covering_dpi = 0;
    fz_context* ctx = nullptr;

    PageImageSurvey() = default;
    PageImageSurvey(const PageImageSurvey&) = delete;
    PageImageSurvey& operator=(const PageImageSurvey&) = delete;
    ~PageImageSurvey() {
        if (covering != nullptr) {
            fz_drop_image(ctx, covering);
        }
    }
};

// Runs the page's own content (`transform` to page space, `media` its box there) through a
// device that notes its images. Throws as reading a page does.
void survey_page_images(fz_context* ctx, pdf_page* page, fz_matrix transform, fz_rect media,
                        const std::string& doing, fz_cookie& cookie, PageImageSurvey& survey);

// The covering image's own pixels in RGB (its colour space converted by MuPDF), top row first.
void image_pixels(fz_context* ctx, fz_image* image, const std::string& doing, int& width,
                  int& height, std::vector<unsigned char>& rgb);

// The page's image number `wanted`, counted as the content reading counts them (in content
// order, leaving out what only shapes a soft mask and pattern cells), kept, with the transform
// that draws its unit square; nullptr when the page paints fewer images.
ImageHandle find_page_image(fz_context* ctx, pdf_page* page, fz_matrix transform,
                            std::uint32_t wanted, const std::string& doing, fz_cookie& cookie,
                            fz_matrix& placed);

// The image's own data: its JPEG file where it can stand as it is, else its pixels. The copy is
// charged to `budget` while it is made, beside MuPDF's decoded pixels.
PageImage image_data(fz_context* ctx, fz_image* image, const std::string& doing,
                     MemoryBudget& budget);

}  // namespace quorvane::pdf
