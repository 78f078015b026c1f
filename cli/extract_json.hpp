#pragma once

#include <string>
#include <string_view>

#include "pdf/pdf_limits.hpp"

namespace quorvane::cli {

// `text` as a JSON string literal. Bytes that are not valid UTF-8 become U+FFFD, so the result
// is always valid JSON in UTF-8.
std::string json_string(std::string_view text);

// What the extractor sees in the PDF at `path`, as one JSON object:
// {"pages": [{"text": "...", "tables": [[["cell", null, ...], ...], ...]}, ...]}.
// The PDF is read within `limits`. Throws the engine's errors; returns only a complete document.
std::string extraction_json(const std::string& path, const PdfLimits& limits = {});

// The same with the page structure: each page's "tables" then hold every table found (ruled,
// ruled one way and unruled) in the same shape, and "layout" beside them holds the detail
// (styles, columns, blocks with lines and words, tables with cells and spans, images, reading
// order); the schema is in the manual page.
std::string layout_json(const std::string& path, const PdfLimits& limits = {});

}  // namespace quorvane::cli
