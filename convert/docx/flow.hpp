#pragma once
// A flowing document as the layout mode rebuilds it from a PDF's pages, before it becomes
// WordprocessingML: sections with their page setup, paragraphs made of formatted runs, lists,
// tables and pictures. Lengths are in PDF points (1/72 inch) unless a name says otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::docx {

struct RunStyle {
    std::string font;        // empty: the document's default font
    double size_points = 0;  // 0: the default size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::uint32_t colour = 0;  // 0xRRGGBB
    enum class Position { baseline, superscript, subscript } position = Position::baseline;
    bool operator==(const RunStyle&) const = default;
};

struct Run {
    // A field is a number the word processor fills in as it lays out the pages.
    enum class Kind { text, page_number, page_count } kind = Kind::text;
    std::string text;  // for Kind::text; a tab becomes a tab, a line feed a line break
    RunStyle style;
};

enum class Alignment { left, centre, right, justified };

enum class ListKind { none, bullet, decimal, lower_letter, upper_letter, lower_roman, upper_roman };

struct ListItem {
    ListKind kind = ListKind::none;
    int level = 0;  // 0 to 8
    // Paragraphs of one list share the number; each list counts from `start` again.
    int list = 0;
    int start = 1;
};

// A picture's file as it goes into the package: PNG or JPEG bytes, kept as they are.
struct PictureData {
    enum class Format { png, jpeg } format = Format::png;
    std::string bytes;
};

struct Picture {
    PictureData data;
    double width = 0;
    double height = 0;
    // Anchored: at `x`, `y` from the page's top-left corner, the text wrapping around it;
    // otherwise inline in its own paragraph.
    bool anchored = false;
    double x = 0;
    double y = 0;
};

struct Paragraph {
    std::vector<Picture> pictures;  // ahead of the runs
    std::vector<Run> runs;
    int heading_level = 0;  // 1 to 6 for a heading, 0 for body text
    Alignment alignment = Alignment::left;
    double left_indent = 0;
    double right_indent = 0;
    double first_line_indent = 0;  // negative: a hanging indent
    double space_before = 0;
    double space_after = 0;
    double line_spacing = 0;  // distance of baselines, exactly; 0: single
    ListItem list;
    bool page_break_before = false;
};

struct Cell {
    std::vector<Paragraph> paragraphs;  // empty: one empty paragraph
    int grid_span = 1;
    // A cell merged with the ones below: `restart` starts the merge, `merged` continues it.
    enum class VerticalMerge { none, restart, merged } vertical_merge = VerticalMerge::none;
    std::optional<std::uint32_t> shading;  // 0xRRGGBB fill
};

struct Row {
    std::vector<Cell> cells;
    bool header = false;  // repeated on each page the table reaches
    double height = 0;    // at least this high; 0: as high as its text
};

struct Table {
    std::vector<double> column_widths;
    std::vector<Row> rows;
    bool ruled = true;  // single rules around and between all cells
    double left_indent = 0;
};

struct PageSetup {
    double width = 612;
    double height = 792;
    double margin_top = 72;
    double margin_right = 72;
    double margin_bottom = 72;
    double margin_left = 72;
    double header_distance = 36;
    double footer_distance = 36;
    int columns = 1;
    double column_space = 36;
    // How the section begins: on a new page, or on the same page below the previous one.
    bool continuous = false;
    bool operator==(const PageSetup&) const = default;
};

}  // namespace quorvane::docx
