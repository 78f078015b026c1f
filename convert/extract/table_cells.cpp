/*
 * Turns cleaned edges into ruled cells and tables in three steps run in order: intersections finds
 * where vertical and horizontal edges cross within a tolerance and keeps the edges behind each
 * crossing, cells_of looks from each crossing for the smallest ruled box with it as top-left
 * corner, and group_tables joins cells that share a corner with a union-find. cells_of needs the
 * crossings sorted by x then y, with sorted edge lists. Points and corners are matched by exact
 * coordinates, so edges meant to meet must carry exactly equal positions, as snapping gives them.
 */
#include "table_cells.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace quorvane::extract {
namespace {

using Key = std::pair<double, double>;  // (x, y)

// Walks both lists at once, as a merge does, so both must be sorted ascending; intersections sorts
// them.
bool share_any(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) {
            return true;
        }
        *i < *j ? ++i : ++j;
    }
    return false;
}

bool joined_vertically(const Intersection& a, const Intersection& b) {
    return share_any(a.vertical, b.vertical);
}

bool joined_horizontally(const Intersection& a, const Intersection& b) {
    return share_any(a.horizontal, b.horizontal);
}

// Union-find over cell indices.
class Components {
  public:
    explicit Components(std::size_t n) : parent_(n) {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }
    // Path halving: each step hangs a node on its grandparent, so later lookups climb less.
    std::size_t root(std::size_t i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void unite(std::size_t a, std::size_t b) { parent_[root(a)] = root(b); }

  private:
    std::vector<std::size_t> parent_;
};

}  // namespace

std::vector<Intersection> intersections(std::span<const Edge> edges, double tolerance) {
    std::vector<std::size_t> horizontals;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].orientation == Edge::Orientation::horizontal) {
            horizontals.push_back(i);
        }
    }
    // Sorted by y, so each vertical visits only the horizontals within its own span, found by
    // binary search.
    std::sort(horizontals.begin(), horizontals.end(),
              [&](std::size_t a, std::size_t b) { return edges[a].position < edges[b].position; });

    std::map<Key, Intersection> points;
    for (std::size_t vi = 0; vi < edges.size(); ++vi) {
        const Edge& v = edges[vi];
        if (v.orientation != Edge::Orientation::vertical) {
            continue;
        }
        // Horizontal edges with v.top - tolerance <= y <= v.bottom + tolerance.
        auto first =
            std::lower_bound(horizontals.begin(), horizontals.end(), v.start - tolerance,
                             [&](std::size_t h, double y) { return edges[h].position < y; });
        for (auto it = first; it != horizontals.end(); ++it) {
            const Edge& h = edges[*it];
            if (h.position > v.end + tolerance) {
                break;
            }
            if (v.position < h.start - tolerance || v.position > h.end + tolerance) {
                continue;
            }
            // The key is the exact crossing, so several edges crossing at one snapped position
            // share a point; the map keeps points ordered by x, then y.
            Intersection& p = points[{v.position, h.position}];
            p.at = {v.position, h.position};
            p.vertical.push_back(vi);
            p.horizontal.push_back(*it);
        }
    }

    std::vector<Intersection> sorted;
    sorted.reserve(points.size());
    for (auto& [key, p] : points) {
        // A vertical is pushed again for each horizontal it meets here, and horizontals arrive in
        // y order rather than by index, so both lists are sorted and deduplicated for share_any.
        for (auto* ids : {&p.vertical, &p.horizontal}) {
            std::sort(ids->begin(), ids->end());
            ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
        }
        sorted.push_back(std::move(p));
    }
    return sorted;
}

std::vector<CellBox> cells_of(std::span<const Intersection> points) {
    std::map<Key, std::size_t> index;
    std::map<double, std::vector<std::size_t>> by_y;  // each sorted by x, as the points are
    for (std::size_t i = 0; i < points.size(); ++i) {
        index[{points[i].at.x, points[i].at.y}] = i;
        by_y[points[i].at.y].push_back(i);
    }

    std::vector<CellBox> cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Intersection& p = points[i];
        const std::vector<std::size_t>& row = by_y[p.at.y];
        // Row indices rise with x, so the first index above i starts the points right of P,
        // nearest first. Example: row 2, 7, 12 with i = 7 gives 12.
        const auto right_begin = std::upper_bound(row.begin(), row.end(), i);
        bool found = false;
        // Points sorted by x then y: those right below P follow it while x stays the same.
        for (std::size_t bi = i + 1; !found && bi < points.size() && points[bi].at.x == p.at.x;
             ++bi) {
            const Intersection& below = points[bi];
            if (!joined_vertically(p, below)) {
                continue;
            }
            for (auto ri = right_begin; !found && ri != row.end(); ++ri) {
                const Intersection& right = points[*ri];
                if (!joined_horizontally(p, right)) {
                    continue;
                }
                // The fourth corner must itself be a crossing; otherwise this box yields no cell.
                const auto corner = index.find({right.at.x, below.at.y});
                if (corner == index.end()) {
                    continue;
                }
                const Intersection& c = points[corner->second];
                // A box whose right or bottom rule breaks off is passed over, and a farther R or B
                // may give a larger box.
                if (joined_vertically(c, right) && joined_horizontally(c, below)) {
                    cells.push_back({p.at.x, p.at.y, right.at.x, below.at.y});
                    found = true;
                }
            }
        }
    }
    return cells;
}

std::vector<std::vector<CellBox>> group_tables(std::span<const CellBox> cells) {
    Components components(cells.size());
    // Later cells with a known corner are united with its first owner; union is transitive, so
    // cells chained through shared corners form one group. Example: A-B-E-D and B-C-F-E share B
    // and E.
    std::map<Key, std::size_t> owner;  // a corner point and the first cell that has it
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const CellBox& c = cells[i];
        for (const Key& corner :
             {Key{c.x0, c.top}, Key{c.x1, c.top}, Key{c.x0, c.bottom}, Key{c.x1, c.bottom}}) {
            const auto [it, fresh] = owner.try_emplace(corner, i);
            if (!fresh) {
                components.unite(i, it->second);
            }
        }
    }

    std::map<std::size_t, std::vector<CellBox>> by_root;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        by_root[components.root(i)].push_back(cells[i]);
    }
    std::vector<std::vector<CellBox>> tables;
    for (auto& [root, table] : by_root) {
        if (table.size() > 1) {
            tables.push_back(std::move(table));
        }
    }
    // The smallest (top, x0) among the cells, which orders the tables.
    const auto topmost = [](const std::vector<CellBox>& table) {
        auto best = std::make_pair(table.front().top, table.front().x0);
        for (const CellBox& c : table) {
            best = std::min(best, std::make_pair(c.top, c.x0));
        }
        return best;
    };
    std::stable_sort(tables.begin(), tables.end(),
                     [&](const auto& a, const auto& b) { return topmost(a) < topmost(b); });
    return tables;
}

}  // namespace quorvane::extract
