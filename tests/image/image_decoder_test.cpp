// The decoders read from memory exactly as from files (the way a fuzzer drives them), and each
// format variant reports the mode that decides its treatment.

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "image/byte_source.hpp"
#include "image/decoders.hpp"
#include "image/image_format.hpp"
#include "image/image_mode.hpp"
#include "image_fixtures.hpp"
#include "temp_dir.hpp"

namespace quorvane::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct VariantCase {
    std::string name;
    std::function<std::string()> make;
    PixelMode mode;
};

void PrintTo(const VariantCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<VariantCase> variant_cases() {
    using testing::BmpFixture;
    using testing::PngFixture;
    using testing::TiffPage;
    const auto png = [](PngFixture fixture) {
        return [fixture] { return testing::png_bytes(fixture); };
    };
    const auto tiff = [](TiffPage page) { return [page] { return testing::tiff_bytes({page}); }; };
    const auto bmp = [](BmpFixture fixture) {
        return [fixture] { return testing::bmp_bytes(fixture); };
    };
    return {
        {"jpeg_grey", [] { return testing::jpeg_bytes(8, 8, 1, Bytes(64, 9)); }, PixelMode::l},
        {"jpeg_colour", [] { return testing::jpeg_bytes(8, 8, 3, Bytes(192, 9)); }, PixelMode::rgb},
        {"jpeg_cmyk", [] { return testing::jpeg_bytes(8, 8, 4, Bytes(256, 9)); }, PixelMode::cmyk},
        {"png_palette_2_bit",
         png({.colour_type = PNG_COLOR_TYPE_PALETTE,
              .bit_depth = 2,
              .rows = {0},
              .palette = {{1, 2, 3}}}),
         PixelMode::p},
        {"png_grey_16_bit",
         png({.colour_type = PNG_COLOR_TYPE_GRAY, .bit_depth = 16, .rows = {1, 2}}), PixelMode::l},
        {"png_grey_alpha", png({.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {1, 2}}),
         PixelMode::la},
        {"png_rgb_colour_key",
         png({.colour_type = PNG_COLOR_TYPE_RGB, .rows = {1, 2, 3}, .colour_key = {{1, 2, 3}}}),
         PixelMode::rgb},
        {"png_rgba_16_bit",
         png({.colour_type = PNG_COLOR_TYPE_RGBA, .bit_depth = 16, .rows = Bytes(8, 1)}),
         PixelMode::rgba},
        {"tiff_rgb", tiff({.data = {1, 2, 3}}), PixelMode::rgb},
        {"tiff_grey", tiff({.samples = 1, .photometric = PHOTOMETRIC_MINISBLACK, .data = {1}}),
         PixelMode::l},
        {"tiff_associated_alpha",
         tiff({.samples = 4, .extra_sample = EXTRASAMPLE_ASSOCALPHA, .data = {1, 2, 3, 4}}),
         PixelMode::rgba_premultiplied},
        {"tiff_grey_unassociated_alpha",
         tiff({.samples = 2,
               .photometric = PHOTOMETRIC_MINISBLACK,
               .extra_sample = EXTRASAMPLE_UNASSALPHA,
               .data = {1, 2}}),
         PixelMode::la},
        {"webp_rgb",
         [] {
             return testing::webp_bytes(1, 1, {1, 2, 3}, false);
         },
         PixelMode::rgb},
        {"webp_alpha",
         [] {
             return testing::webp_bytes(1, 1, {1, 2, 3, 4}, true);
         },
         PixelMode::rgba},
        {"bmp_8_bit", bmp({.bits = 8, .palette = {{1, 2, 3}}, .pixels = std::string(4, '\0')}),
         PixelMode::p},
        {"bmp_24_bit", bmp({.pixels = std::string(4, '\0')}), PixelMode::rgb},
        {"bmp_32_bit_alpha_mask",
         bmp({.header_size = 56,
              .bits = 32,
              .compression = 3,
              .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
              .pixels = std::string(4, '\0')}),
         PixelMode::rgba},
    };
}

class FormatVariants : public ::testing::TestWithParam<VariantCase> {};

TEST_P(FormatVariants, ReportTheirModeAndDecodeFromMemory) {
    const std::string file = GetParam().make();
    MemorySource source({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()},
                        "sample");
    const auto decoder = open_image(source);
    EXPECT_EQ(mode_name(decoder->info().mode), mode_name(GetParam().mode));
    std::vector<std::uint8_t> row(decoder->info().width * bytes_per_pixel(decoder->info().mode));
    for (std::uint32_t y = 0; y < decoder->info().height; ++y) {
        decoder->read_row(row.data());
    }
}

INSTANTIATE_TEST_SUITE_P(EachVariant, FormatVariants, ::testing::ValuesIn(variant_cases()),
                         [](const auto& test_case) { return test_case.param.name; });

// The file with its bytes from `at` on replaced by `bytes`.
std::string patched(std::string file, std::size_t at, const std::string& bytes) {
    return file.replace(at, bytes.size(), bytes);
}

std::string little_endian_32(std::uint32_t value) {
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

std::string big_endian_32(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

// A one-pixel grey PNG with a pHYs chunk (pixels per unit, unit 1 the metre, 0 none), put right
// after the header chunk.
std::string png_with_resolution(std::uint32_t per_unit, std::uint8_t unit) {
    const std::string png =
        testing::png_bytes({.colour_type = PNG_COLOR_TYPE_GRAY, .rows = {0, 128}});
    const std::string chunk = "pHYs" + big_endian_32(per_unit) + big_endian_32(per_unit) +
                              std::string(1, static_cast<char>(unit));
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : chunk) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0U - (crc & 1)));
        }
    }
    const std::size_t after_header = 8 + 25;
    return png.substr(0, after_header) + big_endian_32(9) + chunk + big_endian_32(~crc) +
           png.substr(after_header);
}

// A grey JPEG whose JFIF header gives `unit` (0 an aspect ratio, 1 per inch, 2 per centimetre)
// and a density of `density` both ways.
std::string jpeg_with_density(std::uint8_t unit, std::uint16_t density) {
    const std::string two = {static_cast<char>(density >> 8), static_cast<char>(density & 0xFF)};
    return patched(testing::jpeg_bytes(8, 8, 1, Bytes(64, 9)), 13,
                   std::string(1, static_cast<char>(unit)) + two + two);
}

// A one-pixel grey TIFF with the given resolution tags; a negative resolution writes none.
std::string tiff_with_resolution(float resolution, int unit) {
    const testing::TempDir dir;
    const std::string path = dir.file("page.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    if (resolution >= 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution);
    }
    if (unit != 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, unit);
    }
    std::uint8_t pixel = 0;
    TIFFWriteScanline(tiff, &pixel, 0, 0);
    TIFFClose(tiff);
    return testing::read_file(path);
}

// A 24-bit BMP of one pixel recording `per_metre` pixels per metre both ways.
std::string bmp_with_resolution(std::uint32_t per_metre) {
    return patched(testing::bmp_bytes({.pixels = std::string(4, '\0')}), 14 + 24,
                   little_endian_32(per_metre) + little_endian_32(per_metre));
}

// Each format's record of the scan's resolution, in pixels per inch, and 0 where there is none
// or only an aspect ratio.
TEST(ImageDecoders, ReportTheResolutionTheFileRecords) {
    const std::vector<std::tuple<std::string, std::string, double>> cases = {
        {"png per metre", png_with_resolution(11811, 1), 300.0},
        {"png aspect ratio", png_with_resolution(1, 0), 0},
        {"png without", testing::png_bytes({.colour_type = PNG_COLOR_TYPE_GRAY, .rows = {0, 1}}),
         0},
        {"jpeg per inch", jpeg_with_density(1, 200), 200},
        {"jpeg per centimetre", jpeg_with_density(2, 118), 299.72},
        {"jpeg aspect ratio", jpeg_with_density(0, 1), 0},
        {"tiff per inch", tiff_with_resolution(300, RESUNIT_INCH), 300},
        {"tiff per centimetre", tiff_with_resolution(80, RESUNIT_CENTIMETER), 203.2},
        {"tiff unit left out (inch)", tiff_with_resolution(204, 0), 204},
        {"tiff no unit", tiff_with_resolution(300, RESUNIT_NONE), 0},
        {"tiff without", tiff_with_resolution(-1, 0), 0},
        {"bmp per metre", bmp_with_resolution(7874), 200.0},
        {"bmp without", bmp_with_resolution(0), 0},
        {"webp", testing::webp_bytes(1, 1, {1, 2, 3}, false), 0},
    };
    for (const auto& [name, file, dpi] : cases) {
        MemorySource source({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()},
                            "sample");
        EXPECT_NEAR(open_image(source)->info().dpi, dpi, 0.01) << name;
    }
}

// A source whose every read fails, as a disk that gives up would.
class FailingSource final : public ByteSource {
  public:
    FailingSource() : ByteSource("failing") {}
    std::size_t read(std::uint8_t*, std::size_t) override {
        throw FileError("Cannot read failing: input/output error");
    }
    bool seek(std::uint64_t offset) override { return offset == 0; }
    std::uint64_t tell() const override { return 0; }
    std::uint64_t size() const override { return 4096; }
};

// A read error inside a C library's read callback passes on as the FileError it is, and the
// callback has finished handling it: were it to jump out of its catch block, the exception would
// stay on the thread's record of exceptions being handled, where std::current_exception() still
// finds it once every handler has ended. That record is per thread, so each decoder runs in a
// thread of its own.
TEST(ImageDecoders, ReadErrorInALibraryCallbackPassesOnCleanly) {
    const std::vector<std::pair<std::string, std::unique_ptr<ImageDecoder> (*)(ByteSource&)>>
        decoders = {
            {"jpeg", make_jpeg_decoder}, {"png", make_png_decoder}, {"tiff", make_tiff_decoder}};
    for (const auto& [name, make] : decoders) {
        std::thread([&name, make] {
            FailingSource source;
            try {
                make(source);
                ADD_FAILURE() << name << ": no error";
            } catch (const FileError& error) {
                EXPECT_STREQ(error.what(), "Cannot read failing: input/output error") << name;
            }
            EXPECT_FALSE(std::current_exception())
                << name << ": an exception is still being handled";
        }).join();
    }
}

// Every proper prefix of a small BMP of each kind fails cleanly, naming the source.
TEST(BmpDecoder, EveryTruncationIsAnImageError) {
    const std::vector<std::string> files = {
        testing::bmp_bytes({.width = 3,
                            .height = 2,
                            .bits = 4,
                            .palette = {{1, 2, 3}, {4, 5, 6}},
                            .pixels = std::string(8, '\x01')}),
        testing::bmp_bytes({.width = 4,
                            .height = 2,
                            .bits = 8,
                            .compression = 1,
                            .palette = {{1, 2, 3}},
                            .pixels = std::string("\x04\x00\x00\x00\x02\x00\x00\x01", 8)}),
        testing::bmp_bytes({.header_size = 124,
                            .width = 1,
                            .height = 1,
                            .bits = 32,
                            .compression = 3,
                            .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                            .pixels = std::string(4, '\x7F')}),
    };
    for (const std::string& file : files) {
        for (std::size_t size = 1; size < file.size(); ++size) {
            MemorySource source({reinterpret_cast<const std::uint8_t*>(file.data()), size},
                                "cut.bmp");
            try {
                const auto decoder = open_image(source);
                std::vector<std::uint8_t> row(4 * decoder->info().width);
                for (std::uint32_t y = 0; y < decoder->info().height; ++y) {
                    decoder->read_row(row.data());
                }
                ADD_FAILURE() << "no error for " << size << " of " << file.size() << " bytes";
            } catch (const ImageError& error) {
                EXPECT_EQ(std::string(error.what()).rfind("cut.bmp: ", 0), 0u) << error.what();
            }
        }
    }
}

}  // namespace
}  // namespace quorvane::image
