/*
 * Tests the steps from ruled paths to tables: intersections finds where vertical and horizontal
 * edges meet within a tolerance and records which edges met there, cells_of builds cell boxes from
 * those points, and group_tables gathers corner-sharing cells into tables. cells_from runs
 * table_edges, then intersections at tolerance 3, then cells_of, so the cell cases start from raw
 * paths.
 */
#include "extract/table_cells.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "path_objects.hpp"

namespace quorvane::extract {
namespace {

using testing::hline;
using testing::rect;
using testing::vline;

constexpr auto H = Edge::Orientation::horizontal;
constexpr auto V = Edge::Orientation::vertical;

// Keeps only the positions so the order of found points can be checked in one assertion.
std::vector<Point> points_of(const std::vector<Intersection>& intersections) {
    std::vector<Point> points;
    for (const Intersection& i : intersections) {
        points.push_back(i.at);
    }
    return points;
}

std::vector<CellBox> cells_from(const std::vector<PathObject>& paths) {
    return cells_of(intersections(table_edges(paths), 3));
}

TEST(Intersections, EdgesMayStopUpToTheToleranceShort) {
    const std::vector<Edge> edges = {
        {V, 10, 0, 50},     {H, 53, 0, 100},  // 3 below the vertical's end: meets
        {H, -3.01, 0, 100},                   // more than 3 above its start: does not
        {H, 20, 13, 40},                      // starts 3 right of the vertical: meets
        {H, 30, 13.01, 40},                   // starts further right: does not
        {V, 30, 18, 25},                      // crosses the edge at 20 in its middle
    };
    const std::vector<Intersection> found = intersections(edges, 3);
    // Points come sorted by x, then y: the rule at 20 starts 3 right of x = 10, the rule at 53
    // lies 3 below the vertical's end, and the short vertical at 30 spans 18 to 25 across y = 20.
    ASSERT_EQ(points_of(found), (std::vector<Point>{{10, 20}, {10, 53}, {30, 20}}));
    // The indices refer to the input vector: 0 is the vertical at x = 10, 3 the rule at y = 20,
    // and 5 the vertical at x = 30.
    EXPECT_EQ(found[0].vertical, std::vector<std::size_t>{0});
    EXPECT_EQ(found[0].horizontal, std::vector<std::size_t>{3});
    EXPECT_EQ(found[2].vertical, std::vector<std::size_t>{5});
    EXPECT_EQ(found[2].horizontal, std::vector<std::size_t>{3});
}

TEST(Intersections, APointRemembersEveryEdgeThatMadeIt) {
    // Two vertical pieces 4 apart (too far to join) both reach a rule between them.
    const std::vector<Edge> edges = {{V, 10, 0, 100}, {V, 10, 104, 200}, {H, 102, 0, 50}};
    // The first piece ends 2 above y = 102 and the second starts 2 below it, so both meet the rule
    // at one point that lists both pieces.
    const std::vector<Intersection> found = intersections(edges, 3);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].at, (Point{10, 102}));
    EXPECT_EQ(found[0].vertical, (std::vector<std::size_t>{0, 1}));
}

struct CellsCase {
    const char* name;
    std::vector<PathObject> paths;
    std::vector<CellBox> cells;
};

TEST(CellsOf, SmallestRuledBoxPerTopLeftPoint) {
    // Expected cells are ordered by x0, then top. In the box-on-a-rule case the small rectangles
    // are cells of their own, yet the cells starting at x = 50 and x = 100 still close at the next
    // column rule. In the last case every rule stops 2 short of the corner, inside the tolerance.
    const std::vector<CellsCase> cases = {
        {"full grid",
         testing::grid({0, 50, 100}, {0, 20, 40}),
         {{0, 0, 50, 20}, {0, 20, 50, 40}, {50, 0, 100, 20}, {50, 20, 100, 40}}},
        {"missing inner rule below E merges the lower row across both columns",
         {hline(0, 100, 0), hline(0, 100, 20), hline(0, 100, 40), vline(0, 0, 40),
          vline(100, 0, 40), vline(50, 0, 20)},
         {{0, 0, 50, 20}, {0, 20, 100, 40}, {50, 0, 100, 20}}},
        {"a stub that does not reach across is no row boundary",
         {hline(0, 50, 0), hline(0, 50, 40), hline(-10, 10, 20), vline(0, 0, 40), vline(50, 0, 40)},
         {{0, 0, 50, 40}}},
        {"a side broken by a gap gives no cell",
         {hline(0, 50, 0), hline(0, 50, 40), vline(0, 0, 40), vline(50, 0, 10), vline(50, 30, 40)},
         {}},
        {"a box on a column rule: its bottom rule does not join the next box's, so no cell "
         "spans from it to the next column",
         {hline(0, 150, 0), hline(0, 150, 20), vline(0, 0, 20), vline(50, 0, 20), vline(100, 0, 20),
          vline(150, 0, 20), rect(50, 8, 70, 12), rect(100, 8, 120, 12)},
         {{0, 0, 50, 20}, {50, 0, 100, 20}, {50, 8, 70, 12}, {100, 0, 150, 20}, {100, 8, 120, 12}}},
        {"rules that only touch within the tolerance still close a cell",
         {hline(2, 48, 0), hline(2, 48, 20), vline(0, 2, 18), vline(50, 2, 18)},
         {{0, 0, 50, 20}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cells_from(c.paths), c.cells) << c.name;
    }
}

// a shares two corners and c shares two, but b meets at (350, 30) only. c precedes b although b's
// cells come first in the input and both start at top 10. a, at top 100, comes last.
TEST(GroupTables, CornerSharingCellsFormTablesOrderedByTopmostCell) {
    const std::vector<CellBox> a = {{0, 100, 50, 120}, {50, 100, 100, 120}};
    const std::vector<CellBox> b = {{300, 10, 350, 30}, {350, 30, 400, 50}};  // one corner
    const std::vector<CellBox> c = {{200, 10, 250, 30}, {200, 30, 250, 50}};
    const CellBox lone = {500, 0, 550, 20};
    const std::vector<CellBox> cells = {a[0], b[0], a[1], lone, b[1], c[0], c[1]};
    EXPECT_EQ(group_tables(cells), (std::vector<std::vector<CellBox>>{c, b, a}));
    // A single cell forms no table.
    EXPECT_TRUE(group_tables(std::vector{lone}).empty());
}

}  // namespace
}  // namespace quorvane::extract
