/*
 * Renders what the PDF extractor returns as JSON, built by hand into one string. extraction_json
 * writes each page's text and ruled tables. layout_json reads the pages one at a time, holds each
 * page until the next is read so that a table crossing the page break can be linked, and adds a
 * layout object per page. Strings go through json_string, which escapes and repairs UTF-8, and
 * numbers through number, which rounds to two decimals and gives null for values that are not
 * finite. Each page goes on its own line; all of a page's content stays on that line.
 */
#include "extract_json.hpp"

#include <cmath>
#include <cstdio>

#include <optional>

#include "core/text.hpp"
#include "pdf/extract_pdf.hpp"

namespace quorvane::cli {

namespace {

// Rows become arrays of cells, and an empty optional cell prints null: a row {"a", empty} becomes
// ["a", null].
void append_table(std::string& out, const extract::Table& table) {
    out += '[';
    for (std::size_t r = 0; r < table.size(); ++r) {
        out += r == 0 ? "[" : ", [";
        for (std::size_t c = 0; c < table[r].size(); ++c) {
            if (c > 0) {
                out += ", ";
            }
            out += table[r][c] ? json_string(*table[r][c]) : "null";
        }
        out += ']';
    }
    out += ']';
}

std::string number(double v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string out = text;
    while (out.back() == '0') {
        out.pop_back();
    }
    if (out.back() == '.') {
        out.pop_back();
    }
    return out == "-0" ? "0" : out;
}

// Always four numbers, in the order x0, top, x1, bottom.
std::string box_json(const extract::Box& b) {
    std::string out = "[";
    for (const double v : {b.x0, b.top, b.x1, b.bottom}) {
        // out starts as "[", so a size above 1 means a number is already written.
        out += out.size() > 1 ? ", " : "";
        out += number(v);
    }
    out += ']';
    return out;
}

// Writes items as a JSON array with ", " between elements; each appends its element's own text to
// the same out that it captures.
template <typename Items, typename Each>
void append_list(std::string& out, const Items& items, Each&& each) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        out += first ? "" : ", ";
        first = false;
        each(item);
    }
    out += ']';
}

void append_line(std::string& out, const extract::LayoutLine& line) {
    out += "{\"box\": " + box_json(line.box) + ", \"baseline\": " + number(line.baseline) +
           ", \"text\": " + json_string(line.text()) + ", \"words\": ";
    append_list(out, line.words, [&](const extract::LayoutWord& w) {
        out += "{\"text\": " + json_string(w.text) + ", \"box\": " + box_json(w.box) +
               ", \"style\": " + std::to_string(w.style) + "}";
    });
    out += '}';
}

// Any value outside the three named cases also gives "none".
const char* rules_name(extract::LayoutTable::Rules rules) {
    switch (rules) {
        case extract::LayoutTable::Rules::full:
            return "full";
        case extract::LayoutTable::Rules::columns_only:
            return "columns";
        case extract::LayoutTable::Rules::rows_only:
            return "rows";
        case extract::LayoutTable::Rules::none:
            break;
    }
    return "none";
}

// Any value outside the two named cases also gives "block".
const char* kind_name(extract::FlowItem::Kind kind) {
    switch (kind) {
        case extract::FlowItem::Kind::table:
            return "table";
        case extract::FlowItem::Kind::image:
            return "image";
        case extract::FlowItem::Kind::block:
            break;
    }
    return "block";
}

void append_layout(std::string& out, const extract::PageStructure& page) {
    using namespace extract;
    out += "{\"width\": " + number(page.width) + ", \"height\": " + number(page.height) +
           ", \"styles\": ";
    append_list(out, page.styles, [&](const TextStyle& s) {
        char colour[8];
        // Only the low 24 bits are printed, as six lower-case hex digits: 0xFF336699 gives
        // "#336699".
        std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(s.colour & 0xFFFFFF));
        out += "{\"font\": " + json_string(s.font) + ", \"size\": " + number(s.size) +
               ", \"bold\": " + (s.bold ? "true" : "false") +
               ", \"italic\": " + (s.italic ? "true" : "false") + ", \"colour\": \"" + colour +
               "\"}";
    });
    out += ", \"columns\": ";
    append_list(out, page.columns, [&](const PageColumn& c) { out += box_json(c.box); });
    out += ", \"blocks\": ";
    append_list(out, page.blocks, [&](const TextBlock& b) {
        out += "{\"box\": " + box_json(b.box) + ", \"column\": " + std::to_string(b.column) +
               ", \"lines\": ";
        append_list(out, b.lines, [&](const LayoutLine& l) { append_line(out, l); });
        out += '}';
    });
    out += ", \"tables\": ";
    append_list(out, page.tables, [&](const LayoutTable& t) {
        out += "{\"rules\": \"" + std::string(rules_name(t.rules)) +
               "\", \"box\": " + box_json(t.box) + ", \"rows\": " + std::to_string(t.row_count) +
               ", \"columns\": " + std::to_string(t.column_count) +
               ", \"header_rows\": " + std::to_string(t.header_rows) +
               ", \"continues_previous\": " + (t.continues_previous ? "true" : "false") +
               ", \"repeated_header_rows\": " + std::to_string(t.repeated_header_rows) +
               ", \"column_edges\": ";
        append_list(out, t.column_edges, [&](double x) { out += number(x); });
        out += ", \"row_edges\": ";
        append_list(out, t.row_edges, [&](double y) { out += number(y); });
        out += ", \"cells\": ";
        append_list(out, t.cells, [&](const LayoutCell& c) {
            out += "{\"row\": " + std::to_string(c.row) +
                   ", \"column\": " + std::to_string(c.column) +
                   ", \"row_span\": " + std::to_string(c.row_span) +
                   ", \"column_span\": " + std::to_string(c.column_span) +
                   ", \"box\": " + box_json(c.box) + ", \"text\": " + json_string(c.text) + "}";
        });
        out += '}';
    });
    out += ", \"images\": ";
    append_list(out, page.images, [&](const ImageBox& m) {
        // The image's edges are regrouped into a Box so they print in the same order as every
        // other box.
        out += "{\"box\": " + box_json({m.x0, m.top, m.x1, m.bottom}) + ", \"pixels\": [" +
               std::to_string(m.pixel_width) + ", " + std::to_string(m.pixel_height) + "]}";
    });
    out += ", \"order\": ";
    append_list(out, page.order, [&](const FlowItem& f) {
        out += "{\"kind\": \"" + std::string(kind_name(f.kind)) +
               "\", \"index\": " + std::to_string(f.index) + "}";
    });
    out += '}';
}

}  // namespace

std::string json_string(std::string_view text) {
    std::string out = "\"";
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else if (c == 0xFFFD) {
                    out += replacement;  // also for a byte sequence that does not decode
                } else {
                    out += text.substr(start, pos - start);
                }
        }
    }
    return out + "\"";
}

// Every page is extracted before any JSON is built, so a throw from extract_pdf leaves no partial
// output. With no pages the result is {"pages": []} on a single line.
std::string extraction_json(const std::string& path, const PdfLimits& limits) {
    const std::vector<PageExtract> pages = extract_pdf(path, limits);
    std::string out = "{\"pages\": [";
    for (std::size_t index = 0; index < pages.size(); ++index) {
        out += index == 0 ? "\n  " : ",\n  ";
        out += "{\"text\": " + json_string(pages[index].text) + ", \"tables\": [";
        const std::vector<extract::Table>& tables = pages[index].tables;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            out += t == 0 ? "" : ", ";
            append_table(out, tables[t]);
        }
        out += "]}";
    }
    out += pages.empty() ? "]}\n" : "\n]}\n";
    return out;
}

std::string layout_json(const std::string& path, const PdfLimits& limits) {
    const PdfExtractor extractor(path, limits);
    const int pages = extractor.page_count();
    std::string out = "{\"pages\": [";
    // Each page is printed once the next one has been read, which may carry its last table on.
    std::optional<extract::PageStructure> held;
    std::string held_text;
    const auto print = [&](const extract::PageStructure& page, const std::string& text,
                           bool first) {
        out += first ? "\n  " : ",\n  ";
        out += "{\"text\": " + json_string(text) + ", \"tables\": [";
        for (std::size_t t = 0; t < page.tables.size(); ++t) {
            out += t == 0 ? "" : ", ";
            // grid() gives each layout table in the same rows-of-cells shape that the plain
            // extraction prints.
            append_table(out, page.tables[t].grid());
        }
        out += "], \"layout\": ";
        append_layout(out, page);
        out += '}';
    };
    for (int i = 0; i < pages; ++i) {
        PdfExtractor::Layout layout = extractor.layout(i);
        extract::PageStructure page = std::move(layout.structure);
        std::string text = std::move(layout.text);
        // Both pages are still unprinted while they are linked, so whatever link_continued_table
        // records on either of them appears in the JSON.
        if (held) {
            extract::link_continued_table(*held, page);
            // The held page is page i-1, so it is the first page exactly when i is 1.
            print(*held, held_text, i == 1);
        }
        held = std::move(page);
        held_text = std::move(text);
    }
    // The last page has no successor to link with; it is the first page only when the PDF has one
    // page, and with no pages nothing is held.
    if (held) {
        print(*held, held_text, pages == 1);
    }
    out += pages == 0 ? "]}\n" : "\n]}\n";
    return out;
}

}  // namespace quorvane::cli
