/*
 * Checks that encode_png output, read back through libpng's simplified memory API, has the same
 * width, height and RGB bytes as the source image, for a few image sizes.
 */
#include "docx/png_encoder.hpp"

#include <gtest/gtest.h>
#include <png.h>

namespace quorvane::docx {
namespace {

TEST(PngEncoder, DecodesToTheSamePixels) {
    // A 1x1 image, an odd-sized one and one wider than 256 pixels each go through the same round
    // trip.
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{257, 2}}) {
        RgbImage image{width, height, {}};
        image.pixels.resize(image.row_bytes() * static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            // The byte pattern changes from one position to the next and wraps through the cast (i
            // = 7 gives 7 * 31 + 1 = 218), so swapped channels or rows would show.
            image.pixels[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
        }
        const std::vector<std::uint8_t> png = encode_png(image, "x.docx");

        png_image decoded{};
        decoded.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&decoded, png.data(), png.size()));
        // Setting the format after the header is read asks libpng for three bytes per pixel;
        // stride 0 means packed rows, which matches image.pixels.
        decoded.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
        ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr));
        EXPECT_EQ(static_cast<int>(decoded.width), width);
        EXPECT_EQ(static_cast<int>(decoded.height), height);
        EXPECT_EQ(pixels, image.pixels);
    }
}

}  // namespace
}  // namespace quorvane::docx
