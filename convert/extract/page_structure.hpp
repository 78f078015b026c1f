#pragma once
// The structure of a page for the layout converters: styled words and lines, text blocks,
// columns in reading order, tables (ruled, ruled one way, or found from the text's alignment)
// and the boxes of pictures. Plain data, built from PageContent alone.
//
// Coordinates are page space as in PageContent (points, origin top-left, y downwards). Only
// upright text takes part in blocks and tables; other text is kept as blocks of its own lines.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "page_content.hpp"
#include "table_finder.hpp"

namespace quorvane::extract {

struct Box {
    double x0 = 0;
    double top = 0;
    double x1 = 0;
    double bottom = 0;
    double width() const { return x1 - x0; }
    double height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

// How a run of text looks. Words refer to one of the page's styles by index.
struct TextStyle {
    std::string font;  // the font's name without a subset prefix
    double size = 0;   // points, rounded to a tenth
    bool bold = false;
    bool italic = false;
    std::uint32_t colour = 0;  // 0xRRGGBB
    bool operator==(const TextStyle&) const = default;
};

// A word as the page text makes it, with where it stands and how it looks. A word whose glyphs
// differ in style takes the style of most of its glyphs; `glyphs` lets a caller look closer.
struct LayoutWord {
    std::string text;
    Box box;
    double baseline = 0;
    std::uint32_t style = 0;            // index into PageStructure::styles
    std::uint32_t run = 0;              // the text object of its first glyph (Glyph::run)
    std::vector<std::uint32_t> glyphs;  // indices into PageContent::glyphs, in reading order
    // A rule drawn just below the baseline along the word (set by mark_drawn_styles).
    bool underlined = false;
};

struct LayoutLine {
    Box box;
    double baseline = 0;
    std::vector<LayoutWord> words;  // left to right
    std::string text() const;       // the words joined by one space
};

// Lines that belong together: the same column, close line spacing, overlapping extents. The
// text before, between and after tables.
struct TextBlock {
    Box box;
    std::size_t column = 0;  // index into PageStructure::columns
    std::vector<LayoutLine> lines;
};

struct LayoutCell {
    std::size_t row = 0;
    std::size_t column = 0;
    std::size_t row_span = 1;
    std::size_t column_span = 1;
    Box box;
    std::string text;  // lines joined by "\n", words by " "
    std::vector<LayoutLine> lines;
    // A position of a ruled grid that no drawn cell starts at or covers; empty, and absent in
    // grid() as the ruled-table finder reports it.
    bool filler = false;
    // The colour of a filled rectangle that covers the cell (set by mark_drawn_styles).
    std::optional<std::uint32_t> fill;
};

struct LayoutTable {
    // Which rules drew the grid: all of it, only the lines between columns (rows then come from
    // the text), only the lines between rows (columns from the text), or none at all.
    enum class Rules { full, columns_only, rows_only, none };
    Rules rules = Rules::none;
    Box box;
    std::size_t row_count = 0;
    std::size_t column_count = 0;
    std::vector<double> column_edges;  // column_count + 1 x positions, left to right
    std::vector<double> row_edges;     // row_count + 1 y positions, top to bottom
    std::size_t header_rows = 0;       // the first rows that head the columns
    // Every grid position is covered by exactly one cell; cells are ordered by row, then
    // column, of their top-left position.
    std::vector<LayoutCell> cells;
    // Set by link_continued_table on the first table of a page that carries on the last table
    // of the page before; `repeated_header_rows` is how many header rows it repeated (they are
    // removed from this table, so its rows are all body rows).
    bool continues_previous = false;
    std::size_t repeated_header_rows = 0;

    // The table as `extract` prints it and the plain converters write it: rows of cell texts,
    // absent where a merged cell covers the position.
    Table grid() const;
};

// A column of the page's text, for reading order: the page has one unless a gutter runs down
// through its text.
struct PageColumn {
    Box box;
};

// One item of the page in reading order.
struct FlowItem {
    enum class Kind { block, table, image };
    Kind kind = Kind::block;
    std::size_t index = 0;  // into blocks, tables or images
};

struct PageStructure {
    double width = 0;
    double height = 0;
    std::vector<TextStyle> styles;
    std::vector<PageColumn> columns;  // left to right
    std::vector<TextBlock> blocks;
    std::vector<LayoutTable> tables;  // top to bottom
    std::vector<ImageBox> images;     // as PageContent gives them
    // Drawings made of painted paths, away from text, tables and images, top to bottom (set by
    // find_drawings); not in `order`.
    std::vector<Box> drawings;
    std::vector<FlowItem> order;  // everything above in reading order
};

// `checkpoint`, when given, is called now and then while the page is worked on; it throws to stop
// the work (a page past its time).
PageStructure build_page_structure(const PageContent& page,
                                   const std::function<void()>& checkpoint = {});

// What the page's painted paths say of its text: a thin horizontal rule or filled bar just below
// a word's baseline, within its line, underlines the word; a filled rectangle (not white)
// covering a table cell, and not much larger, is the cell's fill. build_page_structure calls it.
void mark_drawn_styles(const PageContent& page, PageStructure& structure);

// The boxes of the page's vector drawings: painted paths that touch no text line, lie outside
// the tables and images and cover less than half the page, gathered where they lie within a few
// points of each other; a group at least 24 points each way that holds no text is a drawing.
// A page of more than 10000 paths is left without. build_page_structure calls it.
void find_drawings(const PageContent& page, PageStructure& structure);

// An upper bound of the memory build_page_structure takes for `page` besides the page itself,
// for a caller that keeps a budget.
std::size_t structure_bytes_bound(const PageContent& page);

// When the first table of `next` carries on the last table of `previous` (it starts near the top
// of its page, the other ends near the bottom of its page, and their columns line up), marks it
// as continuing, removes the header rows it repeats and returns true.
bool link_continued_table(const PageStructure& previous, PageStructure& next);

}  // namespace quorvane::extract
