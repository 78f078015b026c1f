#include "text_layer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "glyphless_font.hpp"

namespace quorvane {

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string result = text;
    // Short numbers keep the stream small: "12.50" as "12.5", "3.00" as "3".
    while (result.back() == '0') {
        result.pop_back();
    }
    if (result.back() == '.') {
        result.pop_back();
    }
    return result == "-0" ? "0" : result;
}

// The matrix that takes the upright picture's page space (points, origin bottom left) to the
// page's own: a turn about the page, so that the text follows the picture.
std::string upright_to_page(const TextLayerPage& page) {
    switch (page.turns) {
        case 1:
            return "0 -1 1 0 0 " + number(page.height) + " cm\n";
        case 2:
            return "-1 0 0 -1 " + number(page.width) + " " + number(page.height) + " cm\n";
        case 3:
            return "0 1 -1 0 " + number(page.width) + " 0 cm\n";
        default:
            return {};
    }
}

// How far a line's print reaches above and below its baseline, in pixels.
struct LineReach {
    int above = 1;
    int below = 0;
};

// The most that the line's words of ordinary height reach: a rule or a speck read as a tall
// word ("|") would otherwise stretch the line over its neighbours, and text extraction would
// join their words.
LineReach reach_of(const ocr::RecognisedLine& line) {
    std::vector<int> heights;
    for (const ocr::RecognisedWord& word : line.words) {
        heights.push_back(word.bottom - word.top);
    }
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    const int ordinary = *middle * 3 / 2;
    LineReach reach;
    for (const ocr::RecognisedWord& word : line.words) {
        if (word.bottom - word.top <= ordinary) {
            reach.above = std::max(reach.above, word.baseline - word.top);
            reach.below = std::max(reach.below, word.bottom - word.baseline);
        }
    }
    return reach;
}

void append_hex(std::string& out, const std::vector<std::uint16_t>& codes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '<';
    for (const std::uint16_t code : codes) {
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += digits[(code >> shift) & 0xF];
        }
    }
    out += '>';
}

}  // namespace

std::string text_layer_content(const std::vector<ocr::RecognisedLine>& lines,
                               const TextLayerPage& page, GlyphlessCodes& codes) {
    const bool sideways = page.turns % 2 != 0;
    const int upright_high = sideways ? page.pixels_wide : page.pixels_high;
    // Points per pixel; the picture fills the page.
    const double scale = page.width / page.pixels_wide;
    const double upright_height = upright_high * scale;
    const std::vector<std::uint16_t> space = codes.codes(" ");
    std::string words;
    for (const ocr::RecognisedLine& line : lines) {
        if (line.words.empty()) {
            continue;
        }
        // The line's reach above and below its baseline is the font's ascent to its descent;
        // each word stands on the baseline where it is, following a page scanned askew.
        const LineReach reach = reach_of(line);
        const double size = (reach.above + reach.below) * scale;
        words += text_layer_font;
        words += ' ' + number(size) + " Tf\n";
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            const ocr::RecognisedWord& word = line.words[i];
            const std::vector<std::uint16_t> word_codes = codes.codes(word.text);
            if (word_codes.empty()) {
                continue;
            }
            const double natural =
                static_cast<double>(word_codes.size()) * glyphless_advance / 1000.0 * size;
            const double wide = std::max(1, word.right - word.left) * scale;
            const double baseline = upright_height - (word.baseline + reach.below) * scale -
                                    glyphless_descent / 1000.0 * size;
            words += number(100.0 * wide / natural) + " Tz 1 0 0 1 " + number(word.left * scale) +
                     ' ' + number(baseline) + " Tm ";
            append_hex(words, word_codes);
            words += " Tj\n";
            // A space between the words of a line, filling the gap to the next one, so that
            // text extraction parts them whatever its own threshold for a gap.
            if (i + 1 < line.words.size()) {
                const double gap = std::max(line.words[i + 1].left - word.right, 1) * scale;
                words += number(std::max(0.01, 100.0 * gap / (glyphless_advance / 1000.0 * size))) +
                         " Tz ";
                append_hex(words, space);
                words += " Tj\n";
            }
        }
    }
    if (words.empty()) {
        return {};
    }
    return "q\n" + upright_to_page(page) + "BT\n3 Tr\n" + words + "ET\nQ\n";
}

ocr::GreyImage turned_upright(const ocr::GreyImage& image, ocr::QuarterTurns turns) {
    if (turns % 4 == 0) {
        return image;
    }
    const bool sideways = turns % 2 != 0;
    const std::size_t w = static_cast<std::size_t>(image.width);
    const std::size_t h = static_cast<std::size_t>(image.height);
    ocr::GreyImage upright{.width = sideways ? image.height : image.width,
                           .height = sideways ? image.width : image.height,
                           .dpi = image.dpi,
                           .pixels = std::vector<std::uint8_t>(w * h)};
    const std::size_t uw = static_cast<std::size_t>(upright.width);
    for (std::size_t v = 0; v < static_cast<std::size_t>(upright.height); ++v) {
        for (std::size_t u = 0; u < uw; ++u) {
            // Where the upright pixel (u, v) stands in the turned picture.
            std::size_t x = u;
            std::size_t y = v;
            if (turns == 1) {
                x = w - 1 - v;
                y = u;
            } else if (turns == 2) {
                x = w - 1 - u;
                y = h - 1 - v;
            } else {
                x = v;
                y = h - 1 - u;
            }
            upright.pixels[v * uw + u] = image.pixels[y * w + x];
        }
    }
    return upright;
}

}  // namespace quorvane
