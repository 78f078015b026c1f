// An image a page paints, taken from the document's own data: a JPEG stream as it is where a
// word processor shows it alike, else the decoded pixels (the soft mask as alpha), at the
// image's own resolution.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "image_fixtures.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"

namespace quorvane::pdf {
namespace {

using quorvane::testing::assemble_pdf;
using quorvane::testing::jpeg_bytes;
using quorvane::testing::TempDir;

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

std::vector<std::uint8_t> pattern(std::size_t bytes, unsigned step) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>((i * step) & 0xFF);
    }
    return out;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A 200 x 200 page with a line of text and the image object 6 painted by `placement`, a `cm`
// operand list; `more` follows as objects 7 on.
std::string page_with_image(const std::string& image, const std::string& placement,
                            const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources "
        "<< /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
        stream("", "BT /F1 10 Tf 20 180 Td (Caption) Tj ET q " + placement + " cm /Im1 Do Q"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        image,
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return assemble_pdf(objects);
}

std::string image_dict(int width, int height, const std::string& colour_space,
                       const std::string& extra) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /ColorSpace " + colour_space + " /BitsPerComponent 8 " +
           extra;
}

PageImage image_of(const TempDir& dir, const std::string& pdf) {
    const std::string path = dir.file("image.pdf");
    quorvane::testing::write_file(path, pdf);
    const std::optional<PageImage> image = PdfDocument(path).page_image(0, 0);
    if (!image) {
        throw std::runtime_error("no image");
    }
    return *image;
}

TEST(PageImage, AJpegStreamIsTakenAsItIs) {
    const TempDir dir;
    const std::string jpeg = jpeg_bytes(24, 16, 3, pattern(24 * 16 * 3, 7));
    const PageImage image = image_of(
        dir, page_with_image(stream(image_dict(24, 16, "/DeviceRGB", "/Filter /DCTDecode"), jpeg),
                             "120 0 0 80 20 20"));
    EXPECT_EQ(image.jpeg, jpeg);
    EXPECT_EQ(image.width, 24);
    EXPECT_EQ(image.height, 16);
}

// Pixels where the JPEG alone would not show the image as the page does, or where there is
// no JPEG: exactly the source's samples, at the source's size.
TEST(PageImage, OtherImagesComeAsTheirOwnPixels) {
    const TempDir dir;
    const std::vector<std::uint8_t> rgb = pattern(6 * 4 * 3, 11);
    const std::vector<std::uint8_t> grey = pattern(6 * 4, 23);
    const std::vector<std::uint8_t> alpha = pattern(6 * 4, 37);
    std::vector<std::uint8_t> rgba;
    for (std::size_t p = 0; p < alpha.size(); ++p) {
        rgba.insert(rgba.end(), rgb.begin() + static_cast<std::ptrdiff_t>(p * 3),
                    rgb.begin() + static_cast<std::ptrdiff_t>(p * 3 + 3));
        rgba.push_back(alpha[p]);
    }
    const std::string jpeg_grey = jpeg_bytes(6, 4, 1, grey);
    struct Case {
        const char* what;
        std::string pdf;
        int channels;
        std::vector<std::uint8_t> pixels;  // empty: compared by size alone
    };
    const std::vector<Case> cases = {
        {"raw RGB",
         page_with_image(stream(image_dict(6, 4, "/DeviceRGB", ""), text_of(rgb)),
                         "60 0 0 40 20 20"),
         3, rgb},
        {"raw grey",
         page_with_image(stream(image_dict(6, 4, "/DeviceGray", ""), text_of(grey)),
                         "60 0 0 40 20 20"),
         1, grey},
        {"RGB with a soft mask",
         page_with_image(stream(image_dict(6, 4, "/DeviceRGB", "/SMask 7 0 R"), text_of(rgb)),
                         "60 0 0 40 20 20",
                         {stream(image_dict(6, 4, "/DeviceGray", ""), text_of(alpha))}),
         4, rgba},
        {"a JPEG drawn inverted by its Decode array",
         page_with_image(
             stream(image_dict(6, 4, "/DeviceGray", "/Decode [1 0] /Filter /DCTDecode"), jpeg_grey),
             "60 0 0 40 20 20"),
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageImage image = image_of(dir, c.pdf);
        EXPECT_TRUE(image.jpeg.empty());
        EXPECT_EQ(image.width, 6);
        EXPECT_EQ(image.height, 4);
        EXPECT_EQ(image.channels, c.channels);
        if (!c.pixels.empty()) {
            EXPECT_EQ(image.pixels, c.pixels);
        }
    }
}

TEST(PageImage, ATurnedImageOrOneTooManyIsNotGiven) {
    const TempDir dir;
    const std::string path = dir.file("turned.pdf");
    quorvane::testing::write_file(
        path, page_with_image(stream(image_dict(2, 2, "/DeviceGray", ""), std::string(4, 'x')),
                              "0 40 -40 0 100 20"));
    const PdfDocument pdf(path);
    EXPECT_FALSE(pdf.page_image(0, 0).has_value());
    EXPECT_FALSE(pdf.page_image(0, 1).has_value());
}

// MuPDF pads a JPEG cut short; its pixels show what the page shows, the file would not.
TEST(PageImage, AJpegCutShortComesAsPixels) {
    const TempDir dir;
    const std::string jpeg = jpeg_bytes(24, 16, 3, pattern(24 * 16 * 3, 7));
    const PageImage image =
        image_of(dir, page_with_image(stream(image_dict(24, 16, "/DeviceRGB", "/Filter /DCTDecode"),
                                             jpeg.substr(0, jpeg.size() * 2 / 3)),
                                      "120 0 0 80 20 20"));
    EXPECT_TRUE(image.jpeg.empty());
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.pixels.size(), 24U * 16 * 3);
}

}  // namespace
}  // namespace quorvane::pdf
