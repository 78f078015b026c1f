/*
 * Reads a scanned PDF page's text by turning it into a grey image and handing that to the
 * recogniser. A page whose scan has a covering image is read from that image's own pixels. Any
 * other page is rendered at a resolution chosen by drawing_dpi.
 */
#include "recognise_pdf_page.hpp"

#include <algorithm>
#include <cmath>

#include "pdf/pdf_document.hpp"

namespace quorvane {

namespace {

// ITU-R BT.601 luma, rounded.
ocr::GreyImage grey_image(const RgbImage& image, int dpi) {
    ocr::GreyImage grey{.width = image.width, .height = image.height, .dpi = dpi, .pixels = {}};
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    grey.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* rgb = &image.pixels[i * 3];
        // Adding 500 before dividing by 1000 rounds to the nearest value: white (255,255,255)
        // gives 255500/1000 = 255.
        grey.pixels[i] =
            static_cast<std::uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
    }
    return grey;
}

}  // namespace

int drawing_dpi(const pdf::PageScan& scan) {
    if (scan.images == 0) {
        return recognition_dpi;
    }
    return std::clamp(static_cast<int>(std::lround(scan.finest_dpi)), min_drawing_dpi,
                      max_drawing_dpi);
}

int covering_recognition_dpi(double laid_out_dpi) {
    constexpr double most_dpi = 2400;  // the most Tesseract accepts
    // The negated test also sends NaN to min_drawing_dpi; a page laid out at 150 dpi is reported
    // as 200.
    if (!(laid_out_dpi >= min_drawing_dpi)) {
        return min_drawing_dpi;
    }
    return static_cast<int>(std::lround(std::min(laid_out_dpi, most_dpi)));
}

std::vector<std::string> recognise_pdf_page(const PdfExtractor& pdf, int index,
                                            const ocr::TextRecogniser& recogniser) {
    pdf::PageScan scan = pdf.page_scan(index);
    if (scan.covering) {
        const int dpi = covering_recognition_dpi(scan.covering_dpi);
        const ocr::GreyImage grey = grey_image(*scan.covering, dpi);
        // Only the grey copy is kept in memory while Tesseract works.
        scan.covering.reset();
        return recogniser.recognise_lines(grey);
    }
    const int dpi = drawing_dpi(scan);
    // PDF units are 72 per inch, so 300 dpi draws at scale 300/72 ≈ 4.17.
    return recogniser.recognise_lines(grey_image(pdf.render_page(index, dpi / 72.0), dpi));
}

}  // namespace quorvane
