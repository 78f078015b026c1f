/*
 * Builds small images of every supported format in memory, writes them to a temporary directory,
 * runs pdf_from_images on them and reads the result back with read_pdf_pages to check each page's
 * filter, colour space, size in points and decoded pixels. Two parameterised suites are driven by
 * tables: mode_cases gives one image per format and pixel mode with the colours it must produce,
 * and bad_cases gives damaged or hostile files with a substring the error must contain. The
 * standalone tests cover page size from resolution, JPEG files copied byte for byte, refused or
 * missing input, large images compressed in chunks, and the all_pages option with its warnings.
 * Every test that expects a failure also checks, through dir.entries, that no output or temporary
 * file is left behind.
 */
#include "image_pdf/pdf_from_images.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "image_fixtures.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::PdfPage;
using testing::TempDir;
using Rgb = std::array<int, 3>;
using Bytes = std::vector<std::uint8_t>;

// One sampled pixel: its position in the page image and the colour read back there.
struct Expected {
    // Column and row, counted from the top-left corner of the decoded image, whatever row order
    // the file stores.
    std::uint32_t x, y;
    Rgb rgb;
};

// One decoding case: the name serves as the test name, the file name's extension is what the
// converter sees, and the expected width, height and sampled pixels are compared with the single
// page produced.
struct ModeCase {
    std::string name;
    std::string file_name;
    // Called once in each test run to produce the file's bytes, so a table entry holds only a
    // recipe, not the encoded image.
    std::function<std::string()> make;
    std::uint32_t width, height;  // pixels of the page image
    // Only these sampled positions are checked; the rest of the page is covered by the size check
    // on the data alone.
    std::vector<Expected> pixels;
    int tolerance = 0;  // per component: 1 for the rounding of the mix, more for lossy data
};

// Turns small integers into a byte string, one char per value, for formats whose fixture takes raw
// bytes as a string; values are written as 0 to 255.
std::string interleave(std::initializer_list<int> samples) {
    std::string out;
    for (int s : samples) {
        out += static_cast<char>(s);
    }
    return out;
}

// Same as interleave but into a byte vector; each int is narrowed to one byte.
Bytes bytes(std::initializer_list<int> samples) {
    return Bytes(samples.begin(), samples.end());
}

// Concatenates count copies of one pixel's samples, e.g. repeat({9, 8, 7}, 6) gives 18 bytes for a
// 2 x 3 RGB page; a count of 0 gives an empty vector.
Bytes repeat(const Bytes& pixel, std::size_t count) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        out.insert(out.end(), pixel.begin(), pixel.end());
    }
    return out;
}

// Shorthand so each case can pass a designated-initialiser PngFixture directly.
std::string png(testing::PngFixture fixture) {
    return testing::png_bytes(fixture);
}

// The colour a fully transparent pixel turns into, since transparency is flattened onto a white
// background.
const Rgb white{255, 255, 255};

// Each case below states the stored samples and the colour expected after conversion; where alpha
// is involved the expectation is the colour laid over white.
std::vector<ModeCase> mode_cases() {
    using testing::BmpFixture;
    using testing::PngFixture;
    using testing::TiffPage;
    // Order here is only the order of test instantiation; each case is independent.
    std::vector<ModeCase> cases;
    // PNG: each colour type and depth in its mode.
    cases.push_back({"png_rgba_flattened",
                     "a.png",
                     [] {
                         // Red at alpha 128 over white: red stays 255, green and blue become 255 *
                         // 127 / 255 = 127, hence tolerance 1; the second pixel has alpha 0 and
                         // becomes white.
                         return png({.width = 2,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_RGBA,
                                     .rows = bytes({255, 0, 0, 128, 0, 0, 255, 0})});
                     },
                     2,
                     1,
                     {{0, 0, {255, 127, 127}}, {1, 0, white}},
                     1});
    cases.push_back({"png_palette_with_transparency",
                     "p.png",
                     [] {
                         // Index 0 has alpha 0 and becomes white, index 1 is blue at alpha 128 and
                         // mixes to {127, 127, 255}, and index 2 has no alpha entry, so by the PNG
                         // rule it is opaque and keeps its green.
                         return png({.width = 3,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_PALETTE,
                                     .rows = bytes({0, 1, 2}),
                                     .palette = {{0, 0, 0}, {0, 0, 255}, {0, 128, 0}},
                                     .palette_alpha = {0, 128}});
                     },
                     3,
                     1,
                     {{0, 0, white}, {1, 0, {127, 127, 255}}, {2, 0, {0, 128, 0}}},
                     1});
    cases.push_back({"png_palette_1_bit",
                     "p1.png",
                     [] {
                         // At 1 bit the leftmost pixel is the most significant bit: 0b10000001
                         // gives index 1 at x = 0 and x = 7 and index 0 at x = 1 to 6.
                         return png({.width = 8,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_PALETTE,
                                     .bit_depth = 1,
                                     .rows = bytes({0b10000001}),
                                     .palette = {{10, 20, 30}, {200, 100, 50}}});
                     },
                     8,
                     1,
                     {{0, 0, {200, 100, 50}}, {1, 0, {10, 20, 30}}, {7, 0, {200, 100, 50}}}});
    cases.push_back({"png_grey_alpha_is_grey_on_white",
                     "la.png",
                     [] {
                         // Grey 0 at alpha 128 mixes to 127 and grey 100 at full alpha stays 100;
                         // the page must be stored as DeviceGray.
                         return png({.width = 2,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_GRAY_ALPHA,
                                     .rows = bytes({0, 128, 100, 255})});
                     },
                     2,
                     1,
                     {{0, 0, {127, 127, 127}}, {1, 0, {100, 100, 100}}},
                     1});
    cases.push_back({"png_rgb_colour_key_keeps_colour",
                     "key.png",
                     [] {
                         // The pixel equals the colour key, yet the expected result is the pixel's
                         // own colour and not white, so a colour key is not treated as
                         // transparency.
                         return png({.width = 1,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_RGB,
                                     .rows = bytes({10, 20, 30}),
                                     .colour_key = {{10, 20, 30}}});
                     },
                     1,
                     1,
                     {{0, 0, {10, 20, 30}}}});
    cases.push_back({"png_grey_colour_key_keeps_colour",
                     "gkey.png",
                     [] {
                         // The same rule for grey: only the first element of colour_key is the
                         // grey value, and the pixel of 77 must stay 77.
                         return png({.width = 1,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_GRAY,
                                     .rows = bytes({77}),
                                     .colour_key = {{77, 0, 0}}});
                     },
                     1,
                     1,
                     {{0, 0, {77, 77, 77}}}});
    cases.push_back({"png_16_bit_scaled_not_clipped",
                     "16.png",
                     [] {
                         // Each 16-bit sample is scaled by 255 / 65535, that is divided by 257:
                         // 0xFF00 gives 254 (taking the high byte would give 255), 0x8080 gives
                         // 128 and 0x0101 gives 1.
                         return png({.width = 1,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_RGB,
                                     .bit_depth = 16,
                                     .rows = bytes({0xFF, 0x00, 0x80, 0x80, 0x01, 0x01})});
                     },
                     1,
                     1,
                     {{0, 0, {254, 128, 1}}}});
    cases.push_back({"png_1_bit_grey_black_and_white",
                     "bw.png",
                     [] {
                         // In 1-bit grey a 0 bit is black and a 1 bit white: 0b01000000 gives
                         // black at x = 0 and white at x = 1.
                         return png({.width = 2,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_GRAY,
                                     .bit_depth = 1,
                                     .rows = bytes({0b01000000})});
                     },
                     2,
                     1,
                     {{0, 0, {0, 0, 0}}, {1, 0, white}}});
    cases.push_back({"png_interlaced",
                     "adam7.png",
                     [] {
                         // Each pixel encodes its own position as (20x, 20y, 7), so a misplaced
                         // Adam7 pass shows up as a wrong colour; e.g. (8, 3) must be {160, 60,
                         // 7}.
                         Bytes rows;
                         for (int y = 0; y < 9; ++y) {
                             for (int x = 0; x < 9; ++x) {
                                 rows.insert(rows.end(), {std::uint8_t(x * 20),
                                                          std::uint8_t(y * 20), std::uint8_t(7)});
                             }
                         }
                         // Interlacing spreads the nine rows over seven passes; the samples at (8,
                         // 3) and (5, 8) fall in different passes.
                         return png({.width = 9,
                                     .height = 9,
                                     .colour_type = PNG_COLOR_TYPE_RGB,
                                     .rows = rows,
                                     .interlaced = true});
                     },
                     9,
                     9,
                     {{0, 0, {0, 0, 7}}, {8, 3, {160, 60, 7}}, {5, 8, {100, 160, 7}}}});
    cases.push_back({"png_named_jpg",
                     "really_a_png.jpg",
                     [] {
                         // A PNG behind a .jpg extension: the expected pixel shows that the format
                         // is taken from the content, not the name.
                         return png({.width = 1,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_RGB,
                                     .rows = bytes({1, 2, 3})});
                     },
                     1,
                     1,
                     {{0, 0, {1, 2, 3}}}});
    // JPEG that needs its pixels changed: CMYK, Adobe-inverted, each ink and black letting
    // through their share of the light, (255 - ink)(255 - black) / 255. Three flat 8 x 8 blocks:
    // full magenta and yellow; half cyan under half black; a quarter of each ink under
    // three-quarter black, where a subtractive formula would give black.
    cases.push_back({"jpeg_cmyk_adobe",
                     "cmyk.jpg",
                     [] {
                         // Traced through the formula above: {0, 255, 255, 0} gives {255, 0, 0};
                         // {128, 0, 0, 128} gives 127 * 127 / 255 = 63 for red and 255 * 127 / 255
                         // = 127 for green and blue; {64, 64, 64, 192} gives 191 * 63 / 255 = 47
                         // for each.
                         const std::array<Bytes, 3> blocks = {bytes({0, 255, 255, 0}),
                                                              bytes({128, 0, 0, 128}),
                                                              bytes({64, 64, 64, 192})};
                         // Eight rows, each of the three blocks repeated eight times, so the image
                         // is 24 x 8 and the pixels at x = 4, 12 and 20 sit in the middle of each
                         // block.
                         Bytes cmyk;
                         for (int y = 0; y < 8; ++y) {
                             for (const Bytes& block : blocks) {
                                 // Copies of a flat colour make each 8 x 8 block uniform, which
                                 // keeps the lossy error within the tolerance of 2.
                                 const Bytes run = repeat(block, 8);
                                 cmyk.insert(cmyk.end(), run.begin(), run.end());
                             }
                         }
                         // Four components make a CMYK JPEG; unlike the plain JPEGs tested further
                         // down, it is expected to be decoded and stored with FlateDecode.
                         return testing::jpeg_bytes(24, 8, 4, cmyk, false, 100);
                     },
                     24,
                     8,
                     {{4, 4, {255, 0, 0}}, {12, 4, {63, 127, 127}}, {20, 4, {47, 47, 47}}},
                     2});
    // TIFF: first page only, alpha associated or not, 16 bits, palette, 1 bit.
    cases.push_back({"tiff_first_of_three_pages",
                     "three.tif",
                     [] {
                         // Only the first page, 2 x 3 of {9, 8, 7}, may appear; the later 4 x 4
                         // and 5 x 5 pages are ignored without all_pages.
                         return testing::tiff_bytes({
                             {.width = 2, .height = 3, .data = repeat(bytes({9, 8, 7}), 6)},
                             {.width = 4, .height = 4, .data = repeat(bytes({1, 1, 1}), 16)},
                             {.width = 5, .height = 5, .data = repeat(bytes({2, 2, 2}), 25)},
                         });
                     },
                     2,
                     3,
                     {{0, 0, {9, 8, 7}}, {1, 2, {9, 8, 7}}}});
    cases.push_back(
        {"tiff_tiled",
         "tiles.tif",
         [] {
             // Each pixel is (10x, 10y, x + y), so every position has a distinct colour and tile
             // seams would show.
             Bytes data;
             for (int y = 0; y < 20; ++y) {
                 for (int x = 0; x < 20; ++x) {
                     data.insert(data.end(),
                                 {std::uint8_t(x * 10), std::uint8_t(y * 10), std::uint8_t(x + y)});
                 }
             }
             // With 16 x 16 tiles a 20 x 20 image needs four tiles, three of them partly outside
             // the image; the samples at (0, 0), (17, 3), (2, 18) and (19, 19) fall one in each,
             // the last giving {190, 190, 38}.
             return testing::tiff_bytes({{.width = 20, .height = 20, .data = data, .tile = 16}});
         },
         20,
         20,
         {{0, 0, {0, 0, 0}},
          {17, 3, {170, 30, 20}},
          {2, 18, {20, 180, 20}},
          {19, 19, {190, 190, 38}}}});
    cases.push_back({"tiff_unassociated_alpha",
                     "ua.tif",
                     [] {
                         // Unassociated alpha behaves like PNG RGBA: red at alpha 128 becomes
                         // {255, 127, 127} and alpha 0 becomes white.
                         return testing::tiff_bytes(
                             {{.width = 2,
                               .height = 1,
                               .samples = 4,
                               .extra_sample = EXTRASAMPLE_UNASSALPHA,
                               .data = bytes({255, 0, 0, 128, 0, 0, 0, 0})}});
                     },
                     2,
                     1,
                     {{0, 0, {255, 127, 127}}, {1, 0, white}},
                     1});
    // Premultiplied red 128 at alpha 128 laid over white: 128 + 255 * 127 / 255 = 255 for red and
    // 127 for green and blue, the same as the unassociated case.
    cases.push_back({"tiff_associated_alpha",
                     "aa.tif",
                     [] {
                         // Red at alpha 128, stored premultiplied.
                         return testing::tiff_bytes({{.width = 1,
                                                      .height = 1,
                                                      .samples = 4,
                                                      .extra_sample = EXTRASAMPLE_ASSOCALPHA,
                                                      .data = bytes({128, 0, 0, 128})}});
                     },
                     1,
                     1,
                     {{0, 0, {255, 127, 127}}},
                     1});
    cases.push_back({"tiff_grey_alpha",
                     "la.tif",
                     [] {
                         // Grey with an extra alpha sample: grey 0 at alpha 128 mixes to 127 and
                         // the page is DeviceGray.
                         return testing::tiff_bytes({{.width = 1,
                                                      .height = 1,
                                                      .samples = 2,
                                                      .photometric = PHOTOMETRIC_MINISBLACK,
                                                      .extra_sample = EXTRASAMPLE_UNASSALPHA,
                                                      .data = bytes({0, 128})}});
                     },
                     1,
                     1,
                     {{0, 0, {127, 127, 127}}},
                     1});
    cases.push_back({"tiff_16_bit_grey_scaled",
                     "g16.tif",
                     [] {
                         // Two 16-bit samples, 0xFF00 and 0x8080, which scale by division by 257
                         // to 254 and 128.
                         const std::uint16_t samples[2] = {0xFF00, 0x8080};
                         // The four bytes are taken in the host's byte order from the array.
                         Bytes data(reinterpret_cast<const std::uint8_t*>(samples),
                                    reinterpret_cast<const std::uint8_t*>(samples) + 4);
                         return testing::tiff_bytes({{.width = 2,
                                                      .height = 1,
                                                      .samples = 1,
                                                      .bits = 16,
                                                      .photometric = PHOTOMETRIC_MINISBLACK,
                                                      .data = data}});
                     },
                     2,
                     1,
                     {{0, 0, {254, 254, 254}}, {1, 0, {128, 128, 128}}},
                     1});
    // A 4-bit TIFF colour map has 16 entries per component, all red values first, then all green,
    // then all blue, so 48 values.
    cases.push_back({"tiff_palette_4_bit",
                     "p.tif",
                     [] {
                         // Map values are 16-bit and scale as above: 0xFFFF gives 255 and 0x8080
                         // gives 128.
                         std::vector<std::uint16_t> map(48, 0);
                         map[1] = 0xFFFF;       // entry 1: red
                         map[16 + 2] = 0x8080;  // entry 2: half green
                         // 0x12 holds index 1 in its high nibble and index 2 in its low nibble;
                         // the next byte gives index 0 for the third pixel and padding, so the
                         // pixels are red, half green and black.
                         return testing::tiff_bytes({{.width = 3,
                                                      .height = 1,
                                                      .samples = 1,
                                                      .bits = 4,
                                                      .photometric = PHOTOMETRIC_PALETTE,
                                                      .data = bytes({0x12, 0x00}),
                                                      .colormap = map}});
                     },
                     3,
                     1,
                     {{0, 0, {255, 0, 0}}, {1, 0, {0, 128, 0}}, {2, 0, {0, 0, 0}}}});
    cases.push_back({"tiff_1_bit_black_and_white",
                     "bw.tif",
                     [] {
                         // With min-is-black a 1 bit is white, so 0b10000000 gives white at x = 0
                         // and black at x = 1, as in the 1-bit PNG.
                         return testing::tiff_bytes({{.width = 2,
                                                      .height = 1,
                                                      .samples = 1,
                                                      .bits = 1,
                                                      .photometric = PHOTOMETRIC_MINISBLACK,
                                                      .data = bytes({0b10000000})}});
                     },
                     2,
                     1,
                     {{0, 0, white}, {1, 0, {0, 0, 0}}}});
    // WEBP: lossless with and without alpha, and an animation's first frame.
    cases.push_back(
        {"webp_rgba_flattened",
         "a.webp",
         [] {
             // The final true asks for an alpha channel; the samples match the PNG and TIFF alpha
             // cases so the same expectations apply.
             return testing::webp_bytes(2, 1, bytes({255, 0, 0, 128, 0, 0, 255, 0}), true);
         },
         2,
         1,
         {{0, 0, {255, 127, 127}}, {1, 0, white}},
         1});
    cases.push_back({"webp_rgb",
                     "rgb.webp",
                     [] {
                         // Without alpha the samples are three per pixel and must come back
                         // unchanged.
                         return testing::webp_bytes(2, 1, bytes({1, 2, 3, 200, 100, 50}), false);
                     },
                     2,
                     1,
                     {{0, 0, {1, 2, 3}}, {1, 0, {200, 100, 50}}}});
    cases.push_back(
        {"webp_animated_first_frame",
         "anim.webp",
         [] {
             // Two opaque 3 x 2 frames, blue then green; only the blue first frame is expected
             // without all_pages.
             return testing::animated_webp_bytes(
                 3, 2, {repeat(bytes({0, 0, 255, 255}), 6), repeat(bytes({0, 255, 0, 255}), 6)});
         },
         3,
         2,
         {{0, 0, {0, 0, 255}}, {2, 1, {0, 0, 255}}}});
    // BMP: every depth, RLE, bit fields, both row orders, the alpha mask.
    const auto bmp = [](BmpFixture fixture) {
        // Returns a generator that holds its own copy of the fixture, so each test run rebuilds
        // the same file.
        return [fixture] { return testing::bmp_bytes(fixture); };
    };
    // Palette entry 0 is {10, 20, 30} and entry 1 is {200, 100, 50}; expected colours below name
    // the entry each index selects.
    const std::vector<std::array<std::uint8_t, 3>> two = {{10, 20, 30}, {200, 100, 50}};
    // Rows are padded to four bytes and stored bottom-up: the first row 0b010 is y = 1 and the
    // second row 0b101 is y = 0, giving entry 1 at (0, 0), entry 0 at (1, 0) and entry 1 at (1,
    // 1).
    cases.push_back({"bmp_1_bit_palette",
                     "1.bmp",
                     bmp({.width = 3,
                          .height = 2,
                          .bits = 1,
                          .palette = two,
                          .pixels = interleave({0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0})}),
                     3,
                     2,
                     {{0, 0, {200, 100, 50}}, {1, 0, {10, 20, 30}}, {1, 1, {200, 100, 50}}}});
    // 0x10 holds index 1 in its high nibble for x = 0 and index 0 for x = 1, followed by three
    // padding bytes.
    cases.push_back({"bmp_4_bit_palette",
                     "4.bmp",
                     bmp({.width = 2,
                          .height = 1,
                          .bits = 4,
                          .palette = two,
                          .pixels = interleave({0x10, 0, 0, 0})}),
                     2,
                     1,
                     {{0, 0, {200, 100, 50}}, {1, 0, {10, 20, 30}}}});
    // A 12-byte header is the old core header, whose palette entries take three bytes instead of
    // four.
    cases.push_back({"bmp_8_bit_palette_core_header",
                     "8.bmp",
                     bmp({.header_size = 12,
                          .width = 2,
                          .height = 1,
                          .bits = 8,
                          .palette = two,
                          .pixels = interleave({1, 0, 0, 0})}),
                     2,
                     1,
                     {{0, 0, {200, 100, 50}}, {1, 0, {10, 20, 30}}}});
    // In the absolute run the three indices are followed by one zero to keep it to an even length;
    // the fourth pixel of each row is never written and must come out as entry 0.
    cases.push_back({"bmp_rle8",
                     "rle8.bmp",
                     bmp({.width = 4,
                          .height = 2,
                          .bits = 8,
                          .compression = 1,
                          .palette = two,
                          // bottom row: 3 x index 1, end of line; top row: absolute 1 0 1, end.
                          .pixels = interleave({3, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1})}),
                     4,
                     2,
                     {{0, 1, {200, 100, 50}},
                      {3, 1, {10, 20, 30}},
                      {0, 0, {200, 100, 50}},
                      {1, 0, {10, 20, 30}}}});
    // An RLE4 run of 4 with byte 0x10 alternates its two nibbles, 1, 0, 1, 0, and 0, 1 ends the
    // bitmap.
    cases.push_back({"bmp_rle4",
                     "rle4.bmp",
                     bmp({.width = 4,
                          .height = 1,
                          .bits = 4,
                          .compression = 2,
                          .palette = two,
                          .pixels = interleave({4, 0x10, 0, 1})}),
                     4,
                     1,
                     {{0, 0, {200, 100, 50}}, {1, 0, {10, 20, 30}}, {2, 0, {200, 100, 50}}}});
    // Without masks 16 bits are 5-5-5: the little-endian value 0x7C00 has all five red bits set,
    // and 31 scales to 255.
    cases.push_back(
        {"bmp_16_bit_555",
         "555.bmp",
         bmp({.width = 1, .height = 1, .bits = 16, .pixels = interleave({0x00, 0x7C, 0, 0})}),
         1,
         1,
         {{0, 0, {255, 0, 0}}}});
    // With explicit 5-6-5 masks the value 0x07E0 fills only the six green bits, and 63 scales to
    // 255.
    cases.push_back({"bmp_16_bit_565_bit_fields",
                     "565.bmp",
                     bmp({.width = 1,
                          .height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0xF800, 0x07E0, 0x001F, 0},
                          .pixels = interleave({0xE0, 0x07, 0, 0})}),
                     1,
                     1,
                     {{0, 0, {0, 255, 0}}}});
    // Samples are stored blue first and rows bottom-up, each row of 3 bytes padded to 4: the first
    // stored row {3, 2, 1} is y = 1 and reads as {1, 2, 3}.
    cases.push_back({"bmp_24_bit_bottom_up",
                     "24.bmp",
                     bmp({.width = 1,
                          .height = 2,
                          .bits = 24,
                          .pixels = interleave({3, 2, 1, 0, 30, 20, 10, 0})}),
                     1,
                     2,
                     {{0, 0, {10, 20, 30}}, {0, 1, {1, 2, 3}}}});
    // The same bytes with a negative height are read top-down, so the first stored row is now y =
    // 0.
    cases.push_back({"bmp_24_bit_top_down",
                     "24td.bmp",
                     bmp({.width = 1,
                          .height = -2,
                          .bits = 24,
                          .pixels = interleave({3, 2, 1, 0, 30, 20, 10, 0})}),
                     1,
                     2,
                     {{0, 0, {1, 2, 3}}, {0, 1, {10, 20, 30}}}});
    // Without an alpha mask the fourth byte of a 32-bit pixel is ignored; a 0 there must not make
    // the pixel transparent.
    cases.push_back({"bmp_32_bit_without_alpha_mask",
                     "32.bmp",
                     bmp({.width = 1, .height = 1, .bits = 32, .pixels = interleave({3, 2, 1, 0})}),
                     1,
                     1,
                     {{0, 0, {1, 2, 3}}}});
    // With the alpha mask 0xFF000000 the bytes 0, 0, 255, 128 read as red at alpha 128 and mix to
    // {255, 127, 127}; the all-zero pixel has alpha 0 and becomes white.
    cases.push_back({"bmp_32_bit_alpha_mask_v5",
                     "32a.bmp",
                     bmp({.header_size = 124,
                          .width = 2,
                          .height = 1,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .pixels = interleave({0, 0, 255, 128, 0, 0, 0, 0})}),
                     2,
                     1,
                     {{0, 0, {255, 127, 127}}, {1, 0, white}},
                     1});
    // The alpha mask here comes through bit fields with alpha, and an all-zero pixel must come out
    // white, not black.
    cases.push_back({"bmp_32_bit_alpha_bit_fields",
                     "32ab.bmp",
                     bmp({.width = 1,
                          .height = 1,
                          .bits = 32,
                          .compression = 6,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .pixels = interleave({0, 0, 0, 0})}),
                     1,
                     1,
                     {{0, 0, white}}});
    // Returned by value and expanded by ValuesIn when the suite is instantiated.
    return cases;
}

// Lets GoogleTest print a case by its name instead of the bytes of the whole structure.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

// The parameter of each test is one ModeCase from mode_cases.
class ImageModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ImageModes, PageSizeAndPixels) {
    // The input is written under the case's own file name so the extension each case relies on is
    // the one seen.
    const ModeCase& c = GetParam();
    TempDir dir;
    const std::string input = dir.file(c.file_name);
    testing::write_file(input, c.make());
    const std::string output = dir.file("out.pdf");
    // Default options: one page per input, from the first image only.
    pdf_from_images({input}, output);

    // Exactly one page, since every file in the table leads with one image.
    const auto pages = testing::read_pdf_pages(output);
    ASSERT_EQ(pages.size(), 1u);
    const PdfPage& page = pages[0];
    // Every decoded mode is stored deflated, including the CMYK JPEG, which is not copied as it
    // is.
    EXPECT_EQ(page.filter, "/FlateDecode");
    // Modes that can only give grey are stored grey, with the same pixels.
    const bool grey =
        std::set<std::string>{"png_grey_alpha_is_grey_on_white", "png_grey_colour_key_keeps_colour",
                              "png_1_bit_grey_black_and_white",  "tiff_grey_alpha",
                              "tiff_16_bit_grey_scaled",         "tiff_1_bit_black_and_white"}
            .contains(c.name);
    // These six names are the cases that can only yield grey; every other case must give an RGB
    // page.
    EXPECT_EQ(page.colour_space, grey ? "/DeviceGray" : "/DeviceRGB");
    ASSERT_EQ(page.image_width, c.width);
    ASSERT_EQ(page.image_height, c.height);
    // One byte per pixel for grey and three for RGB, e.g. 9 x 9 RGB gives 243 bytes; a row with
    // any padding or alpha left in would fail here.
    ASSERT_EQ(page.data.size(), std::size_t{c.width} * c.height * (grey ? 1 : 3));
    for (const Expected& e : c.pixels) {
        // page.rgb yields three components for grey pages too, which is why grey expectations
        // repeat one value three times.
        const Rgb got = page.rgb(e.x, e.y);
        for (int i = 0; i < 3; ++i) {
            // Tolerance 0 by default, so cases without one need exact values.
            EXPECT_NEAR(got[i], e.rgb[i], c.tolerance)
                << "pixel (" << e.x << ", " << e.y << ") component " << i;
        }
    }
    // An empty string means the viewer check reported nothing.
    EXPECT_EQ(testing::viewer_complaints(output), "");
}

// Test names come from the case names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EachMode, ImageModes, ::testing::ValuesIn(mode_cases()),
                         [](const auto& test_case) { return test_case.param.name; });

// 300 x 600 pixels at 150 dpi: 2 x 4 inches.
TEST(PdfFromImages, PageIsImageAt150DpiWithoutMargin) {
    // At 150 dpi one pixel is 72 / 150 = 0.48 point: 300 x 600 pixels give 144 x 288 points, and 7
    // x 3 give 3.36 x 1.44.
    TempDir dir;
    testing::write_file(dir.file("a.png"), png({.width = 300,
                                                .height = 600,
                                                .colour_type = PNG_COLOR_TYPE_GRAY,
                                                .rows = Bytes(300 * 600, 90)}));
    testing::write_file(
        dir.file("b.png"),
        png({.width = 7, .height = 3, .colour_type = PNG_COLOR_TYPE_GRAY, .rows = Bytes(21, 90)}));
    // Two inputs give two pages in input order, each sized from its own image.
    pdf_from_images({dir.file("a.png"), dir.file("b.png")}, dir.file("out.pdf"));
    const auto pages = testing::read_pdf_pages(dir.file("out.pdf"));
    ASSERT_EQ(pages.size(), 2u);
    // Sizes are compared as the text written in the file, with two decimals.
    EXPECT_EQ(pages[0].width, "144.00");
    EXPECT_EQ(pages[0].height, "288.00");
    EXPECT_EQ(pages[1].width, "3.36");
    EXPECT_EQ(pages[1].height, "1.44");
    EXPECT_EQ(testing::viewer_complaints(dir.file("out.pdf")), "");
}

// Baseline and progressive, colour and grey: embedded byte for byte.
TEST(PdfFromImages, PlainJpegIsEmbeddedAsItIs) {
    // 24 x 16 pixels at 0.48 point each give 11.52 x 7.68 points for all three JPEGs.
    TempDir dir;
    Bytes rgb;
    // The uint8_t casts wrap i past 255, so the pattern repeats rather than overflowing.
    for (int i = 0; i < 24 * 16; ++i) {
        rgb.insert(rgb.end(), {std::uint8_t(i), std::uint8_t(255 - i), 40});
    }
    // The third test file is grey, one component, so its page must be DeviceGray while the others
    // are RGB.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"baseline.jpg", testing::jpeg_bytes(24, 16, 3, rgb)},
        {"progressive.jpeg", testing::jpeg_bytes(24, 16, 3, rgb, true)},
        {"grey.jpg", testing::jpeg_bytes(24, 16, 1, Bytes(24 * 16, 100))},
    };
    std::vector<std::string> inputs;
    for (const auto& [name, content] : files) {
        testing::write_file(dir.file(name), content);
        inputs.push_back(dir.file(name));
    }
    pdf_from_images(inputs, dir.file("out.pdf"));
    const auto pages = testing::read_pdf_pages(dir.file("out.pdf"));
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].filter, "/DCTDecode");
        // raw is the stream as stored, so equality means the file was embedded without decoding or
        // re-encoding.
        EXPECT_TRUE(pages[i].raw == files[i].second) << files[i].first;
        EXPECT_EQ(pages[i].width, "11.52");
        EXPECT_EQ(pages[i].height, "7.68");
    }
    // Colour space is taken from the JPEG's component count even though its data is not decoded.
    EXPECT_EQ(pages[0].colour_space, "/DeviceRGB");
    EXPECT_EQ(pages[2].colour_space, "/DeviceGray");
    EXPECT_EQ(testing::viewer_complaints(dir.file("out.pdf")), "");
}

// Many camera files carry stray bytes before a marker, which libjpeg reports and skips; such a
// file is still whole, and is embedded as it is.
TEST(PdfFromImages, ExtraneousBytesBeforeAMarkerAreNoDamage) {
    TempDir dir;
    Bytes rgb;
    for (int i = 0; i < 32 * 16; ++i) {
        rgb.insert(rgb.end(), {std::uint8_t(i), std::uint8_t(3 * i), 90});
    }
    // Stray bytes are added in two places: sixteen before the final end-of-image marker, then five
    // after the JFIF segment.
    std::string jpeg = testing::jpeg_bytes(32, 16, 3, rgb);
    // Before the end of image, and before the marker that follows the JFIF segment.
    jpeg.insert(jpeg.size() - 2, std::string(16, '\x55'));
    // Offset 4 is the length of the segment whose marker is at 2, and the next marker starts at 4
    // plus that length; only the low byte at offset 5 is read, so the length is taken to be below
    // 256.
    const std::size_t after_jfif = 4 + static_cast<unsigned char>(jpeg.at(5));
    // The 0x55 bytes were inserted at the end first, so this offset, near the start, is not moved
    // by them.
    jpeg.insert(after_jfif, std::string(5, '\x00'));
    testing::write_file(dir.file("stray.jpg"), jpeg);
    pdf_from_images({dir.file("stray.jpg")}, dir.file("out.pdf"));
    const auto pages = testing::read_pdf_pages(dir.file("out.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].filter, "/DCTDecode");
    // The file with both sets of stray bytes must be stored unchanged.
    EXPECT_TRUE(pages[0].raw == jpeg);
}

// A camera JPEG that asks to be shown turned is placed as its pixels are stored.
TEST(PdfFromImages, ExifOrientationIsNotApplied) {
    TempDir dir;
    // The last argument gives the file an orientation tag asking for it to be shown turned; the
    // pixels stay 16 x 8.
    const std::string jpeg = testing::jpeg_bytes(16, 8, 3, Bytes(16 * 8 * 3, 60), false, 95, 6);
    testing::write_file(dir.file("turned.jpg"), jpeg);
    pdf_from_images({dir.file("turned.jpg")}, dir.file("out.pdf"));
    const auto pages = testing::read_pdf_pages(dir.file("out.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // 16 x 8 pixels give 7.68 x 3.84 points, width and height not swapped, so the orientation is
    // not applied.
    EXPECT_EQ(pages[0].width, "7.68");
    EXPECT_EQ(pages[0].height, "3.84");
    EXPECT_TRUE(pages[0].raw == jpeg);
}

TEST(PdfFromImages, EmptyListIsRefused) {
    TempDir dir;
    try {
        // An empty list is refused before anything is opened or written.
        pdf_from_images({}, dir.file("out.pdf"));
        FAIL() << "no error";
    } catch (const ConversionError& error) {
        // The error type here is ConversionError, not the ImageError that names a bad file.
        EXPECT_STREQ(error.what(), "No images selected.");
    }
    // The directory stays empty: no output and no temporary file.
    EXPECT_TRUE(dir.entries().empty());
}

// One hostile input; cause is a substring the error message must contain, not the whole message.
struct BadCase {
    std::string name;
    std::function<std::string()> make;
    std::string cause;  // part of the message
};

// Keeps the first keep bytes, used below to cut files short.
std::string cut(std::string bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Offset of the first scan's coded data: just past the start-of-scan segment.
std::size_t scan_data_offset(const std::string& jpeg) {
    // Offset 2 skips the start-of-image marker; from there each segment is two marker bytes, then
    // a two-byte big-endian length that counts itself but not the marker.
    std::size_t i = 2;
    // For a segment at `at` the length is at at + 2 and at + 3, most significant byte first.
    const auto length = [&jpeg](std::size_t at) {
        return std::size_t{static_cast<unsigned char>(jpeg.at(at + 2))} << 8 |
               static_cast<unsigned char>(jpeg.at(at + 3));
    };
    // Steps from marker to marker until start-of-scan, 0xDA; std::string::at throws if the data
    // ends first.
    while (static_cast<unsigned char>(jpeg.at(i + 1)) != 0xDA) {
        // E.g. an APP0 segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
        i += 2 + length(i);
    }
    // The start-of-scan header is skipped as well, so the result is where coded data begins.
    return i + 2 + length(i);
}

// The header whole, `keep` bytes of the first scan's coded data, and an end-of-image marker:
// everything a check of markers alone looks for is there.
std::string cut_scan(const std::string& jpeg, std::size_t keep) {
    // The appended end-of-image marker makes the cut file look whole to a check of markers, so
    // only decoding the scan can reveal the damage.
    return jpeg.substr(0, scan_data_offset(jpeg) + keep) + "\xFF\xD9";
}

std::vector<BadCase> bad_cases() {
    // A 64 x 64 RGB image whose values vary across the picture, so its encodings are far longer
    // than the cut points used below.
    const auto photo = [] {
        Bytes rgb;
        for (int i = 0; i < 64 * 64; ++i) {
            rgb.insert(rgb.end(), {std::uint8_t(i * 7), std::uint8_t(i / 3), std::uint8_t(i)});
        }
        return rgb;
    };
    // The same image as a PNG, regenerated on each call; truncated_png calls it twice to get bytes
    // and length.
    const auto big_png = [photo] {
        return png({.width = 64, .height = 64, .colour_type = PNG_COLOR_TYPE_RGB, .rows = photo()});
    };
    return {
        {"empty_file", [] { return std::string(); }, "the file is empty"},
        {"text_file", [] { return std::string("just some text\n"); }, "not an image"},
        {"truncated_jpeg", [photo] { return cut(testing::jpeg_bytes(64, 64, 3, photo()), 900); },
         "damaged JPEG"},
        {"jpeg_scan_cut_to_four_bytes",
         [] {
             // A 300 x 600 image whose header describes far more data than the four scan bytes
             // kept.
             Bytes rgb(300 * 600 * 3);
             for (std::size_t i = 0; i < rgb.size(); ++i) {
                 // The sample formula only has to vary; each value is wrapped into a byte by the
                 // cast.
                 rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 900);
             }
             return cut_scan(testing::jpeg_bytes(300, 600, 3, rgb), 4);
         },
         "damaged JPEG"},
        {"grey_jpeg_scan_cut",
         [] { return cut_scan(testing::jpeg_bytes(64, 64, 1, Bytes(64 * 64, 70)), 3); },
         "damaged JPEG"},
        {"progressive_jpeg_scan_cut",
         [photo] { return cut_scan(testing::jpeg_bytes(64, 64, 3, photo(), true), 10); },
         "damaged JPEG"},
        {"truncated_cmyk_jpeg",
         [] {
             // CMYK samples for a 64 x 64 image, four bytes per pixel; the file is then cut at
             // half its length.
             Bytes cmyk;
             for (int i = 0; i < 64 * 64 * 4; ++i) {
                 cmyk.push_back(static_cast<std::uint8_t>(i * 13 + i / 256));
             }
             const std::string jpeg = testing::jpeg_bytes(64, 64, 4, cmyk);
             return cut(jpeg, jpeg.size() / 2);
         },
         "damaged JPEG"},
        {"damaged_jpeg_header",
         [photo] {
             // Bytes 4 to 63 are replaced by 0x01 while the total length is kept, so the damage is
             // in the header, not the scan.
             std::string jpeg = testing::jpeg_bytes(64, 64, 3, photo());
             return jpeg.substr(0, 4) + std::string(60, '\x01') + jpeg.substr(64);
         },
         "damaged JPEG"},
        {"truncated_png", [big_png] { return cut(big_png(), big_png().size() / 2); },
         "damaged PNG"},
        {"damaged_png_data",
         [big_png] {
             // Flipping bits in one byte at the middle leaves the length the same, so only
             // checksum or decompression checks can catch it.
             std::string bytes = big_png();
             bytes[bytes.size() / 2] ^= 0x55;
             return bytes;
         },
         "damaged PNG"},
        {"truncated_tiff",
         [photo] {
             // Cut to 40 bytes, the TIFF keeps only its first bytes; the expected cause is just
             // the word TIFF.
             const std::string tiff =
                 testing::tiff_bytes({{.width = 64, .height = 64, .data = photo()}});
             return cut(tiff, 40);
         },
         "TIFF"},
        {"truncated_webp",
         [photo] {
             const std::string webp = testing::webp_bytes(64, 64, photo(), false);
             // Half of a lossless WEBP, not cut on any chunk boundary.
             return cut(webp, webp.size() / 2);
         },
         "damaged WEBP"},
        {"truncated_bmp",
         [] {
             // Four rows of 12 bytes of 24-bit pixels, cut to 80 bytes in total, which must be
             // reported as ending before the image data.
             return cut(
                 testing::bmp_bytes(
                     {.width = 4, .height = 4, .bits = 24, .pixels = std::string(48, '\x10')}),
                 80);
         },
         "the file ends before its image data"},
        {"bmp_rle_without_end",
         [] {
             // One run of four index-0 pixels and then the data ends, with no end-of-line or
             // end-of-bitmap code.
             return testing::bmp_bytes({.width = 4,
                                        .height = 4,
                                        .bits = 8,
                                        .compression = 1,
                                        .palette = {{1, 2, 3}},
                                        .pixels = interleave({4, 0})});
         },
         "the file ends before its image data"},
        {"bmp_byte_size_overflows",
         [] {
             // The header claims 2^31 - 1 pixels each way at 32 bits with 16 bytes of pixels; the
             // message names the size rather than the missing data.
             return testing::bmp_bytes({.width = 0x7FFFFFFF,
                                        .height = 0x7FFFFFFF,
                                        .bits = 32,
                                        .pixels = std::string(16, '\0')});
         },
         "too wide to decode"},
        {"png_byte_size_overflows",
         [] {
             // IHDR of 2^31-1 x 2^31-1 RGBA: refused before any row is read.
             std::string file = png({.width = 1,
                                     .height = 1,
                                     .colour_type = PNG_COLOR_TYPE_RGB,
                                     .rows = bytes({0, 0, 0})});
             // Offsets 16 and 20 are the IHDR width and height, after the 8-byte signature and the
             // chunk's length and type; the chunk checksum is left as it was.
             for (int i : {16, 20}) {
                 // Four bytes, written most significant first, give 2^31 - 1.
                 file.replace(i, 4, "\x7F\xFF\xFF\xFF");
             }
             return file;
         },
         "damaged PNG"},
    };
}

// Prints a BadCase by name in failure messages.
void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

// The parameter of each test is one BadCase from bad_cases.
class BadInput : public ::testing::TestWithParam<BadCase> {};

// A bad input is an ImageError naming the file; an output already there stays as it was and
// no temporary is left, even when a good image comes first.
TEST_P(BadInput, ClearErrorAndNothingWritten) {
    TempDir dir;
    // A good image first means the first page has already been processed when the bad one fails.
    testing::write_file(dir.file("good.png"), png({.width = 1,
                                                   .height = 1,
                                                   .colour_type = PNG_COLOR_TYPE_RGB,
                                                   .rows = bytes({1, 2, 3})}));
    // The bad file has a neutral extension, so its contents alone decide how it is read.
    const std::string input = dir.file("bad-input.img");
    testing::write_file(input, GetParam().make());
    // An existing output shows whether a failure leaves a file already there untouched.
    testing::write_file(dir.file("out.pdf"), "old content");
    try {
        // The bad input is second in the list.
        pdf_from_images({dir.file("good.png"), input}, dir.file("out.pdf"));
        FAIL() << "no error";
    } catch (const ImageError& error) {
        // The message is compared by substring: the input's path and the case's cause must both
        // appear.
        const std::string message = error.what();
        EXPECT_NE(message.find(input), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().cause), std::string::npos) << message;
    }
    // The old output must keep its content, so the new PDF is not written over it before the run
    // succeeds.
    EXPECT_EQ(testing::read_file(dir.file("out.pdf")), "old content");
    // The listing must equal exactly these three names, so no temporary or partial file remains.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad-input.img", "good.png", "out.pdf"}));
}

// Test names come from BadCase names, which must be unique.
INSTANTIATE_TEST_SUITE_P(EachFault, BadInput, ::testing::ValuesIn(bad_cases()),
                         [](const auto& test_case) { return test_case.param.name; });

// A smooth top half, which compresses to almost nothing, over noise, which hardly compresses:
// the chunks of the compressed stream are made by each of the two compressors.
Bytes smooth_over_noise(std::uint32_t width, std::uint32_t height) {
    // Three bytes per pixel, so 1500 x 1100 gives 4,950,000 bytes.
    Bytes rgb(std::size_t{width} * height * 3);
    // A fixed seed makes the noise, and so the encoded files, the same in every run.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // A linear congruential step whose arithmetic wraps at 2^32 in the unsigned type; it runs
        // for every byte, the top half included.
        state = state * 1103515245 + 12345;
        // The row of byte i, e.g. i = 4500 with width 1500 is row 1.
        const std::size_t y = i / (std::size_t{width} * 3);
        // Rows above the middle repeat a slowly shifting pattern modulo 251; rows below take the
        // state's top byte, which looks random.
        rgb[i] = static_cast<std::uint8_t>(y < height / 2 ? (i / 3 + y) % 251 : state >> 24);
    }
    return rgb;
}

// An image of several megabytes is compressed in many chunks on several threads, by both
// compressors; the stream joined from them decodes to exactly the image, with the right length and
// checksum (qpdf checks both), in every viewer, beside JPEG pages copied as they are.
TEST(PdfFromImages, LargePageComesBackExactlyBesideCopiedJpegs) {
    // Several megabytes of RGB ensure the deflate work is split into many chunks.
    TempDir dir;
    const std::uint32_t width = 1500;
    const std::uint32_t height = 1100;
    const Bytes rgb = smooth_over_noise(width, height);
    testing::write_file(
        dir.file("large.png"),
        png({.width = width, .height = height, .colour_type = PNG_COLOR_TYPE_RGB, .rows = rgb}));
    // A separate 400 x 300 JPEG, included twice to check that copied pages around the large one
    // stay intact.
    const std::string jpeg = testing::jpeg_bytes(400, 300, 3, smooth_over_noise(400, 300));
    testing::write_file(dir.file("photo.jpg"), jpeg);
    // Order is JPEG, PNG, JPEG, and pages must come back in that order.
    pdf_from_images({dir.file("photo.jpg"), dir.file("large.png"), dir.file("photo.jpg")},
                    dir.file("out.pdf"));

    // The qpdf check covers stream lengths and the deflate checksums of the joined stream.
    EXPECT_EQ(testing::qpdf_complaints(dir.file("out.pdf")), "");
    const auto pages = testing::read_pdf_pages(dir.file("out.pdf"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[0].raw == jpeg);
    EXPECT_TRUE(pages[2].raw == jpeg);
    ASSERT_EQ(pages[1].filter, "/FlateDecode");
    // The decoded stream must have exactly width x height x 3 bytes.
    ASSERT_EQ(pages[1].data.size(), rgb.size());
    // Pages store data as char, so each byte is cast to unsigned before comparing.
    EXPECT_TRUE(
        std::equal(rgb.begin(), rgb.end(), pages[1].data.begin(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    EXPECT_EQ(testing::viewer_complaints(dir.file("out.pdf")), "");
}

// A large image damaged far into its rows fails while chunks before it are still being
// compressed: the error is the decoder's, and nothing is left behind.
TEST(PdfFromImages, DamageDeepInALargeImageFailsTheWholeFile) {
    // The same large image as above, so its rows span many compression chunks.
    TempDir dir;
    const std::string whole = png({.width = 1500,
                                   .height = 1100,
                                   .colour_type = PNG_COLOR_TYPE_RGB,
                                   .rows = smooth_over_noise(1500, 1100)});
    // Cutting at three quarters of the file leaves the damage deep in the row data.
    testing::write_file(dir.file("cut.png"), cut(whole, whole.size() * 3 / 4));
    // The failure is still an ImageError, the decoder's error, not one raised by compression.
    EXPECT_THROW(pdf_from_images({dir.file("cut.png")}, dir.file("out.pdf")), ImageError);
    // Only the input remains: neither the output nor any temporary is left.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"cut.png"});
}

TEST(PdfFromImages, MissingInputIsFileError) {
    TempDir dir;
    // A path that does not exist gives FileError, not ImageError.
    EXPECT_THROW(pdf_from_images({dir.file("nothing.png")}, dir.file("out.pdf")), FileError);
    // Nothing is created for a missing input.
    EXPECT_TRUE(dir.entries().empty());
}

// Every page of a TIFF and every frame of an animated WEBP, in order, each with its own size and
// mode; without the option the first alone, and a warning says how many there were.
TEST(PdfFromImages, AllPagesMakesAPageOfEachImageOfAFile) {
    TempDir dir;
    // The second TIFF page is grey, so all_pages must keep each page's own mode and size.
    testing::write_file(dir.file("three.tif"),
                        testing::tiff_bytes({
                            {.width = 2, .height = 3, .data = repeat(bytes({9, 8, 7}), 6)},
                            {.width = 4,
                             .height = 1,
                             .samples = 1,
                             .photometric = PHOTOMETRIC_MINISBLACK,
                             .data = repeat(bytes({77}), 4)},
                            {.width = 5, .height = 5, .data = repeat(bytes({2, 3, 4}), 25)},
                        }));
    // Two frames, blue then green, each 3 x 2.
    testing::write_file(
        dir.file("anim.webp"),
        testing::animated_webp_bytes(
            3, 2, {repeat(bytes({0, 0, 255, 255}), 6), repeat(bytes({0, 255, 0, 255}), 6)}));
    // Warnings are collected through the warn callback in the order they are reported.
    std::vector<std::string> warnings;
    // With all_pages three TIFF pages plus two WEBP frames give five pages.
    pdf_from_images({dir.file("three.tif"), dir.file("anim.webp")}, dir.file("out.pdf"),
                    {.all_pages = true,
                     .warn = [&](const Problem& warning) { warnings.push_back(warning.message); }});
    const auto pages = testing::read_pdf_pages(dir.file("out.pdf"));
    ASSERT_EQ(pages.size(), 5u);
    // For each page, its image width and the colour of its bottom-right pixel.
    const std::vector<std::pair<std::uint32_t, Rgb>> expected = {
        {2, {9, 8, 7}}, {4, {77, 77, 77}}, {5, {2, 3, 4}}, {3, {0, 0, 255}}, {3, {0, 255, 0}}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].image_width, expected[i].first) << i;
        // The bottom-right pixel is used so that a page given another's size reads a wrong
        // position.
        EXPECT_EQ(pages[i].rgb(pages[i].image_width - 1, pages[i].image_height - 1),
                  expected[i].second)
            << i;
    }
    // Only the second page, from the grey TIFF page, is DeviceGray.
    EXPECT_EQ(pages[1].colour_space, "/DeviceGray");
    // With all_pages set no file warns about extra pages.
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(testing::viewer_complaints(dir.file("out.pdf")), "");

    // Without all_pages each file gives its first image only, and one warning per file with more
    // than one.
    pdf_from_images({dir.file("three.tif"), dir.file("anim.webp")}, dir.file("first.pdf"),
                    {.warn = [&](const Problem& warning) { warnings.push_back(warning.message); }});
    EXPECT_EQ(testing::read_pdf_pages(dir.file("first.pdf")).size(), 2u);
    // Each warning gives the count of images in the file, 3 for the TIFF and 2 for the animation.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "3 pages, only the first is converted (--all-pages converts them all)",
                  "2 pages, only the first is converted (--all-pages converts them all)"}));
}

// A page after the first that cannot be read fails the file as a damaged first page does.
TEST(PdfFromImages, ADamagedLaterPageFailsTheFile) {
    TempDir dir;
    // Two 2 x 2 RGB pages; only the second is damaged below.
    std::string tiff = testing::tiff_bytes({
        {.width = 2, .height = 2, .data = repeat(bytes({9, 8, 7}), 4)},
        {.width = 2, .height = 2, .data = repeat(bytes({1, 2, 3}), 4)},
    });
    // The second page's one strip moved past the end of the file (little-endian, as written).
    const auto u16 = [&tiff](std::size_t at) {
        // Reads a little-endian 16-bit value; the file must begin with II, checked below.
        return std::size_t{static_cast<std::uint8_t>(tiff[at])} |
               std::size_t{static_cast<std::uint8_t>(tiff[at + 1])} << 8;
    };
    // 32 bits as two 16-bit halves, low half first.
    const auto u32 = [&u16](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_EQ(tiff.substr(0, 2), "II");
    // Bytes 4 to 7 of the header give the offset of the first directory.
    const std::size_t first = u32(4);
    // A directory is a 2-byte entry count, 12 bytes per entry, then the offset of the next
    // directory.
    const std::size_t second = u32(first + 2 + 12 * u16(first));
    // Walks the second directory's entries, each 12 bytes long.
    for (std::size_t entry = second + 2; entry < second + 2 + 12 * u16(second); entry += 12) {
        // With one strip, the StripOffsets value is stored in the entry itself, in its last four
        // bytes.
        if (u16(entry) == TIFFTAG_STRIPOFFSETS) {
            // The new offset, 0x7FFFFFF0 written least significant first, lies far past the end of
            // the file.
            tiff.replace(entry + 8, 4, "\xF0\xFF\xFF\x7F");
        }
    }
    testing::write_file(dir.file("bad.tif"), tiff);
    // all_pages is needed, since without it the second page would never be read and the file would
    // convert.
    EXPECT_THROW(pdf_from_images({dir.file("bad.tif")}, dir.file("out.pdf"), {.all_pages = true}),
                 ImageError);
    // The damaged later page fails the whole file: no output remains.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"bad.tif"});
}

}  // namespace
}  // namespace quorvane
