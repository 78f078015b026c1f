#pragma once
// The rulings of a page as zero-thickness horizontal and vertical edges, cleaned up for the table
// finder: short bits dropped, near-equal positions snapped together, collinear pieces joined.

#include <span>
#include <vector>

#include "page_content.hpp"

namespace quorvane::extract {

struct Edge {
    enum class Orientation { horizontal, vertical };
    Orientation orientation = Orientation::horizontal;
    double position = 0;  // the y of a horizontal edge, the x of a vertical one
    double start = 0;     // x0 of a horizontal edge, top of a vertical one
    double end = 0;       // x1 of a horizontal edge, bottom of a vertical one

    double length() const { return end - start; }
    bool operator==(const Edge&) const = default;
};

// The edges one painted subpath contributes: a line one, a rect its four sides, a curve one per
// axis-aligned step between consecutive points.
std::vector<Edge> edges_of(const PathObject& path);

// Moves edges of one orientation whose positions chain-cluster within `tolerance` to the mean
// position of their cluster.
std::vector<Edge> snap_edges(std::vector<Edge> edges, double tolerance);

// Merges edges of one orientation and position that overlap or lie at most `tolerance` apart.
std::vector<Edge> join_edges(std::vector<Edge> edges, double tolerance);

// All of the above for a page: the edges the table finder works on.
std::vector<Edge> table_edges(std::span<const PathObject> paths);

}  // namespace quorvane::extract
