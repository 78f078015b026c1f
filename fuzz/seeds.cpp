// Seed inputs for every target, made with the test fixtures' generators: a few small, valid
// inputs of each kind, so that the fuzzer starts from deep inside each format instead of
// having to find its signature first.

#include "seeds.hpp"

#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "image_fixtures.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::fuzz {

namespace {

using namespace quorvane::testing;

// Byte i is i * 37 kept to 8 bits, so values vary from byte to byte: 0, 37, 74, and at i = 7, 259
// wraps to 3.
std::vector<std::uint8_t> ramp(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37);
    }
    return bytes;
}

std::vector<std::string> jpeg_seeds() {
    // Each pixel buffer holds the product of the first three arguments in bytes, such as 8 * 8 * 3
    // for the first.
    return {jpeg_bytes(8, 8, 3, ramp(8 * 8 * 3)), jpeg_bytes(5, 3, 1, ramp(15)),
            jpeg_bytes(4, 4, 4, ramp(64)), jpeg_bytes(9, 7, 3, ramp(9 * 7 * 3), true)};
}

std::vector<std::string> png_seeds() {
    const auto rows = [](std::uint32_t w, std::uint32_t h, int bytes) {
        const auto data = ramp(w * h * static_cast<std::uint32_t>(bytes));
        return std::vector<std::uint8_t>(data.begin(), data.end());
    };
    // The seeds cover RGB, RGBA, a palette with alpha entries and interlaced grey with alpha;
    // palette rows hold one index per pixel, 0 or 1 into the two-entry palette.
    return {
        png_bytes(
            {.width = 3, .height = 2, .colour_type = PNG_COLOR_TYPE_RGB, .rows = rows(3, 2, 3)}),
        png_bytes(
            {.width = 2, .height = 2, .colour_type = PNG_COLOR_TYPE_RGBA, .rows = rows(2, 2, 4)}),
        png_bytes({.width = 4,
                   .height = 2,
                   .colour_type = PNG_COLOR_TYPE_PALETTE,
                   .rows = {0, 1, 1, 0, 1, 0, 0, 1},
                   .palette = {{255, 0, 0}, {0, 255, 0}},
                   .palette_alpha = {0, 128}}),
        png_bytes({.width = 5,
                   .height = 5,
                   .colour_type = PNG_COLOR_TYPE_GRAY_ALPHA,
                   .rows = rows(5, 5, 2),
                   .interlaced = true})};
}

std::vector<std::string> tiff_seeds() {
    // The second TIFF holds two images, a grey one and a four-sample one with an extra alpha
    // sample.
    return {tiff_bytes({{.width = 2, .height = 2, .samples = 3, .data = ramp(12)}}),
            tiff_bytes({{.width = 3,
                         .height = 1,
                         .samples = 1,
                         .photometric = PHOTOMETRIC_MINISBLACK,
                         .data = ramp(3)},
                        {.width = 1,
                         .height = 1,
                         .samples = 4,
                         .extra_sample = EXTRASAMPLE_UNASSALPHA,
                         .data = ramp(4)}})};
}

std::vector<std::string> webp_seeds() {
    return {webp_bytes(3, 2, ramp(18), false), webp_bytes(2, 2, ramp(16), true),
            animated_webp_bytes(2, 1, {ramp(8), ramp(8)})};
}

std::vector<std::string> bmp_seeds() {
    // Pixel rows are padded to 4 bytes: 2 pixels at 24 bits take 6, padded to 8, twice for 16. A
    // negative height means top-down rows; strings with zero bytes take an explicit length so the
    // bytes after the first zero are kept.
    return {bmp_bytes({.width = 2, .height = 2, .bits = 24, .pixels = std::string(16, '\x40')}),
            bmp_bytes({.width = 3,
                       .height = -2,
                       .bits = 8,
                       .palette = {{1, 2, 3}, {200, 100, 50}},
                       .pixels = std::string("\0\1\0\0\1\0\1\0", 8)}),
            bmp_bytes({.width = 2,
                       .height = 1,
                       .bits = 32,
                       .compression = 3,
                       .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                       .pixels = std::string(8, '\x80')}),
            bmp_bytes({.header_size = 12,
                       .width = 4,
                       .height = 1,
                       .bits = 1,
                       .palette = {{0, 0, 0}, {255, 255, 255}},
                       .pixels = std::string("\xA0\0\0\0", 4)})};
}

std::string pdf_bytes(const std::vector<TestPage>& pages) {
    // The PDF is written to a temporary folder and read back as bytes.
    const TempDir dir;
    write_test_pdf(dir.file("seed.pdf"), pages);
    return read_file(dir.file("seed.pdf"));
}

std::vector<std::string> pdf_seeds() {
    TestPage text;
    // The pages cover plain text, a ruled table, an image with invisible text over it, and raw
    // path operators; the last two share one file.
    text.text(72, 72, 12, "Delivery note").text(72, 90, 10, "Shipped 3 May");
    TestPage table(400, 300);
    ruled_table(table, 20, 20, 80, 20, {{"Item", "Qty"}, {"Bolt", "12"}});
    TestPage scan(200, 100);
    scan.image(0, 0, 200, 100).invisible_text(10, 20, 8, "hidden");
    TestPage drawn;
    drawn.raw("10 10 m 100 100 l 200 10 300 300 400 10 c h S 0 0 50 50 re f");
    return {pdf_bytes({text}), pdf_bytes({table}), pdf_bytes({scan, drawn})};
}

// The table finder's input is its own encoding (see made_up_page): a page size, then records
// of glyphs, lines, rectangles and curves on a grid of 4 points.
std::vector<std::string> table_seeds() {
    // Page size first: byte 0x80 gives 128 * 4 = 512 for both width and height in made_up_page.
    std::string grid = "\x80\x80";
    for (int i = 0; i < 4; ++i) {
        const char y = static_cast<char>(10 + i * 5);
        // Op 0x01 is a line; bytes 0x0A and 0x32 give x from 40 to 200 at y = (10 + 5i) * 4, so
        // rules lie at 40, 60, 80 and 100.
        grid += std::string("\x01\x0A") + y + "\x32" + y;  // a horizontal rule
        const char x = static_cast<char>(10 + i * 13);
        // Vertical rules at x = 40, 92, 144 and 196, each from y 40 (0x0A) to 100 (0x19), so they
        // meet every horizontal rule.
        grid += std::string("\x01") + x + "\x0A" + x + "\x19";  // a vertical rule
    }
    // Op 0x04 is a glyph of 4 / 4 % 5 = 1 byte; it spans x 48 to 49 and y 48 to 50, inside the
    // first cell from x 40 to 92 and y 40 to 60.
    grid += std::string("\x04") + "A" + "\x0C\x10\x0C\x20";  // a glyph in the first cell
    std::string boxes = "\x80\x80";
    // Two rectangles, op 0x02, from (40, 40) to (128, 128) and from (128, 40) to (192, 128),
    // sharing the edge x = 128.
    boxes += std::string("\x02\x0A\x0A\x20\x20") + "\x02\x20\x0A\x30\x20";
    // Op 0x08 reads a text of 8 / 4 % 5 = 2 bytes, placed inside the first box.
    boxes += std::string("\x08") + "Hi" + "\x0C\x10\x0C\x20";
    return {grid, boxes};
}

// Rows of words in three columns, right-aligned numbers beside labels, with a rule under the
// header: the shapes the alignment finder looks for.
std::vector<std::string> structure_seeds() {
    std::string rows = "\x80\x80";
    for (int r = 0; r < 6; ++r) {
        const char top = static_cast<char>(20 + r * 4);
        rows += std::string("\x94") + "Label" + "\x0A\x30" + top + "\x30";
        rows += std::string("\x88") + "12.5" + "\x30\x28" + top + "\x30";
        rows += std::string("\x88") + "(3)" + "\x48\x18" + top + "\x30";
    }
    rows += std::string("\x01\x0A\x1F\x50\x1F");  // a rule under the first row
    return {rows};
}

// Writer inputs: an operation byte, then a length and a text (see the writer entries).
std::vector<std::string> writer_seeds() {
    // The explicit length 20 keeps the bytes after the embedded zero.
    return {
        std::string("\x20\x05Hello\x00\x21\x07_x0041_\x10\x02\x02", 20) + std::string(12, '\x7F'),
        std::string("\x30\x06\tA\r\nB\x01\x31\x03\xEF\xBF\xBE\x32\x02\xC3\x28")};
}

}  // namespace

std::vector<std::string> seeds_for(std::string_view target) {
    if (target == "jpeg") {
        return jpeg_seeds();
    }
    if (target == "png") {
        return png_seeds();
    }
    if (target == "tiff") {
        return tiff_seeds();
    }
    if (target == "webp") {
        return webp_seeds();
    }
    if (target == "bmp") {
        return bmp_seeds();
    }
    if (target == "image_format") {
        std::vector<std::string> all;
        // image_format takes the first seed of each of the five formats.
        for (auto kind : {jpeg_seeds, png_seeds, tiff_seeds, webp_seeds, bmp_seeds}) {
            all.push_back(kind().front());
        }
        return all;
    }
    if (target == "page_content") {
        return pdf_seeds();
    }
    if (target == "table_finder") {
        return table_seeds();
    }
    if (target == "page_structure") {
        return structure_seeds();
    }
    // Every other name, the two writer targets among them, gets the writer seeds.
    return writer_seeds();
}

}  // namespace quorvane::fuzz
