/*
 * Turns the flow model's paragraphs, tables and section setups into WordprocessingML on an
 * XmlWriter, converting every length from points and clamping it to what the format accepts.
 * write_paragraph writes the properties, then the pictures, then the runs. write_table first
 * builds a column grid from the declared widths and the cell spans, then writes the rows, calling
 * write_paragraph for each cell's contents. Pictures and list numbers come through the FlowContext
 * callbacks: store_picture is called as each drawing is written, and list_number as each list
 * item's properties are written. Child elements go out in the order the schema requires.
 */
#include "flow_xml.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "wordprocessing_ns.hpp"

namespace quorvane::docx {

// Twentieths of a point, rounded to the nearest: 11.5 pt gives 230. NaN or an infinity gives 0, so
// a broken measure becomes zero instead of going into llround.
std::int64_t twips(double points) {
    return std::isfinite(points) ? std::llround(points * 20) : 0;
}

// English Metric Units, 12700 to the point: 72 pt, one inch, gives 914400. Non-finite input gives
// 0, as in twips.
std::int64_t emu(double points) {
    return std::isfinite(points) ? std::llround(points * 12700) : 0;
}

namespace {

// The format limits lengths to a 32-bit signed count of twips; a measure from a damaged page
// must not make an invalid document.
std::int64_t clamped_twips(double points, std::int64_t low, std::int64_t high) {
    return std::clamp(twips(points), low, high);
}

// Six uppercase hex digits of the low 24 bits, the form w:color and w:fill take: 0xFF8000 gives
// "FF8000". The higher bits are masked off, so the buffer of 8 always holds the digits and the
// terminator.
std::string hex_colour(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// Word's w:jc values. Justified is "both"; left, and any value outside the listed ones, falls
// through to "left".
const char* alignment_value(Alignment alignment) {
    switch (alignment) {
        case Alignment::centre:
            return "center";
        case Alignment::right:
            return "right";
        case Alignment::justified:
            return "both";
        case Alignment::left:
            break;
    }
    return "left";
}

// Children go out in the schema's order: fonts, bold, italic, colour, size, underline, position.
// Each property at its default is left out, so the style's value applies: colour 0 writes no
// w:color, and an empty font keeps the template's font.
void write_run_properties(XmlWriter& xml, const RunStyle& style) {
    xml.start("w:rPr");
    if (!style.font.empty()) {
        xml.empty("w:rFonts", {{"w:ascii", style.font},
                               {"w:hAnsi", style.font},
                               {"w:eastAsia", style.font},
                               {"w:cs", style.font}});
    }
    if (style.bold) {
        xml.empty("w:b");
    }
    if (style.italic) {
        xml.empty("w:i");
    }
    if (style.colour != 0) {
        xml.empty("w:color", {{"w:val", hex_colour(style.colour)}});
    }
    if (style.size_points > 0) {
        // Half points, within what the format allows (1 to 1638 pt).
        const auto half_points =
            std::to_string(std::clamp<std::int64_t>(std::llround(style.size_points * 2), 2, 3276));
        // The same half-point value goes to complex-script text: 10.5 pt gives 21, and 0.4 pt
        // rounds to 1 and is raised to 2.
        xml.empty("w:sz", {{"w:val", half_points}});
        xml.empty("w:szCs", {{"w:val", half_points}});
    }
    if (style.underline) {
        xml.empty("w:u", {{"w:val", "single"}});
    }
    if (style.position != RunStyle::Position::baseline) {
        xml.empty("w:vertAlign",
                  {{"w:val", style.position == RunStyle::Position::superscript ? "superscript"
                                                                               : "subscript"}});
    }
    xml.end();
}

// A run's text: tabs and line feeds as the elements Word writes for them.
void write_run_text(XmlWriter& xml, std::string_view text) {
    // Each pass writes the text up to the next tab or line feed as a w:t, then the separator as
    // w:tab or w:br, and drops both. For example, "a\tb\n" gives w:t a, w:tab, w:t b, w:br. An
    // empty stretch, as between two tabs, writes no w:t.
    while (!text.empty()) {
        const std::size_t stop = text.find_first_of("\t\n");
        const std::string_view piece = text.substr(0, stop);
        if (!piece.empty()) {
            // Without xml:space="preserve", a reader may trim the piece's leading and trailing
            // spaces.
            xml.start("w:t").attribute("xml:space", "preserve").text(piece).end();
        }
        if (stop == std::string_view::npos) {
            break;
        }
        xml.empty(text[stop] == '\t' ? "w:tab" : "w:br");
        text.remove_prefix(stop + 1);
    }
}

void write_run(XmlWriter& xml, const Run& run) {
    // Both field kinds become a w:fldSimple around a run with the placeholder text "1", which the
    // word processor replaces when it updates fields. Any kind other than page_number gets
    // NUMPAGES.
    if (run.kind != Run::Kind::text) {
        xml.start("w:fldSimple")
            .attribute("w:instr", run.kind == Run::Kind::page_number ? " PAGE " : " NUMPAGES ");
        xml.start("w:r");
        write_run_properties(xml, run.style);
        xml.start("w:t").text("1").end();
        xml.end().end();
        return;
    }
    xml.start("w:r");
    write_run_properties(xml, run.style);
    write_run_text(xml, run.text);
    xml.end();
}

// docPr and cNvPr both take the stored drawing_id as id and "Picture N" as name. The a:blip points
// at the stored relationship. The shape's a:ext repeats the caller's extent, so it agrees with
// wp:extent. noChangeAspect locks the proportions when the picture is resized.
void write_graphic(XmlWriter& xml, const StoredPicture& stored, const std::string& cx,
                   const std::string& cy) {
    const std::string id = std::to_string(stored.drawing_id);
    const std::string name = "Picture " + id;
    xml.empty("wp:docPr", {{"id", id}, {"name", name}});
    xml.start("wp:cNvGraphicFramePr");
    xml.empty("a:graphicFrameLocks", {{"noChangeAspect", "1"}});
    xml.end();
    xml.start("a:graphic").start("a:graphicData").attribute("uri", pic_ns);
    xml.start("pic:pic");
    xml.start("pic:nvPicPr");
    xml.empty("pic:cNvPr", {{"id", id}, {"name", name}});
    xml.empty("pic:cNvPicPr");
    xml.end();
    xml.start("pic:blipFill");
    xml.empty("a:blip", {{"r:embed", stored.relationship_id}});
    xml.start("a:stretch").empty("a:fillRect").end();
    xml.end();
    xml.start("pic:spPr");
    xml.start("a:xfrm");
    xml.empty("a:off", {{"x", "0"}, {"y", "0"}});
    xml.empty("a:ext", {{"cx", cx}, {"cy", cy}});
    xml.end();
    xml.start("a:prstGeom").attribute("prst", "rect").empty("a:avLst").end();
    xml.end();              // spPr
    xml.end().end().end();  // pic, graphicData, graphic
}

// DrawingML extents are positive 32-bit counts of EMU (up to about 169,000 points).
std::string extent(double points) {
    // The floor of 1 EMU means a zero, negative or non-finite size still writes a positive extent.
    return std::to_string(std::clamp<std::int64_t>(emu(points), 1, 2'147'483'647));
}

// Offsets may be negative, for a picture starting left of or above the page edge, so only the
// 32-bit range applies.
std::string offset(double points) {
    return std::to_string(std::clamp<std::int64_t>(emu(points), -2'147'483'647, 2'147'483'647));
}

void write_picture(XmlWriter& xml, const Picture& picture, const FlowContext& context) {
    // The picture is stored before any of its XML is written, so the relationship id and the
    // drawing id are known for docPr and the blip.
    const StoredPicture stored = context.store_picture(picture.data);
    const std::string cx = extent(picture.width);
    const std::string cy = extent(picture.height);
    xml.start("w:r").start("w:drawing");
    if (picture.anchored) {
        // When anchored, text keeps 114300 EMU (9 pt) off the picture's left and right sides and
        // no gap above or below. relativeHeight takes the drawing id, so where pictures overlap, a
        // later one lies over an earlier one.
        xml.start("wp:anchor")
            .attribute("distT", "0")
            .attribute("distB", "0")
            .attribute("distL", "114300")
            .attribute("distR", "114300")
            .attribute("simplePos", "0")
            .attribute("relativeHeight", static_cast<std::int64_t>(stored.drawing_id))
            .attribute("behindDoc", "0")
            .attribute("locked", "0")
            .attribute("layoutInCell", "1")
            .attribute("allowOverlap", "1");
        xml.empty("wp:simplePos", {{"x", "0"}, {"y", "0"}});
        // relativeFrom="page" matches Picture's x and y, which are measured from the page's
        // top-left corner.
        xml.start("wp:positionH").attribute("relativeFrom", "page");
        xml.element("wp:posOffset", offset(picture.x));
        xml.end();
        xml.start("wp:positionV").attribute("relativeFrom", "page");
        xml.element("wp:posOffset", offset(picture.y));
        xml.end();
        xml.empty("wp:extent", {{"cx", cx}, {"cy", cy}});
        xml.empty("wp:effectExtent", {{"l", "0"}, {"t", "0"}, {"r", "0"}, {"b", "0"}});
        xml.empty("wp:wrapSquare", {{"wrapText", "bothSides"}});
    } else {
        // Inline, the picture sits in the line like a character, with no gap around it.
        xml.start("wp:inline")
            .attribute("distT", "0")
            .attribute("distB", "0")
            .attribute("distL", "0")
            .attribute("distR", "0");
        xml.empty("wp:extent", {{"cx", cx}, {"cy", cy}});
        xml.empty("wp:effectExtent", {{"l", "0"}, {"t", "0"}, {"r", "0"}, {"b", "0"}});
    }
    write_graphic(xml, stored, cx, cy);
    xml.end().end().end();  // inline or anchor, drawing, r
}

void write_paragraph_properties(XmlWriter& xml, const Paragraph& paragraph,
                                const FlowContext& context) {
    constexpr std::int64_t most = 31'680;  // 22 inches, the largest page Word sets
    // Children go out in the schema's order: style, page break, numbering, spacing, indents,
    // alignment.
    xml.start("w:pPr");
    // A level outside 1 to 6 is clamped: 9 becomes Heading6, and a negative level is body text. A
    // heading that is also a list item keeps the heading style but still gets w:numPr below.
    const int heading = std::clamp(paragraph.heading_level, 0, 6);
    if (heading > 0) {
        xml.empty("w:pStyle", {{"w:val", "Heading" + std::to_string(heading)}});
    } else if (paragraph.list.kind != ListKind::none) {
        xml.empty("w:pStyle", {{"w:val", "ListParagraph"}});
    }
    if (paragraph.page_break_before) {
        xml.empty("w:pageBreakBefore");
    }
    if (paragraph.list.kind != ListKind::none) {
        xml.start("w:numPr");
        // A level outside 0 to 8, the nine levels each definition holds, is clamped into that
        // range.
        xml.empty("w:ilvl", {{"w:val", std::to_string(std::clamp(paragraph.list.level, 0, 8))}});
        xml.empty("w:numId", {{"w:val", std::to_string(context.list_number(paragraph.list))}});
        xml.end();
    }
    // Spacing is always written, even when both values are zero, so direct values override any the
    // style sets. Before and after are held between 0 and 22 inches.
    xml.start("w:spacing")
        .attribute("w:before", clamped_twips(paragraph.space_before, 0, most))
        .attribute("w:after", clamped_twips(paragraph.space_after, 0, most));
    if (paragraph.line_spacing > 0) {
        xml.attribute("w:line", clamped_twips(paragraph.line_spacing, 20, most))
            .attribute("w:lineRule", "exact");
    } else {
        xml.attribute("w:line", "240").attribute("w:lineRule", "auto");
    }
    xml.end();
    // Indents are written when any of them is nonzero or when the paragraph is a list item. A
    // negative first-line indent becomes a hanging indent of the same size (-18 pt gives w:hanging
    // 360); zero or a positive value goes to w:firstLine.
    if (paragraph.left_indent != 0 || paragraph.right_indent != 0 ||
        paragraph.first_line_indent != 0 || paragraph.list.kind != ListKind::none) {
        xml.start("w:ind")
            .attribute("w:left", clamped_twips(paragraph.left_indent, -most, most))
            .attribute("w:right", clamped_twips(paragraph.right_indent, -most, most));
        if (paragraph.first_line_indent < 0) {
            xml.attribute("w:hanging", clamped_twips(-paragraph.first_line_indent, 0, most));
        } else {
            xml.attribute("w:firstLine", clamped_twips(paragraph.first_line_indent, 0, most));
        }
        xml.end();
    }
    // Alignment is always written, left included.
    xml.empty("w:jc", {{"w:val", alignment_value(paragraph.alignment)}});
    xml.end();
}

// A single rule. w:sz counts eighths of a point, so 4 gives a half-point line, in the automatic
// colour.
void write_border(XmlWriter& xml, std::string_view side) {
    xml.empty(side, {{"w:val", "single"}, {"w:sz", "4"}, {"w:space", "0"}, {"w:color", "auto"}});
}

}  // namespace

// Properties come first, as the schema requires. Each picture goes in its own w:r, ahead of the
// text runs.
void write_paragraph(XmlWriter& xml, const Paragraph& paragraph, const FlowContext& context) {
    xml.start("w:p");
    write_paragraph_properties(xml, paragraph, context);
    for (const Picture& picture : paragraph.pictures) {
        write_picture(xml, picture, context);
    }
    for (const Run& run : paragraph.runs) {
        write_run(xml, run);
    }
    xml.end();
}

void write_table(XmlWriter& xml, const Table& table, const FlowContext& context) {
    // A table needs a grid; a row with more cells than columns widens the grid.
    std::vector<double> widths = table.column_widths;
    // The grid has as many columns as the larger of the declared widths and each row's sum of
    // spans, counting a span below 1 as 1, with at least one column. Widths {100, 200} with a row
    // of spans 1 and 2 give a grid of 3.
    std::size_t grid = widths.size();
    for (const Row& row : table.rows) {
        std::size_t spanned = 0;
        for (const Cell& cell : row.cells) {
            spanned += static_cast<std::size_t>(std::max(cell.grid_span, 1));
        }
        grid = std::max(grid, spanned);
    }
    grid = std::max<std::size_t>(grid, 1);
    // Missing widths repeat the last width given, or are 72 pt when none is given: {100, 200} in a
    // grid of 3 becomes {100, 200, 200}.
    widths.resize(grid, widths.empty() ? 72 : widths.back());
    constexpr std::int64_t widest = 31'680;
    // The table's width is the sum of the columns, each clamped as it is written to the grid, so
    // w:tblW agrees with the grid: 100 + 200 + 200 pt gives 10000 twips.
    std::int64_t total = 0;
    for (const double width : widths) {
        total += clamped_twips(width, 0, widest);
    }

    xml.start("w:tbl");
    // Table properties go out in schema order. Fixed layout makes the word processor keep these
    // column widths instead of fitting them to the content.
    xml.start("w:tblPr");
    xml.empty("w:tblW", {{"w:w", std::to_string(total)}, {"w:type", "dxa"}});
    xml.empty("w:tblInd",
              {{"w:w", std::to_string(clamped_twips(table.left_indent, -widest, widest))},
               {"w:type", "dxa"}});
    if (table.ruled) {
        xml.start("w:tblBorders");
        for (const char* side :
             {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
            write_border(xml, side);
        }
        xml.end();
    }
    xml.empty("w:tblLayout", {{"w:type", "fixed"}});
    xml.end();
    xml.start("w:tblGrid");
    for (const double width : widths) {
        xml.empty("w:gridCol", {{"w:w", std::to_string(clamped_twips(width, 0, widest))}});
    }
    xml.end();
    for (const Row& row : table.rows) {
        xml.start("w:tr");
        // trPr is written only when it is needed. The height is a minimum (atLeast), so longer
        // text still makes the row taller.
        if (row.header || row.height > 0) {
            xml.start("w:trPr");
            if (row.height > 0) {
                xml.empty("w:trHeight",
                          {{"w:val", std::to_string(clamped_twips(row.height, 0, widest))},
                           {"w:hRule", "atLeast"}});
            }
            if (row.header) {
                xml.empty("w:tblHeader");
            }
            xml.end();
        }
        // column counts the grid columns this row has used so far, and write_cell advances it. A
        // cell's width is the sum of the columns it spans: a cell over the last two columns of
        // {100, 200, 200} is 8000 twips.
        std::size_t column = 0;
        const auto write_cell = [&](const Cell& cell, std::size_t span) {
            std::int64_t width = 0;
            for (std::size_t c = column; c < column + span && c < widths.size(); ++c) {
                width += clamped_twips(widths[c], 0, widest);
            }
            column += span;
            xml.start("w:tc");
            xml.start("w:tcPr");
            xml.empty("w:tcW", {{"w:w", std::to_string(width)}, {"w:type", "dxa"}});
            if (span > 1) {
                xml.empty("w:gridSpan", {{"w:val", std::to_string(span)}});
            }
            // restart opens a vertical merge, and a bare w:vMerge continues the merge from the
            // cell above.
            if (cell.vertical_merge == Cell::VerticalMerge::restart) {
                xml.empty("w:vMerge", {{"w:val", "restart"}});
            } else if (cell.vertical_merge == Cell::VerticalMerge::merged) {
                xml.empty("w:vMerge");
            }
            if (cell.shading) {
                xml.empty("w:shd", {{"w:val", "clear"},
                                    {"w:color", "auto"},
                                    {"w:fill", hex_colour(*cell.shading)}});
            }
            xml.end();
            // A cell holds at least one paragraph; a merged-over cell holds an empty one.
            if (cell.paragraphs.empty() || cell.vertical_merge == Cell::VerticalMerge::merged) {
                xml.start("w:p").end();
            } else {
                for (const Paragraph& paragraph : cell.paragraphs) {
                    write_paragraph(xml, paragraph, context);
                }
            }
            xml.end();
        };
        for (const Cell& cell : row.cells) {
            // A span is cut to the columns left in the row: at column 2 of a grid of 3, a span of
            // 2 becomes 1, and once the row is full the next cell gets 0.
            const std::size_t span =
                std::min<std::size_t>(static_cast<std::size_t>(std::max(cell.grid_span, 1)),
                                      grid - std::min(column, grid));
            if (span == 0) {
                break;  // the grid is full; what is left of the row has no column
            }
            write_cell(cell, span);
        }
        // A row with no cells gets one empty cell across the whole grid. A row whose cells fill
        // fewer columns than the grid is written as it is.
        if (column == 0) {
            write_cell(Cell{}, grid);  // a row needs a cell
        }
        xml.end();
    }
    xml.end();
}

// Children go out in schema order: header and footer references, section type, page size, margins,
// columns.
void write_section_properties(XmlWriter& xml, const PageSetup& page, const SectionParts& parts) {
    // Word's page sizes: 0.1 to 22 inches.
    constexpr std::int64_t smallest = 144;
    constexpr std::int64_t largest = 31'680;
    const std::int64_t width = clamped_twips(page.width, smallest, largest);
    const std::int64_t height = clamped_twips(page.height, smallest, largest);
    xml.start("w:sectPr");
    if (!parts.header_id.empty()) {
        xml.empty("w:headerReference", {{"w:type", "default"}, {"r:id", parts.header_id}});
    }
    if (!parts.footer_id.empty()) {
        xml.empty("w:footerReference", {{"w:type", "default"}, {"r:id", parts.footer_id}});
    }
    if (page.continuous) {
        xml.empty("w:type", {{"w:val", "continuous"}});
    }
    xml.start("w:pgSz").attribute("w:w", width).attribute("w:h", height);
    // w:orient is set only when the clamped width exceeds the height; the size itself already
    // gives the page's shape.
    if (width > height) {
        xml.attribute("w:orient", "landscape");
    }
    xml.end();
    // Each margin, and each header and footer distance, is held to a third of the page measure it
    // runs along. On a page 792 pt high (15840 twips), the top margin is at most 5280 twips, or
    // 264 pt.
    const auto margin = [&](double points, std::int64_t extent_twips) {
        return std::to_string(clamped_twips(points, 0, extent_twips / 3));
    };
    xml.empty("w:pgMar", {{"w:top", margin(page.margin_top, height)},
                          {"w:right", margin(page.margin_right, width)},
                          {"w:bottom", margin(page.margin_bottom, height)},
                          {"w:left", margin(page.margin_left, width)},
                          {"w:header", margin(page.header_distance, height)},
                          {"w:footer", margin(page.footer_distance, height)},
                          {"w:gutter", "0"}});
    // Column spacing is at most half the page width. w:num is written only for two or more columns
    // and is capped at 45.
    xml.start("w:cols").attribute("w:space", clamped_twips(page.column_space, 0, width / 2));
    if (page.columns > 1) {
        xml.attribute("w:num", std::clamp<std::int64_t>(page.columns, 1, 45));
    }
    xml.end();
    xml.end();
}

}  // namespace quorvane::docx
