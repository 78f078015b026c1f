#include "extract_json.hpp"

#include <cstdio>

#include "core/text.hpp"
#include "pdf/extract_pdf.hpp"

namespace quorvane::cli {

namespace {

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

}  // namespace quorvane::cli
