#pragma once
// Small PDFs that ask for far more than they are, written by hand: for the limits on reading a
// PDF. Each has one page of 200 x 200 points.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::testing {

// A PDF file of the given objects (dictionaries or streams, without "obj"/"endobj"), numbered
// from 1 in order, with its cross-reference table; object 1 must be the catalog.
std::string assemble_pdf(const std::vector<std::string>& objects);

// A page whose content stream is JBIG2 data (a few dozen bytes) declaring a page bitmap of
// `side` x `side` pixels, filled by a generic region of the same size.
std::string jbig2_bomb_pdf(std::uint32_t side);

// A page that draws one form `draws` times; the form fills one path of `rects` rectangles, so
// the page paints draws x rects of them.
std::string form_bomb_pdf(int draws, int rects);

// A page that draws a form which draws the next `fan_out` times, `depth` forms deep; the
// innermost draws nothing. Its content takes fan_out^depth form draws to interpret.
std::string nested_form_pdf(int depth, int fan_out);

}  // namespace quorvane::testing
