#pragma once
// Hand-made glyphs for the layout tests.

#include <string>
#include <utility>
#include <vector>

#include "extract/page_content.hpp"

namespace quorvane::extract::testing {

// A glyph `width` wide and `height` high with its top-left corner at (x0, top).
inline Glyph glyph(std::string text, double x0, double top, double width = 5, double height = 10,
                   bool upright = true) {
    return Glyph{std::move(text), x0, x0 + width, top, top + height, upright};
}

// A rotated glyph: its text runs down the page, so its box is `width` along y.
inline Glyph rotated(std::string text, double x0, double top, double width = 5,
                     double height = 10) {
    return Glyph{std::move(text), x0, x0 + height, top, top + width, false};
}

// Glyphs for `text` set left to right from x0, one per byte of ASCII, each `width` wide.
inline std::vector<Glyph> run(const std::string& text, double x0, double top, double width = 5) {
    std::vector<Glyph> glyphs;
    for (const char c : text) {
        glyphs.push_back(glyph(std::string(1, c), x0, top, width));
        x0 += width;
    }
    return glyphs;
}

}  // namespace quorvane::extract::testing
