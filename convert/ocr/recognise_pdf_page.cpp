#include "recognise_pdf_page.hpp"

namespace quorvane {

namespace {

// ITU-R BT.601 luma, rounded.
ocr::GreyImage grey_image(const RgbImage& image, int dpi) {
    ocr::GreyImage grey{.width = image.width, .height = image.height, .dpi = dpi, .pixels = {}};
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    grey.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* rgb = &image.pixels[i * 3];
        grey.pixels[i] =
            static_cast<std::uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
    }
    return grey;
}

}  // namespace

std::vector<std::string> recognise_pdf_page(const PdfExtractor& pdf, int index,
                                            const ocr::TextRecogniser& recogniser) {
    const ocr::GreyImage grey =
        grey_image(pdf.render_page(index, recognition_dpi / 72.0), recognition_dpi);
    return recogniser.recognise_lines(grey);
}

}  // namespace quorvane
