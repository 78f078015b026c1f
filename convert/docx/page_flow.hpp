#pragma once
// Rebuilding a page's flow from its structure: paragraphs from lines, runs from styled words,
// headings, lists, tables and pictures, in reading order, with the page setup the page implies.
// Plain data in, plain data out; the converter writes the result (pdf_to_docx.cpp).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "extract/page_structure.hpp"
#include "flow.hpp"

namespace quorvane::docx {

// A picture of the page, still to be taken from the document: its box in page space and which
// of the page's images it is (extract::ImageBox::index).
struct PagePicture {
    extract::Box box;
    bool anchored = false;
    std::uint32_t image = 0;
    // A vector drawing (extract::PageStructure::drawings), to be cut from the page as drawn.
    bool drawing = false;
};

struct FlowTable {
    Table table;
    // The table carries on the last table of the page before (extract::link_continued_table):
    // its rows belong to that table, their repeated header already left out.
    bool continues_previous = false;
};

// A paragraph whose pictures are still boxes of the page; `pictures` index PageFlow::pictures.
struct FlowParagraph {
    Paragraph paragraph;
    std::vector<std::size_t> pictures;
};

// A change of the number of columns within the page: what follows is set in `columns`.
struct ColumnBreak {
    int columns = 1;
};

using FlowElement = std::variant<FlowParagraph, FlowTable, ColumnBreak>;

struct PageFlow {
    PageSetup page;
    std::vector<FlowElement> elements;
    std::vector<PagePicture> pictures;
    // The page cannot be rebuilt (scattered labels rather than running text).
    bool scattered = false;
};

// A line at the top or bottom of a page that may repeat on other pages: its text with digits
// as '#', where it stands, and the line itself.
struct RunningLine {
    std::string pattern;
    extract::LayoutLine line;
    bool top = true;
};

// The lines of a page that can be running headers or footers: those above all other text near
// the top edge, or below it near the bottom edge.
std::vector<RunningLine> running_line_candidates(const extract::PageStructure& page);

// Sets the top and bottom of each text line from its baseline and its size, three quarters of
// the size above the baseline and a quarter below (in blocks and in table cells). A word processor
// lays a line out by its own font's metrics, whatever descent the PDF's font dictionary gave the
// glyph boxes, so margins and the gaps between paragraphs are measured on these boxes, alike for
// every producer.
void set_line_heights_by_baseline(extract::PageStructure& page);

// True when `line` matches one of `others` (same pattern, same place within a few points).
bool repeats(const RunningLine& line, const std::vector<RunningLine>& others);

// The page rebuilt; `running` are the lines that go to the header and footer instead of the
// body (matched by position and text). `list_base` numbers the page's lists so that they stay
// distinct across the document; it is advanced by the lists the page starts.
// `body` is the section's text area (inside its margins): indents are measured from its left
// edge and the first element's space before from its top.
PageFlow rebuild_page(const extract::PageStructure& page, const std::vector<RunningLine>& running,
                      int& list_base, const extract::Box& body);

// What the page's text, tables and pictures cover, the running lines left out; nullopt for an
// empty page.
std::optional<extract::Box> text_extent(const extract::PageStructure& page,
                                        const std::vector<RunningLine>& running);

// A header or footer paragraph from a running line: the number that counts the pages as a PAGE
// field, where `page_number` stands in it as a word of its own.
Paragraph running_paragraph(const RunningLine& line, const extract::PageStructure& page,
                            int page_number);

// The font family a document should ask for, from a PDF's font name: the subset tag and style
// suffixes dropped, known metric-compatible substitutes mapped back to the family they stand for.
std::string font_family(const std::string& pdf_font);

}  // namespace quorvane::docx
