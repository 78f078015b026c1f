#include "extract/table_finder.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "glyphs.hpp"
#include "path_objects.hpp"

namespace quorvane::extract {
namespace {

using testing::glyph;
using testing::hline;
using testing::rect;
using testing::run;
using testing::vline;

void add(std::vector<Glyph>& glyphs, const std::vector<Glyph>& more) {
    glyphs.insert(glyphs.end(), more.begin(), more.end());
}

// A(0,0) B(50,0) C(100,0) / D(0,20) E(50,20) F(100,20) / G(0,40) H(100,40): the middle rule
// stops at E, so the second row is one merged cell.
PageContent merged_cell_page() {
    PageContent page;
    page.paths = {hline(0, 100, 0), hline(0, 100, 20), hline(0, 100, 40),
                  vline(0, 0, 40),  vline(100, 0, 40), vline(50, 0, 20)};
    add(page.glyphs, run("left", 5, 5));
    add(page.glyphs, run("right", 55, 5));
    add(page.glyphs, run("both", 30, 25));
    return page;
}

TEST(FindTables, MergedCellLeavesAbsentPositionsInEqualRows) {
    const std::vector<Table> tables = find_tables(merged_cell_page());
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0], (Table{{Cell{"left"}, Cell{"right"}}, {Cell{"both"}, Cell{}}}));
}

TEST(FindTables, NoTableWithoutAtLeastTwoCells) {
    PageContent page;
    page.glyphs = run("text", 10, 10);
    EXPECT_TRUE(find_tables(page).empty());
    page.paths = {rect(0, 0, 100, 50), hline(0, 300, 200)};
    EXPECT_TRUE(find_tables(page).empty());
}

TEST(FindTables, TablesComeTopmostFirstWhateverTheDrawingOrder) {
    PageContent page;
    page.paths = testing::grid({0, 50, 100}, {300, 320});
    const std::vector<PathObject> upper = testing::grid({200, 250, 300}, {100, 120});
    page.paths.insert(page.paths.end(), upper.begin(), upper.end());
    add(page.glyphs, run("low", 10, 305));
    add(page.glyphs, run("up", 210, 105));
    const std::vector<Table> tables = find_tables(page);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], (Table{{Cell{"up"}, Cell{""}}}));
    EXPECT_EQ(tables[1], (Table{{Cell{"low"}, Cell{""}}}));
}

TEST(FindTables, CellTextFromGlyphCentresInHalfOpenBoxes) {
    PageContent page;
    page.paths = testing::grid({0, 50, 100}, {0, 40, 80});
    // Centre exactly on the rule x = 50 (and y = 40): the cell right of (and below) it.
    page.glyphs.push_back(glyph("R", 47.5, 35));
    // Lines drawn bottom first and words drawn right to left come out in reading order.
    add(page.glyphs, run("second", 2, 18));
    add(page.glyphs, run("line", 31, 3));
    add(page.glyphs, run("first", 2, 2));
    page.glyphs.push_back(glyph(" ", 2, 50));  // blank: the cell stays empty
    const std::vector<Table> tables = find_tables(page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0], (Table{{Cell{"first line\nsecond"}, Cell{""}}, {Cell{""}, Cell{"R"}}}));
}

TEST(FindTables, HighlightBoxOnAColumnRuleAddsNoRow) {
    // A filled box behind a heading, its left side on the column rule: it is a closed box of
    // its own but shares no corner with the table's cells, so it is a lone cell and dropped.
    PageContent page;
    page.paths = testing::grid({0, 50, 100, 150}, {0, 20});
    page.paths.push_back(rect(50, 6, 90, 14));
    page.paths.push_back(rect(100, 6, 140, 14));
    add(page.glyphs, run("Type", 2, 5));
    add(page.glyphs, run("Updated", 51, 5));
    add(page.glyphs, run("Buyer", 101, 5));
    const std::vector<Table> tables = find_tables(page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0], (Table{{Cell{"Type"}, Cell{"Updated"}, Cell{"Buyer"}}}));
}

TEST(FindTables, RectanglePerCellWithRoundingGivesOneGrid) {
    // Cells drawn one rectangle each, positions off by fractions of a point.
    PageContent page;
    page.paths = {rect(0, 0, 50, 20), rect(50.5, 0.5, 100, 20.5), rect(0.25, 20, 50, 40),
                  rect(50, 20.5, 100.5, 40)};
    add(page.glyphs, run("a", 5, 5));
    add(page.glyphs, run("b", 55, 5));
    add(page.glyphs, run("c", 5, 25));
    add(page.glyphs, run("d", 55, 25));
    const std::vector<Table> tables = find_tables(page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0], (Table{{Cell{"a"}, Cell{"b"}}, {Cell{"c"}, Cell{"d"}}}));
}

}  // namespace
}  // namespace quorvane::extract
