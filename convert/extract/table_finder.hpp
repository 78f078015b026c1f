#pragma once
// Ruled tables of a page, found from its painted paths; cell texts from its glyphs.

#include <optional>
#include <string>
#include <vector>

#include "page_content.hpp"
#include "table_cells.hpp"

namespace quorvane::extract {

using Cell = std::optional<std::string>;  // absent where a merged cell covers the position
using Row = std::vector<Cell>;
using Table = std::vector<Row>;

// The page's tables, ordered by their topmost cell.
std::vector<Table> find_tables(const PageContent& page);

// The same tables with their cells' boxes: each cell's box and text, in the order of the cells
// that find_tables lays out as a grid.
struct RuledCell {
    CellBox box;
    std::string text;
};
std::vector<std::vector<RuledCell>> find_ruled_cells(const PageContent& page);

}  // namespace quorvane::extract
