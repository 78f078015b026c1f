#pragma once
// Hand-made painted paths for the table-finder tests, in page space.

#include <utility>
#include <vector>

#include "extract/page_content.hpp"

namespace quorvane::extract::testing {

inline PathObject line(double x0, double y0, double x1, double y1) {
    return {PathObject::Kind::line, {{x0, y0}, {x1, y1}}};
}

inline PathObject hline(double x0, double x1, double y) {
    return line(x0, y, x1, y);
}
inline PathObject vline(double x, double top, double bottom) {
    return line(x, top, x, bottom);
}

inline PathObject rect(double x0, double top, double x1, double bottom) {
    return {PathObject::Kind::rect, {{x0, top}, {x1, top}, {x1, bottom}, {x0, bottom}, {x0, top}}};
}

inline PathObject curve(std::vector<Point> points) {
    return {PathObject::Kind::curve, std::move(points)};
}

// A grid ruled by full-length lines at the given x and y positions.
inline std::vector<PathObject> grid(const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<PathObject> paths;
    for (const double y : ys) {
        paths.push_back(hline(xs.front(), xs.back(), y));
    }
    for (const double x : xs) {
        paths.push_back(vline(x, ys.front(), ys.back()));
    }
    return paths;
}

}  // namespace quorvane::extract::testing
