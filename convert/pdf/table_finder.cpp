// The ruled-table finder.
//
// A ruled table is drawn as lines and rectangles; the text in it is just glyphs that happen to
// lie between them. So the finder looks at the drawing only, and fills in the text at the end:
//
//   1. Edges. Every painted line, rectangle side and axis-aligned step of a curve becomes a
//      zero-thickness horizontal or vertical edge. Pieces shorter than a point are dropped.
//   2. Snap. Rulings meant to be on one line are often a fraction of a point apart (a rectangle
//      per cell, each with its own rounding), so edges whose positions chain within 3 points
//      move to their mean position.
//   3. Join. Collinear edges that overlap or leave gaps of up to 3 points become one edge;
//      what is still shorter than 3 points after that is dropped.
//   4. Intersections. Wherever a vertical and a horizontal edge cross, or would cross if either
//      were 3 points longer, there is a point; it remembers the edges that made it, so that two
//      points are known to be joined by a ruling when they share an edge.
//   5. Cells. From every point P the finder looks for the smallest ruled box that has P as its
//      top-left corner: a point B below P joined to it by a vertical edge, a point R to its
//      right joined to it by a horizontal edge, and the corner C = (R.x, B.y) joined to both R
//      and B. Each point gives at most one cell, the nearest B first, then the nearest R:
//
//            A ----- B ----- C         A gives the cell A-B-E-D and B gives B-C-F-E. D finds no
//            |       |       |         point below E (the middle rule stops at E), so its cell
//            D ----- E ----- F         reaches out to F: D-F-H-G, a merged cell over both
//            |               |         columns. E and the points of the last row give none.
//            G ------------- H
//
//   6. Tables. Cells that share a corner belong to one table; a lone cell is not a table.
//   7. Grid. A table's rows are its cells' distinct tops and its columns their distinct lefts;
//      a position that no cell starts at is covered by a merged cell and stays absent. Above,
//      the rows are [A-B-E-D, B-C-F-E] and [D-F-H-G, absent].
//   8. Text. A cell holds the glyphs whose centres lie inside it (left and top edges included,
//      right and bottom excluded, so a glyph on a shared rule goes to one cell only), put in
//      reading order and made into words as for the page text, then into lines by their tops.

#include "table_finder.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "chain_cluster.hpp"
#include "table_cells.hpp"
#include "table_edges.hpp"
#include "text_lines.hpp"

namespace quorvane::pdf {
namespace {

constexpr double intersection_tolerance = 3;
constexpr double line_tolerance = 3;

bool centre_inside(const Glyph& g, const CellBox& box) {
    const double x = (g.x0 + g.x1) / 2;
    const double y = (g.top + g.bottom) / 2;
    return x >= box.x0 && x < box.x1 && y >= box.top && y < box.bottom;
}

// The cell's glyphs in reading order make its words, as for the page text; the words' tops then
// group them into lines, taken from top to bottom.
std::string cell_text(std::span<const Glyph> glyphs, const CellBox& box) {
    std::vector<Glyph> inside;
    for (const Glyph& g : glyphs) {
        if (centre_inside(g, box)) {
            inside.push_back(g);
        }
    }
    const std::vector<Word> words = make_words(reading_order(inside));
    std::vector<double> tops;
    tops.reserve(words.size());
    for (const Word& w : words) {
        tops.push_back(w.top);
    }
    const Clusters lines = chain_cluster(tops, line_tolerance);
    std::vector<std::size_t> order(words.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lines.of[a] < lines.of[b]; });

    std::string text;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0) {
            text += lines.of[order[k]] == lines.of[order[k - 1]] ? ' ' : '\n';
        }
        text += words[order[k]].text;
    }
    return text;
}

Table grid(const std::vector<CellBox>& cells, std::span<const Glyph> glyphs) {
    std::set<double> lefts;
    std::map<double, std::map<double, const CellBox*>> rows;  // top -> x0 -> cell
    for (const CellBox& c : cells) {
        lefts.insert(c.x0);
        rows[c.top][c.x0] = &c;
    }
    Table table;
    table.reserve(rows.size());
    for (const auto& [top, row_cells] : rows) {
        Row row;
        row.reserve(lefts.size());
        for (const double x0 : lefts) {
            const auto it = row_cells.find(x0);
            row.push_back(it == row_cells.end() ? Cell{} : Cell{cell_text(glyphs, *it->second)});
        }
        table.push_back(std::move(row));
    }
    return table;
}

}  // namespace

std::vector<Table> find_tables(const PageContent& page) {
    const std::vector<Edge> edges = table_edges(page.paths);
    const std::vector<CellBox> cells = cells_of(intersections(edges, intersection_tolerance));
    std::vector<Table> tables;
    for (const std::vector<CellBox>& table_cells : group_tables(cells)) {
        tables.push_back(grid(table_cells, page.glyphs));
    }
    return tables;
}

}  // namespace quorvane::pdf
