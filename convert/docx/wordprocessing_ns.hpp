#pragma once
// Namespaces of WordprocessingML and DrawingML, shared by the part writers.

namespace quorvane::docx {

inline constexpr const char* w_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* r_ns =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* wp_ns =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char* a_ns = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* pic_ns = "http://schemas.openxmlformats.org/drawingml/2006/picture";

}  // namespace quorvane::docx
