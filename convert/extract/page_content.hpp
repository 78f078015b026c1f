#pragma once
// What the extractor sees on a page, as plain data: the glyphs and the painted paths of the
// page's own content, in page space (origin top-left, y growing downwards, PDF points).

#include <string>
#include <vector>

namespace quorvane::extract {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// One glyph shown by the content stream, in content-stream order.
struct Glyph {
    std::string text;  // UTF-8; ligatures already expanded
    double x0 = 0;
    double x1 = 0;
    double top = 0;
    double bottom = 0;
    bool upright = true;
};

// One subpath of a painted (stroked and/or filled) path.
struct PathObject {
    enum class Kind { line, rect, curve };
    Kind kind = Kind::curve;
    // line: its two end points; rect: five points, the first repeated last; curve: the end
    // point of each segment (control points dropped, a close contributes the start point).
    std::vector<Point> points;
};

struct PageContent {
    double width = 0;
    double height = 0;
    std::vector<Glyph> glyphs;
    std::vector<PathObject> paths;
};

}  // namespace quorvane::extract
