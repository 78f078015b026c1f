#pragma once
// The text of a page from its glyphs: ordering, words and lines.

#include <span>
#include <string>
#include <vector>

#include "page_content.hpp"

namespace quorvane::extract {

struct Word {
    std::string text;
    double x0 = 0;
    double x1 = 0;
    double top = 0;
    double bottom = 0;
    bool upright = true;
};

// The glyphs in reading order: the upright ones first, in lines from top to bottom (their tops
// chain-clustered with tolerance 3) and from left to right inside a line; then the others, the
// same with the axes swapped.
std::vector<Glyph> reading_order(std::span<const Glyph> glyphs);
// The same order as pointers into the caller's glyphs, which saves copying them.
std::vector<const Glyph*> reading_order(std::span<const Glyph* const> glyphs);

// Words from glyphs taken in the given order (white-space glyphs end a word and are dropped).
std::vector<Word> make_words(std::span<const Glyph> glyphs);
std::vector<Word> make_words(std::span<const Glyph* const> glyphs);

// The page's text: lines joined by a line feed, the words of a line by one space; empty for a
// page without glyphs. A line of upright text is a run of consecutive words whose tops share a
// cluster; the turned words, after them, make one line per cluster of their tops.
std::string page_text(const PageContent& page);

}  // namespace quorvane::extract
