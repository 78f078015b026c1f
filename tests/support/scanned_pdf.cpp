/*
 * Produces scanned-looking test material. Pages are rendered to RGB and reduced to grey, then can
 * be degraded by a tilt, a blur and specks, and grey images are wrapped through qpdf as image-only
 * PDF pages sized by their dpi. write_text_pdf makes a page of text through the shared test PDF
 * writer and join_pdfs concatenates existing files, so a test can render a text page, add noise,
 * write it back as an image and join it with other PDFs.
 */
#include "scanned_pdf.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>
#include <random>

#include "pdf/render_pdf_page.hpp"
#include "test_pdf.hpp"

namespace quorvane::testing {

ocr::GreyImage scan_page(const std::string& pdf_path, int index, int dpi) {
    // A PDF point is 1/72 inch, so the scale is dpi / 72: 144 dpi renders at twice the page's size
    // in points.
    const RgbImage rgb = render_pdf_page(pdf_path, index, dpi / 72.0);
    ocr::GreyImage grey{.width = rgb.width, .height = rgb.height, .dpi = dpi, .pixels = {}};
    grey.pixels.reserve(rgb.pixels.size() / 3);
    // Luma with the weights 0.299, 0.587 and 0.114 in thousandths, where +500 rounds to nearest:
    // pure red (255, 0, 0) gives (76245 + 500) / 1000 = 76. The i + 2 bound skips a trailing
    // incomplete triple.
    for (std::size_t i = 0; i + 2 < rgb.pixels.size(); i += 3) {
        grey.pixels.push_back(static_cast<std::uint8_t>(
            (299 * rgb.pixels[i] + 587 * rgb.pixels[i + 1] + 114 * rgb.pixels[i + 2] + 500) /
            1000));
    }
    return grey;
}

void write_scanned_pdf(const std::string& path, const std::vector<ocr::GreyImage>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (const ocr::GreyImage& page : pages) {
        // One byte a pixel, matching the /DeviceGray and /BitsPerComponent 8 set in the dictionary
        // next.
        QPDFObjectHandle image = pdf.newStream(std::string(page.pixels.begin(), page.pixels.end()));
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
            std::to_string(page.height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
        // Size in points: 1700 pixels at 200 dpi is 612 points; dpi must be above zero.
        const double width = page.width * 72.0 / page.dpi;
        const double height = page.height * 72.0 / page.dpi;
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im1", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        dict.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                         QPDFObjectHandle::Rectangle(0, 0, width, height)));
        dict.replaceKey("/Resources", resources);
        // An image fills the unit square, so this cm matrix scales it to the whole MediaBox, and q
        // and Q keep the matrix from outliving the draw; std::to_string writes six decimals, as in
        // 612.000000.
        dict.replaceKey("/Contents", pdf.newStream("q " + std::to_string(width) + " 0 0 " +
                                                   std::to_string(height) + " 0 0 cm /Im1 Do Q"));
        // false appends the page at the end, so pages keep the order of the images.
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

void join_pdfs(const std::vector<std::string>& inputs, const std::string& output) {
    QPDF joined;
    joined.emptyPDF();
    QPDFPageDocumentHelper helper(joined);
    std::vector<std::unique_ptr<QPDF>> sources;  // read until the joined PDF is written
    for (const std::string& input : inputs) {
        sources.push_back(std::make_unique<QPDF>());
        sources.back()->processFile(input.c_str());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*sources.back()).getAllPages()) {
            helper.addPage(page, false);
        }
    }
    QPDFWriter writer(joined, output.c_str());
    writer.write();
}

void write_text_pdf(const std::string& path, const std::vector<std::string>& lines) {
    TestPage page;
    // Baselines fall at 96, 120, 144 and so on, 24 points apart.
    double baseline = 96;
    for (const std::string& line : lines) {
        page.text(72, baseline, 12, line);
        baseline += 24;
    }
    write_test_pdf(path, {page});
}

ocr::GreyImage with_scanner_noise(const ocr::GreyImage& clean) {
    const int w = clean.width;
    const int h = clean.height;
    // Any point outside the image reads as white, so the tilt fills uncovered corners with white
    // and the blur lightens the border.
    const auto at = [&](const std::vector<std::uint8_t>& pixels, int x, int y) -> double {
        return x < 0 || y < 0 || x >= w || y >= h
                   ? 255.0
                   : pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                            static_cast<std::size_t>(x)];
    };
    // The copy keeps width, height and dpi; every pixel is overwritten below.
    ocr::GreyImage noisy = clean;
    // Degrees to radians, with acos(-1) as pi.
    const double angle = scanner_tilt_degrees * std::acos(-1.0) / 180;
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Inverse mapping: each output pixel samples the clean page at the point the turn
            // carries onto it, so no output pixel is left without a value.
            const double sx = std::cos(angle) * (x - cx) + std::sin(angle) * (y - cy) + cx;
            const double sy = -std::sin(angle) * (x - cx) + std::cos(angle) * (y - cy) + cy;
            const int x0 = static_cast<int>(std::floor(sx));
            const int y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0;
            const double fy = sy - y0;
            // Bilinear mix of the four neighbours: at sx = 10.25, sy = 4.5 the weights are 0.375,
            // 0.125, 0.375 and 0.125 for (10,4), (11,4), (10,5) and (11,5).
            const double value = (1 - fy) * ((1 - fx) * at(clean.pixels, x0, y0) +
                                             fx * at(clean.pixels, x0 + 1, y0)) +
                                 fy * ((1 - fx) * at(clean.pixels, x0, y0 + 1) +
                                       fx * at(clean.pixels, x0 + 1, y0 + 1));
            noisy.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                         static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(value));
        }
    }
    // The blur reads this copy, so pixels already blurred never feed their neighbours.
    const std::vector<std::uint8_t> tilted = noisy.pixels;
    // A fixed seed and one draw per pixel in row order make the same pixels speckle on every call
    // for a given size.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> chance(0, 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    sum += at(tilted, x + dx, y + dy);
                }
            }
            const double speck = chance(random);
            noisy.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                         static_cast<std::size_t>(x)] =
                speck < 0.0025  ? 0
                : speck < 0.005 ? 255
                                : static_cast<std::uint8_t>(std::lround(sum / 9));
        }
    }
    return noisy;
}

}  // namespace quorvane::testing
