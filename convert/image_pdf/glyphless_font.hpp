#pragma once
// The font of an invisible text layer: every character is one empty glyph of the same width, so
// the font's file is a few hundred bytes whatever the language, and a ToUnicode map gives each
// character code back as the text it stands for. Character codes are two bytes (Identity-H).

#include <array>
#include <cstdint>
#include <map>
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

// The CIDToGIDMap stream's data: every code to glyph 1.
std::string all_codes_to_glyph_one();

// The character codes of the text layers of one file, and the ToUnicode map that gives them
// back. A character of the Basic Multilingual Plane is its UTF-16 value. A character beyond it
// (U+10000 and up) has no two-byte value, so it gets a code of its own from the surrogate range
// D800 to DFFF, which no character uses, as it first occurs: up to 2048 different ones a file,
// U+FFFD after that (and for text that is not UTF-8). The map is made once every page is
// written, so it covers only the blocks of 256 codes that the file uses.
class GlyphlessCodes {
  public:
    std::vector<std::uint16_t> codes(std::string_view utf8);

    // The ToUnicode CMap of the codes handed out so far.
    std::string to_unicode_cmap() const;

  private:
    std::uint16_t code_beyond_the_plane(char32_t character);

    std::array<bool, 256> blocks_used_{};      // by a code's first byte
    std::vector<char32_t> beyond_the_plane_;   // by code - 0xD800
    std::map<char32_t, std::uint16_t> given_;  // their codes
};

}  // namespace quorvane
