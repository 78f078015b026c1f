#include "cell_text.hpp"

#include <cctype>

#include "core/text.hpp"

namespace quorvane::xlsx {

namespace {

// Characters a cell text cannot hold as they are: C0 controls but tab and line feed (XML
// either forbids them or, for CR, folds them into line feeds), and the non-characters.
bool needs_escape(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF;
}

// Whether the underscore at `pos` would start what a reader takes for an escape: "_xHHHH"
// followed by an underscore, or by a character that is itself written escaped.
bool starts_escape_at(std::string_view text, std::size_t pos) {
    if (pos + 7 > text.size() || text[pos] != '_' || text[pos + 1] != 'x') {
        return false;
    }
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    std::size_t next = pos + 6;
    return text[next] == '_' || needs_escape(decode_utf8(text, next));
}

void append_escape(std::string& out, char32_t c) {
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hex_digit(static_cast<unsigned>(c >> shift));
    }
    out += '_';
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        units += decode_utf8(utf8, pos) >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string escape_cell_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        if (starts_escape_at(utf8, pos)) {
            out += "_x005F_";
            ++pos;
            continue;
        }
        const char32_t c = decode_utf8(utf8, pos);
        if (needs_escape(c)) {
            append_escape(out, c);
        } else if (c == 0xFFFD && pos - start == 1) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(utf8.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace quorvane::xlsx
