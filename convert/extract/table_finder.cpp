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
//      The page's glyphs are sorted once by the height of their centres, so that a cell only
//      tests those in its own band of the page, not every glyph of the page.

#include "table_finder.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "chain_cluster.hpp"
#include "table_cells.hpp"
#include "table_edges.hpp"
#include "text_lines.hpp"

namespace quorvane::extract {
namespace {

constexpr double intersection_tolerance = 3;
constexpr double line_tolerance = 3;

bool centre_inside(const Glyph& g, const CellBox& box) {
    const double x = (g.x0 + g.x1) / 2;
    const double y = (g.top + g.bottom) / 2;
    return x >= box.x0 && x < box.x1 && y >= box.top && y < box.bottom;
}

// The page's glyphs sorted by the height of their centres, so that a cell looks only at the
// glyphs in its own band of the page instead of at every glyph for every cell.
class GlyphsByHeight {
  public:
    explicit GlyphsByHeight(std::span<const Glyph> glyphs) : glyphs_(glyphs) {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const double y = (glyphs[i].top + glyphs[i].bottom) / 2;
            // A centre that is not a number lies in no cell and has no place in the order.
            if (!std::isnan(y)) {
                entries_.push_back({y, i});
            }
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.y < b.y; });
    }

    // The glyphs whose centres lie in the box, in content-stream order.
    std::vector<const Glyph*> inside(const CellBox& box) const {
        const auto below = [](const Entry& e, double y) { return e.y < y; };
        const auto first = std::lower_bound(entries_.begin(), entries_.end(), box.top, below);
        const auto last = std::lower_bound(first, entries_.end(), box.bottom, below);
        std::vector<const Glyph*> inside;
        inside.reserve(static_cast<std::size_t>(last - first));
        for (auto it = first; it < last; ++it) {
            if (centre_inside(glyphs_[it->index], box)) {
                inside.push_back(&glyphs_[it->index]);
            }
        }
        // The glyphs are one array, so the order of their addresses is the content-stream order.
        std::sort(inside.begin(), inside.end(), std::less<>{});
        return inside;
    }

  private:
    struct Entry {
        double y;
        std::size_t index;
    };
    std::span<const Glyph> glyphs_;
    std::vector<Entry> entries_;
};

// The cell's glyphs in reading order make its words, as for the page text; the words' tops then
// group them into lines, taken from top to bottom.
std::string cell_text(const GlyphsByHeight& glyphs, const CellBox& box) {
    const std::vector<Word> words = make_words(reading_order(glyphs.inside(box)));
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
    if (!std::is_sorted(lines.of.begin(), lines.of.end())) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return lines.of[a] < lines.of[b]; });
    }

    std::string text;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0) {
            text += lines.of[order[k]] == lines.of[order[k - 1]] ? ' ' : '\n';
        }
        text += words[order[k]].text;
    }
    return text;
}

Table grid(const std::vector<CellBox>& cells, const GlyphsByHeight& glyphs) {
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

std::vector<std::vector<RuledCell>> find_ruled_cells(const PageContent& page) {
    const std::vector<Edge> edges = table_edges(page.paths);
    const std::vector<CellBox> cells = cells_of(intersections(edges, intersection_tolerance));
    std::vector<std::vector<RuledCell>> tables;
    const std::vector<std::vector<CellBox>> groups = group_tables(cells);
    if (groups.empty()) {
        return tables;
    }
    const GlyphsByHeight glyphs(page.glyphs);
    for (const std::vector<CellBox>& table_cells : groups) {
        std::vector<RuledCell>& table = tables.emplace_back();
        table.reserve(table_cells.size());
        for (const CellBox& box : table_cells) {
            table.push_back({box, cell_text(glyphs, box)});
        }
    }
    return tables;
}

std::vector<Table> find_tables(const PageContent& page) {
    const std::vector<Edge> edges = table_edges(page.paths);
    const std::vector<CellBox> cells = cells_of(intersections(edges, intersection_tolerance));
    std::vector<Table> tables;
    const std::vector<std::vector<CellBox>> groups = group_tables(cells);
    if (groups.empty()) {
        return tables;
    }
    const GlyphsByHeight glyphs(page.glyphs);
    for (const std::vector<CellBox>& table_cells : groups) {
        tables.push_back(grid(table_cells, glyphs));
    }
    return tables;
}

}  // namespace quorvane::extract
