#pragma once
// The Unicode text of a TrueType or OpenType program's glyphs by its own cmap table. A CID font
// shown by glyph ids without a ToUnicode map says nothing else about what its glyphs stand for,
// and its program's Unicode cmap names them (a ligature's glyph as U+FB00 and the like).

#include <span>
#include <unordered_map>

namespace quorvane::pdf {

// Glyph id -> code point, from the program's Unicode subtable (format 12 preferred over 4);
// where several code points share a glyph, the lowest (a hyphen rather than a soft hyphen). Empty
// for a program without one, or one that is not an sfnt; a damaged table gives what lies within
// its bounds.
std::unordered_map<int, char32_t> unicode_by_glyph(std::span<const unsigned char> program);

}  // namespace quorvane::pdf
