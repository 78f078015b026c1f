#pragma once
// What the extractor sees on a page, as plain data: the glyphs and the painted paths of the
// page's own content, in page space (origin top-left, y growing downwards, PDF points).

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::extract {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// The font a glyph is shown in, as far as layout cares.
struct FontFace {
    std::string name;     // the PDF's font name without a subset prefix ("ABCDEF+")
    bool bold = false;    // from the font's flags or its name (Bold, Black, Heavy, Semibold)
    bool italic = false;  // from the font's flags or its name (Italic, Oblique)
    bool monospaced = false;
    bool serif = false;
    bool operator==(const FontFace&) const = default;
};

// One glyph shown by the content stream, in content-stream order.
struct Glyph {
    std::string text;  // UTF-8; ligatures already expanded
    double x0 = 0;
    double x1 = 0;
    double top = 0;
    double bottom = 0;
    bool upright = true;
    // Where the glyph stands and how it looks. The box above is what lines and tables are built
    // from; these serve layout: the baseline (page-space y of the glyph's origin for upright
    // text), the font size in points as the page shows it (text matrix and CTM applied), the
    // fill colour as 0xRRGGBB, and the font as an index into PageContent::fonts.
    double baseline = 0;
    double size = 0;
    std::uint32_t colour = 0;
    std::uint32_t font = 0;
    // The text object (in content-stream order) that showed the glyph: producers that place
    // each table cell by itself show each in an object of its own.
    std::uint32_t run = 0;
};

// Where a raster image is painted: the box of its unit square in page space, and its size in
// pixels. `index` counts the images painted on the page in content-stream order from 0, so that
// an adapter can find the same image again to take its data.
struct ImageBox {
    double x0 = 0;
    double top = 0;
    double x1 = 0;
    double bottom = 0;
    int pixel_width = 0;
    int pixel_height = 0;
    std::uint32_t index = 0;
};

// One subpath of a painted (stroked and/or filled) path.
struct PathObject {
    enum class Kind { line, rect, curve };
    Kind kind = Kind::curve;
    // line: its two end points; rect: five points, the first repeated last; curve: the end
    // point of each segment (control points dropped, a close contributes the start point).
    std::vector<Point> points;
    // Filled with one colour (0xRRGGBB), as shading and drawn underlines are; a stroke, or a
    // fill by pattern or shading, is not.
    bool filled = false;
    std::uint32_t fill_colour = 0;
};

struct PageContent {
    double width = 0;
    double height = 0;
    std::vector<Glyph> glyphs;
    std::vector<PathObject> paths;
    std::vector<FontFace> fonts;  // each distinct font once; glyphs refer to them by index
    std::vector<ImageBox> images;
};

}  // namespace quorvane::extract
