/*
 * Turns painted paths into the horizontal and vertical edges the table finder crosses: edges_of
 * breaks each path into axis-aligned edges, snap_edges moves near-equal positions of one
 * orientation to their mean, and join_edges merges collinear pieces at each exact position.
 * table_edges runs them in that order, dropping pieces under a point before and edges under 3
 * points after.
 */
#include "table_edges.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "chain_cluster.hpp"

namespace quorvane::extract {
namespace {

using Orientation = Edge::Orientation;

// Edges shorter than this are dropped before snapping: dots and hairline ends, not rulings.
constexpr double min_piece_length = 1;
// Positions of one orientation that chain within this many points move to their mean.
constexpr double snap_tolerance = 3;
// Collinear pieces with gaps of at most this many points become one edge.
constexpr double join_tolerance = 3;
// What is left shorter than this after joining rules nothing.
constexpr double min_edge_length = 3;

// Ends are stored in increasing order, so length is never negative.
Edge horizontal(double y, double xa, double xb) {
    return {Orientation::horizontal, y, std::min(xa, xb), std::max(xa, xb)};
}

Edge vertical(double x, double ya, double yb) {
    return {Orientation::vertical, x, std::min(ya, yb), std::max(ya, yb)};
}

}  // namespace

std::vector<Edge> edges_of(const PathObject& path) {
    const std::vector<Point>& p = path.points;
    switch (path.kind) {
        case PathObject::Kind::line:
            // Only the first two points are looked at.
            if (p.size() < 2) {
                return {};
            }
            // A slanted line counts as a vertical edge at its leftmost x over its height.
            if (p[0].y == p[1].y) {
                return {horizontal(p[0].y, p[0].x, p[1].x)};
            }
            return {vertical(std::min(p[0].x, p[1].x), p[0].y, p[1].y)};
        case PathObject::Kind::rect: {
            if (p.empty()) {
                return {};
            }
            // A rect becomes the sides of its points' bounding box, whatever their count or order;
            // one point gives sides of length zero, which table_edges drops.
            double x0 = p[0].x, x1 = p[0].x, top = p[0].y, bottom = p[0].y;
            for (const Point& q : p) {
                x0 = std::min(x0, q.x);
                x1 = std::max(x1, q.x);
                top = std::min(top, q.y);
                bottom = std::max(bottom, q.y);
            }
            return {horizontal(top, x0, x1), horizontal(bottom, x0, x1), vertical(x0, top, bottom),
                    vertical(x1, top, bottom)};
        }
        case PathObject::Kind::curve: {
            std::vector<Edge> edges;
            for (std::size_t i = 1; i < p.size(); ++i) {
                // A diagonal step gives no edge; a step between equal points gives a vertical edge
                // of length zero.
                if (p[i - 1].x == p[i].x) {
                    edges.push_back(vertical(p[i].x, p[i - 1].y, p[i].y));
                } else if (p[i - 1].y == p[i].y) {
                    edges.push_back(horizontal(p[i].y, p[i - 1].x, p[i].x));
                }
            }
            return edges;
        }
    }
    return {};
}

std::vector<Edge> snap_edges(std::vector<Edge> edges, double tolerance) {
    for (const Orientation orientation : {Orientation::horizontal, Orientation::vertical}) {
        std::vector<std::size_t> members;
        std::vector<double> positions;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (edges[i].orientation == orientation) {
                members.push_back(i);
                positions.push_back(edges[i].position);
            }
        }
        const Clusters clusters = chain_cluster(positions, tolerance);
        std::vector<double> sums(clusters.count, 0);
        std::vector<std::size_t> counts(clusters.count, 0);
        for (std::size_t k = 0; k < members.size(); ++k) {
            sums[clusters.of[k]] += positions[k];
            ++counts[clusters.of[k]];
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t c = clusters.of[k];
            // Every member gets the same computed mean, so a cluster ends with exactly equal
            // positions, which join_edges groups by. Example: 100, 101 and 102.5 chain and all
            // become 101.1667.
            edges[members[k]].position = sums[c] / static_cast<double>(counts[c]);
        }
    }
    return edges;
}

std::vector<Edge> join_edges(std::vector<Edge> edges, double tolerance) {
    std::map<std::pair<Orientation, double>, std::vector<Edge>> groups;
    for (const Edge& e : edges) {
        groups[{e.orientation, e.position}].push_back(e);
    }
    std::vector<Edge> joined;
    for (auto& [key, group] : groups) {
        std::stable_sort(group.begin(), group.end(),
                         [](const Edge& a, const Edge& b) { return a.start < b.start; });
        Edge current = group.front();
        for (std::size_t i = 1; i < group.size(); ++i) {
            // Pieces come by start, so one starting within tolerance of the current end extends
            // it. Example: 0 to 50 and 52 to 80 with tolerance 3 give 0 to 80; 54 to 80 would stay
            // apart.
            if (group[i].start <= current.end + tolerance) {
                current.end = std::max(current.end, group[i].end);
            } else {
                joined.push_back(current);
                current = group[i];
            }
        }
        joined.push_back(current);
    }
    return joined;
}

std::vector<Edge> table_edges(std::span<const PathObject> paths) {
    std::vector<Edge> edges;
    for (const PathObject& path : paths) {
        for (const Edge& e : edges_of(path)) {
            if (e.length() >= min_piece_length) {
                edges.push_back(e);
            }
        }
    }
    // Snapping must come first, since joining groups only exactly equal positions; the minimum
    // length is checked after joining, so short pieces that join into a long edge are kept.
    edges = join_edges(snap_edges(std::move(edges), snap_tolerance), join_tolerance);
    std::erase_if(edges, [](const Edge& e) { return e.length() < min_edge_length; });
    return edges;
}

}  // namespace quorvane::extract
