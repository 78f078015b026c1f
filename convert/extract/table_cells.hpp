#pragma once
// From edges to table cells: where the rulings cross, the smallest ruled boxes between those
// crossings, and the groups of boxes that form one table.

#include <cstddef>
#include <span>
#include <vector>

#include "page_content.hpp"
#include "table_edges.hpp"

namespace quorvane::extract {

// A point where a vertical and a horizontal edge meet, with the edges (by index) that made it.
struct Intersection {
    Point at;
    std::vector<std::size_t> vertical;    // sorted
    std::vector<std::size_t> horizontal;  // sorted
};

struct CellBox {
    double x0 = 0;
    double top = 0;
    double x1 = 0;
    double bottom = 0;
    bool operator==(const CellBox&) const = default;
};

// The crossings of the edges, where a vertical edge may stop up to `tolerance` short of a
// horizontal one (and the other way round); sorted by x, then y.
std::vector<Intersection> intersections(std::span<const Edge> edges, double tolerance);

// One cell per intersection at most: the smallest box with that intersection at its top-left
// whose four corners are intersections joined by edges. Sorted like the intersections.
std::vector<CellBox> cells_of(std::span<const Intersection> points);

// Cells that share a corner form one table; tables of one cell are dropped. Tables are ordered
// by their topmost cell (then leftmost); a table's cells keep the order given.
std::vector<std::vector<CellBox>> group_tables(std::span<const CellBox> cells);

}  // namespace quorvane::extract
