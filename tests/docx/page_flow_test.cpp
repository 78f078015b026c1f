// Rebuilding a page's flow from its structure, on structures made by hand.

#include "docx/page_flow.hpp"

#include <gtest/gtest.h>

namespace quorvane::docx {
namespace {

using extract::Box;
using extract::LayoutLine;
using extract::LayoutWord;
using extract::PageStructure;

// The left and right edges of the text area that paragraphs() hands to rebuild_page; line() ends
// stretched lines at right.
constexpr double left = 72;
constexpr double right = 540;

// Styles: 0 body 10 pt, 1 bold 10 pt, 2 bold 24 pt, 3 symbol-font bullet.
PageStructure page_with_styles() {
    PageStructure page;
    page.width = 612;
    page.height = 792;
    // LayoutWord::style indexes into this list; the first name carries a subset prefix, which
    // comes out as Times New Roman in the tests below.
    page.styles = {{"ABCDEF+LiberationSerif", 10, false, false, 0},
                   {"LiberationSerif-Bold", 10, true, false, 0},
                   {"LiberationSans-Bold", 24, true, false, 0},
                   {"Symbol", 10, false, false, 0}};
    // A single column covering the whole 612 by 792 page.
    page.columns.push_back({Box{0, 0, 612, 792}});
    return page;
}

// A line of words from `x`, each 5 pt a character and 3 pt apart; `to_right` stretches the
// gaps so that the line ends at the right edge, as a justified or full line does.
LayoutLine line(const std::string& text, double x, double top, std::uint32_t style = 0,
                bool to_right = false, double size = 10) {
    LayoutLine out;
    std::vector<std::string> words;
    // Splitting runs while start is at most the length. A trailing space or two spaces in a row
    // therefore give an empty word, and even an empty text gives one word, so front() below always
    // exists.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t space = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    double width = 0;
    for (const auto& w : words) {
        // Each character is size / 2 wide: 5 pt at 10 pt, so "item" is 20 pt.
        width += static_cast<double>(w.size()) * size / 2;
    }
    // Stretched gaps share what is left up to right over n - 1 gaps. For example, "a bb" at x 72
    // and 10 pt is 15 wide, so the gap is (540 - 72 - 15) / 1 = 453 and "bb" ends at 540. A
    // one-word line keeps the 3 pt gap.
    const double gap = to_right && words.size() > 1
                           ? (right - x - width) / static_cast<double>(words.size() - 1)
                           : size * 0.3;
    for (const auto& w : words) {
        const double w_width = static_cast<double>(w.size()) * size / 2;
        LayoutWord word;
        word.text = w;
        word.box = Box{x, top, x + w_width, top + size};
        // The baseline sits 0.8 of the size below the top: 108 for a 10 pt line at 100.
        word.baseline = top + size * 0.8;
        word.style = style;
        out.words.push_back(std::move(word));
        x += w_width + gap;
    }
    out.box = Box{out.words.front().box.x0, top, out.words.back().box.x1, top + size};
    out.baseline = top + size * 0.8;
    return out;
}

void add_block(PageStructure& page, std::vector<LayoutLine> lines) {
    extract::TextBlock block;
    block.lines = std::move(lines);
    // The box starts from the first line, so its top is that line's top; later lines only widen it
    // and push its bottom down.
    block.box = block.lines.front().box;
    for (const auto& l : block.lines) {
        block.box.x0 = std::min(block.box.x0, l.box.x0);
        block.box.x1 = std::max(block.box.x1, l.box.x1);
        block.box.bottom = std::max(block.box.bottom, l.box.bottom);
    }
    // The order entry records blocks.size() before the push, which is the index the new block
    // gets.
    page.order.push_back({extract::FlowItem::Kind::block, page.blocks.size()});
    page.blocks.push_back(std::move(block));
}

std::vector<Paragraph> paragraphs(const PageStructure& page) {
    // rebuild_page takes the list counter by reference; each call here starts it at 0 and passes
    // no running-line candidates.
    int lists = 0;
    const PageFlow flow = rebuild_page(page, {}, lists, Box{left, 72, right, 720});
    std::vector<Paragraph> out;
    for (const FlowElement& element : flow.elements) {
        // Only paragraphs are kept; tables and other flow elements are dropped.
        if (const auto* p = std::get_if<FlowParagraph>(&element)) {
            out.push_back(p->paragraph);
        }
    }
    return out;
}

std::string text_of(const Paragraph& paragraph) {
    std::string text;
    for (const Run& run : paragraph.runs) {
        // A page-number field shows as {PAGE}, so tests can compare it as text.
        text += run.kind == Run::Kind::page_number ? "{PAGE}" : run.text;
    }
    return text;
}

TEST(PageFlow, LinesReachingTheEdgeJoinAndAShortLineEndsTheParagraph) {
    PageStructure page = page_with_styles();
    // The first two lines are stretched to the right edge and so continue the paragraph, and the
    // third stops short and ends it. The lines are 12 pt apart, the line spacing expected.
    add_block(page, {line("The first line of a paragraph runs to the right edge of the text", left,
                          100, 0, true),
                     line("and the second one as well, its last word split by a hyph-", left, 112,
                          0, true),
                     line("enated break, then the paragraph ends here.", left, 124),
                     line("A new paragraph starts on the next line.", left, 136)});
    const auto found = paragraphs(page);
    ASSERT_EQ(found.size(), 2u);
    // The hyphen ending a stretched line is dropped and "hyph" joins "enated"; the other line ends
    // join with a space.
    EXPECT_EQ(text_of(found[0]),
              "The first line of a paragraph runs to the right edge of the text and the second "
              "one as well, its last word split by a hyphenated break, then the paragraph ends "
              "here.");
    EXPECT_EQ(found[0].alignment, Alignment::justified);
    EXPECT_NEAR(found[0].line_spacing, 12, 0.01);
    EXPECT_EQ(text_of(found[1]), "A new paragraph starts on the next line.");
    // Style 0's prefixed font name comes out as Times New Roman.
    EXPECT_EQ(found[1].runs.front().style.font, "Times New Roman");
    EXPECT_EQ(found[1].runs.front().style.size_points, 10);
}

TEST(PageFlow, ListMarkersStartListItemsAndLeaveTheText) {
    struct Case {
        std::string marker;
        ListKind kind;
        int start;
    };
    // Numbered markers set the start: "3)" starts at 3, "iv." at 4, "B." at 2.
    for (const Case& c :
         {Case{"\xef\x82\xb7", ListKind::bullet, 1},  // the Symbol font's bullet
          Case{"\xe2\x80\xa2", ListKind::bullet, 1}, Case{"1.", ListKind::decimal, 1},
          Case{"3)", ListKind::decimal, 3}, Case{"a)", ListKind::lower_letter, 1},
          Case{"iv.", ListKind::lower_roman, 4}, Case{"B.", ListKind::upper_letter, 2}}) {
        PageStructure page = page_with_styles();
        add_block(page, {line(c.marker + " first item", left, 100),
                         line(c.marker + " second item", left, 112)});
        const auto found = paragraphs(page);
        ASSERT_EQ(found.size(), 2u) << c.marker;
        // The marker and the space after it are gone from the item's text.
        EXPECT_EQ(text_of(found[0]), "first item") << c.marker;
        EXPECT_EQ(found[0].list.kind, c.kind) << c.marker;
        EXPECT_EQ(found[0].list.start, c.start) << c.marker;
        // Both items share one list id.
        EXPECT_EQ(found[0].list.list, found[1].list.list) << c.marker;
    }
}

TEST(PageFlow, LargeOrBoldShortLinesAreHeadings) {
    PageStructure page = page_with_styles();
    // Each heading candidate is its own one-line block: 24 pt bold gives level 1, 10 pt bold gives
    // level 3, and the two-line body block gives none.
    add_block(page, {line("Annual report", left, 80, 2, false, 24)});
    add_block(page, {line("Figures and notes", left, 120, 1)});
    add_block(page, {line("Body text that is long enough to run to the right edge of the", left,
                          140, 0, true),
                     line("column.", left, 152)});
    const auto found = paragraphs(page);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].heading_level, 1);
    EXPECT_TRUE(found[0].runs.front().style.bold);
    EXPECT_EQ(found[0].runs.front().style.size_points, 24);
    EXPECT_EQ(found[1].heading_level, 3);
    EXPECT_EQ(found[2].heading_level, 0);
}

TEST(PageFlow, TableCellsKeepTheirSpansAndLines) {
    PageStructure page = page_with_styles();
    extract::LayoutTable table;
    table.rules = extract::LayoutTable::Rules::full;
    table.row_count = 2;
    table.column_count = 3;
    // Edges 100 apart give three columns of 100; row edges 100, 120 and 150 give rows of 20 and
    // 30.
    table.column_edges = {72, 172, 272, 372};
    table.row_edges = {100, 120, 150};
    table.box = Box{72, 100, 372, 150};
    table.header_rows = 1;
    const auto cell = [&](std::size_t r, std::size_t c, std::size_t rows, std::size_t columns,
                          std::vector<LayoutLine> lines) {
        extract::LayoutCell out;
        out.row = r;
        out.column = c;
        out.row_span = rows;
        out.column_span = columns;
        // A cell's box runs from its own edges to the edges after its span. Region, spanning rows
        // 0 and 1, goes from 72,100 to 172,150.
        out.box = Box{table.column_edges[c], table.row_edges[r], table.column_edges[c + columns],
                      table.row_edges[r + rows]};
        out.lines = std::move(lines);
        return out;
    };
    // Region spans both rows and Sales spans two columns, so four cells fill the 2 by 3 grid.
    table.cells = {cell(0, 0, 2, 1, {line("Region", 74, 102)}),
                   cell(0, 1, 1, 2, {line("Sales", 174, 102)}),
                   cell(1, 1, 1, 1, {line("first", 174, 122), line("second", 174, 134)}),
                   cell(1, 2, 1, 1, {line("1,200", 274, 122)})};
    page.order.push_back({extract::FlowItem::Kind::table, 0});
    page.tables.push_back(table);
    int lists = 0;
    const PageFlow flow = rebuild_page(page, {}, lists, Box{left, 72, right, 720});
    ASSERT_EQ(flow.elements.size(), 1u);
    const Table& out = std::get<FlowTable>(flow.elements[0]).table;
    EXPECT_EQ(out.column_widths, (std::vector<double>{100, 100, 100}));
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_TRUE(out.rows[0].header);
    EXPECT_EQ(out.rows[1].height, 30);
    // Row 0 holds Region and Sales, with Sales' span standing for the third column.
    ASSERT_EQ(out.rows[0].cells.size(), 2u);
    EXPECT_EQ(out.rows[0].cells[0].vertical_merge, Cell::VerticalMerge::restart);
    EXPECT_EQ(out.rows[0].cells[1].grid_span, 2);
    // Row 1 gets a merged placeholder under Region plus its own two cells, three in all.
    ASSERT_EQ(out.rows[1].cells.size(), 3u);
    EXPECT_EQ(out.rows[1].cells[0].vertical_merge, Cell::VerticalMerge::merged);
    // Two lines in one cell stay two paragraphs rather than one joined line.
    ASSERT_EQ(out.rows[1].cells[1].paragraphs.size(), 2u);
    EXPECT_EQ(text_of(out.rows[1].cells[1].paragraphs[1]), "second");
}

// A list that the structure found as a table of markers and texts is measured as the same list
// in a block: the gap below it comes from the lines' baselines, whatever their glyph boxes say.
TEST(PageFlow, AListInMarkerCellsLeavesTheGapOfTheSameListInABlock) {
    // The line box and each word box are pushed 4 pt lower, while the baselines stay where they
    // were.
    const auto deep = [](LayoutLine l) {  // a font dictionary with a large descent
        l.box.bottom += 4;
        for (LayoutWord& w : l.words) {
            w.box.bottom += 4;
        }
        return l;
    };
    const LayoutLine after = line("A paragraph after the list.", left, 150);
    PageStructure in_block = page_with_styles();
    add_block(in_block,
              {deep(line("1. first item", left, 100)), deep(line("2. second item", left, 112))});
    add_block(in_block, {after});
    PageStructure in_cells = page_with_styles();
    extract::LayoutTable table;
    table.row_count = 2;
    table.column_count = 2;
    // No rules or edges are set; the box covers the two deepened lines, 100 to 126.
    table.box = Box{left, 100, 200, 126};
    const auto cell = [](std::size_t r, std::size_t c, LayoutLine l) {
        extract::LayoutCell out;
        out.row = r;
        out.column = c;
        out.box = l.box;
        out.text = l.text();
        out.lines = {std::move(l)};
        return out;
    };
    // Each row pairs a marker cell with a text cell 20 pt to its right, both with the deeper
    // boxes.
    table.cells = {cell(0, 0, deep(line("1.", left, 100))),
                   cell(0, 1, deep(line("first item", left + 20, 100))),
                   cell(1, 0, deep(line("2.", left, 112))),
                   cell(1, 1, deep(line("second item", left + 20, 112)))};
    in_cells.order.push_back({extract::FlowItem::Kind::table, 0});
    in_cells.tables.push_back(table);
    add_block(in_cells, {after});
    // The same baseline-based adjustment is applied to both pages before either is rebuilt.
    for (PageStructure* page : {&in_block, &in_cells}) {
        set_line_heights_by_baseline(*page);
    }
    const auto from_block = paragraphs(in_block);
    const auto from_cells = paragraphs(in_cells);
    ASSERT_EQ(from_block.size(), 3u);
    // Three paragraphs from the cell page means the two table rows came back as paragraphs, the
    // first of them a decimal list item.
    ASSERT_EQ(from_cells.size(), 3u);
    EXPECT_EQ(from_cells[0].list.kind, ListKind::decimal);
    EXPECT_NEAR(from_cells[2].space_before, from_block[2].space_before, 0.01);
}

TEST(PageFlow, RunningLinesLeaveTheBodyAndThePageNumberBecomesAField) {
    PageStructure page = page_with_styles();
    // Top 30 lies above the body box's top of 72 and 750 lies below its bottom of 720, while the
    // body line is inside.
    add_block(page, {line("Quarterly review", left, 30)});
    add_block(page, {line("Body text.", left, 100)});
    add_block(page, {line("Page 3 of 9", 280, 750)});
    const auto candidates = running_line_candidates(page);
    ASSERT_EQ(candidates.size(), 2u);
    // Each digit becomes #: "Page 3 of 9" gives "Page # of #".
    EXPECT_EQ(candidates[1].pattern, "Page # of #");
    EXPECT_TRUE(repeats(candidates[1], candidates));
    int lists = 0;
    const PageFlow flow = rebuild_page(page, candidates, lists, Box{left, 72, right, 720});
    ASSERT_EQ(flow.elements.size(), 1u);
    EXPECT_EQ(text_of(std::get<FlowParagraph>(flow.elements[0]).paragraph), "Body text.");
    // With page number 3, the 3 becomes a page field, and the 9, which is not the page number,
    // stays text.
    EXPECT_EQ(text_of(running_paragraph(candidates[1], page, 3)), "Page {PAGE} of 9");
}

TEST(PageFlow, FontNamesBecomeFamilies) {
    // Subset prefixes and style suffixes after - or , are dropped. The Liberation, Times and
    // Carlito names map to Times New Roman, Arial or Calibri, and a family such as Garamond is
    // kept.
    EXPECT_EQ(font_family("ABCDEF+LiberationSerif-BoldItalic"), "Times New Roman");
    EXPECT_EQ(font_family("LiberationSans"), "Arial");
    EXPECT_EQ(font_family("TimesNewRomanPSMT"), "Times New Roman");
    EXPECT_EQ(font_family("Arial,Bold"), "Arial");
    EXPECT_EQ(font_family("Carlito"), "Calibri");
    EXPECT_EQ(font_family("Garamond-Italic"), "Garamond");
}

}  // namespace
}  // namespace quorvane::docx
