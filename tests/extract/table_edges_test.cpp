#include "extract/table_edges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "path_objects.hpp"

namespace quorvane::extract {
namespace {

using testing::curve;
using testing::hline;
using testing::line;
using testing::rect;
using testing::vline;

constexpr auto H = Edge::Orientation::horizontal;
constexpr auto V = Edge::Orientation::vertical;

std::vector<Edge> sorted(std::vector<Edge> edges) {
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return std::tie(a.orientation, a.position, a.start) <
               std::tie(b.orientation, b.position, b.start);
    });
    return edges;
}

struct EdgeCase {
    const char* name;
    PathObject path;
    std::vector<Edge> edges;
};

TEST(EdgesOf, EachKindOfPath) {
    const std::vector<EdgeCase> cases = {
        {"horizontal line, drawn right to left", hline(50, 10, 7), {{H, 7, 10, 50}}},
        {"vertical line, drawn upwards", vline(5, 90, 20), {{V, 5, 20, 90}}},
        {"slanted line: vertical at its leftmost x over its height",
         line(30, 10, 20, 40),
         {{V, 20, 10, 40}}},
        {"a hair off horizontal is slanted", line(0, 10, 50, 10.001), {{V, 0, 10, 10.001}}},
        {"rect: its four sides",
         rect(10, 20, 60, 30),
         {{H, 20, 10, 60}, {H, 30, 10, 60}, {V, 10, 20, 30}, {V, 60, 20, 30}}},
        {"curve: axis-aligned steps only",
         curve({{0, 0}, {0, 10}, {5, 15}, {20, 15}, {20, 15}}),
         {{V, 0, 0, 10}, {H, 15, 5, 20}, {V, 20, 15, 15}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted(edges_of(c.path)), sorted(c.edges)) << c.name;
    }
}

TEST(SnapEdges, ChainedPositionsMoveToTheirMeanPerOrientation) {
    const std::vector<Edge> edges = {
        {V, 10, 0, 50}, {V, 12, 0, 50}, {V, 14.5, 0, 50}, {V, 17, 0, 50},  // one chain
        {V, 40, 0, 50},                                                    // alone
        {H, 11, 0, 50},  // near the chain, but horizontal
    };
    const std::vector<Edge> snapped = snap_edges(edges, 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(snapped[i].position, 13.375) << i;
    }
    EXPECT_EQ(snapped[4].position, 40);
    EXPECT_EQ(snapped[5].position, 11);
}

TEST(JoinEdges, MergesPiecesWithinTheTolerance) {
    const std::vector<Edge> edges = {
        {H, 5, 13, 20},   {H, 5, 0, 10},   // gap of 3: joined
        {H, 5, 30, 40},   {H, 5, 32, 35},  // contained: joined, end kept
        {H, 5, 43.5, 50},                  // gap of 3.5: separate
        {H, 6, 0, 10},                     // another position
        {V, 5, 10, 20},                    // another orientation
    };
    EXPECT_EQ(
        sorted(join_edges(edges, 3)),
        sorted({{H, 5, 0, 20}, {H, 5, 30, 40}, {H, 5, 43.5, 50}, {H, 6, 0, 10}, {V, 5, 10, 20}}));
}

TEST(TableEdges, DropsTinyPiecesBeforeJoiningAndShortEdgesAfter) {
    // The 0.9 piece would bridge into a 5-long edge if joined; dropped first, the 2-long piece
    // alone is too short to keep.
    EXPECT_TRUE(table_edges(std::vector{hline(0, 0.9, 10), hline(3, 5, 10)}).empty());
    // Two 2-long pieces 1 apart join into a 5-long edge, which stays.
    EXPECT_EQ(table_edges(std::vector{vline(7, 0, 2), vline(7, 3, 5)}),
              (std::vector<Edge>{{V, 7, 0, 5}}));
    // A rectangle per cell, each off by a fraction: the shared sides become single edges.
    const std::vector<PathObject> cells = {rect(0, 0, 50, 20), rect(50.5, 0.5, 100, 20.5)};
    EXPECT_EQ(sorted(table_edges(cells)), sorted({{H, 0.25, 0, 100},
                                                  {H, 20.25, 0, 100},
                                                  {V, 0, 0, 20},
                                                  {V, 50.25, 0, 20.5},
                                                  {V, 100, 0.5, 20.5}}));
}

}  // namespace
}  // namespace quorvane::extract
