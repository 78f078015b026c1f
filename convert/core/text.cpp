/*
 * Decodes and encodes UTF-8 one code point at a time, and builds white-space tests, trimming and
 * line splitting on that decoder. trim and split_lines walk the text with decode_utf8, which steps
 * one byte over anything invalid. So they cut only at offsets where a sequence starts, and they
 * copy the original bytes rather than re-encoded ones.
 */
#include "text.hpp"

namespace quorvane {

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Requires pos < text.size(): the lead byte is read without a bounds check.
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept {
    constexpr char32_t invalid = 0xFFFD;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong two-byte forms, so the two-byte range begins at C2; F4
    // is the last lead that can reach U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return invalid;
    }
    if (pos + length > text.size()) {
        ++pos;
        return invalid;
    }
    // Example: C3 A9 starts with value 0x03, then (0x03 << 6) | 0x29 gives 0xE9, which is U+00E9.
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return invalid;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // This rejects overlong forms (E0 80 80 decodes to 0, below the minimum of 0x800), values past
    // U+10FFFF that F4 leads can produce, and surrogates.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return invalid;
    }
    pos += length;
    return value;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last non-white-space character
    bool seen = false;
    // end moves past each non-white character as a whole, so a multi-byte character at the end is
    // kept entire. Text of only white space, or empty text, yields an empty string.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (!is_white_space(c)) {
            if (!seen) {
                begin = start;
                seen = true;
            }
            end = pos;
        }
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

namespace {

bool is_line_break(char32_t c) noexcept {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x1C || c == 0x1D ||
           c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t line_start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(text, pos);
        if (!is_line_break(c)) {
            continue;
        }
        lines.emplace_back(text.substr(line_start, start - line_start));
        // CR LF counts as one break because the LF is skipped here. A lone CR still ends a line of
        // its own, so "a\r\rb" gives "a", "" and "b".
        if (c == 0x0D && pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
        line_start = pos;
    }
    // Empty text gives no lines.
    if (line_start < text.size()) {
        lines.emplace_back(text.substr(line_start));
    }
    return lines;
}

void append_utf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Example: U+20AC is written as E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace quorvane
