#pragma once
// The font of an invisible text layer: every character is one empty glyph of the same width, so
// the font's file is a few hundred bytes whatever the language, and a ToUnicode map gives each
// character code back as the text it stands for. Character codes are two bytes (Identity-H), the
// code of a character its UTF-16 value; characters outside the Basic Multilingual Plane are
// written as U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The advance of every glyph, in thousandths of the font size.
inline constexpr int glyphless_advance = 500;
// The font's ascent and descent in the same units: a line of size S takes 0.8 S above its
// baseline and 0.2 S below.
inline constexpr int glyphless_ascent = 800;
inline constexpr int glyphless_descent = -200;

// A TrueType font of two empty glyphs (.notdef and the one every code maps to).
std::string glyphless_truetype_font();

// The ToUnicode CMap that maps each two-byte code to the same UTF-16 value.
std::string identity_to_unicode_cmap();

// The CIDToGIDMap stream's data: every code to glyph 1.
std::string all_codes_to_glyph_one();

// The character codes of UTF-8 `text`, as described above.
std::vector<std::uint16_t> glyphless_codes(std::string_view text);

}  // namespace quorvane
