#include "glyphless_font.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvane {

namespace {

void put16(std::string& out, int value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<int>(value >> 16));
    put16(out, static_cast<int>(value & 0xFFFF));
}

std::uint32_t table_checksum(const std::string& data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            word =
                (word << 8) | (i + j < data.size() ? static_cast<std::uint8_t>(data[i + j]) : 0U);
        }
        sum += word;
    }
    return sum;
}

std::string head_table() {
    std::string t;
    put32(t, 0x00010000);  // version
    put32(t, 0x00010000);  // font revision
    put32(t, 0);           // checksum adjustment, set when the file is complete
    put32(t, 0x5F0F3CF5);  // magic
    put16(t, 0x000B);      // flags: baseline at 0, left side bearing at 0, integer scaling
    put16(t, 1000);        // units per em
    for (int i = 0; i < 4; ++i) {
        put32(t, 0);  // created and modified
    }
    put16(t, 0);  // x min
    put16(t, glyphless_descent);
    put16(t, glyphless_advance);
    put16(t, glyphless_ascent);
    put16(t, 0);  // mac style
    put16(t, 3);  // lowest recommended size
    put16(t, 2);  // font direction hint
    put16(t, 0);  // short loca offsets
    put16(t, 0);  // glyph data format
    return t;
}

std::string hhea_table() {
    std::string t;
    put32(t, 0x00010000);
    put16(t, glyphless_ascent);
    put16(t, glyphless_descent);
    put16(t, 0);  // line gap
    put16(t, glyphless_advance);
    put16(t, 0);  // min left side bearing
    put16(t, 0);  // min right side bearing
    put16(t, glyphless_advance);
    put16(t, 1);  // caret slope rise
    put16(t, 0);  // caret slope run
    for (int i = 0; i < 6; ++i) {
        put16(t, 0);  // caret offset, reserved, metric data format
    }
    put16(t, 2);  // horizontal metrics
    return t;
}

std::string maxp_table() {
    std::string t;
    put32(t, 0x00010000);
    put16(t, 2);  // glyphs
    for (int i = 0; i < 13; ++i) {
        put16(t, i == 4 ? 2 : 0);  // no points, contours or instructions; two zones
    }
    return t;
}

std::string hmtx_table() {
    std::string t;
    for (int glyph = 0; glyph < 2; ++glyph) {
        put16(t, glyphless_advance);
        put16(t, 0);
    }
    return t;
}

// Both glyphs empty: every offset 0, and no glyph data.
std::string loca_table() {
    return std::string(6, '\0');
}

// One Unicode cmap with only the closing segment: the text layer names glyphs by number.
std::string cmap_table() {
    std::string t;
    put16(t, 0);  // version
    put16(t, 1);  // subtables
    put16(t, 3);  // Windows
    put16(t, 1);  // Unicode BMP
    put32(t, 12);
    put16(t, 4);  // format
    put16(t, 24);
    put16(t, 0);  // language
    put16(t, 2);  // segment count × 2
    put16(t, 2);  // search range
    put16(t, 0);  // entry selector
    put16(t, 0);  // range shift
    put16(t, 0xFFFF);
    put16(t, 0);  // reserved
    put16(t, 0xFFFF);
    put16(t, 1);  // delta
    put16(t, 0);  // range offset
    return t;
}

std::string name_table() {
    std::string t;
    put16(t, 0);  // format
    put16(t, 0);  // records
    put16(t, 6);  // string offset
    return t;
}

std::string post_table() {
    std::string t;
    put32(t, 0x00030000);  // no glyph names
    put32(t, 0);           // italic angle
    put16(t, -100);        // underline position
    put16(t, 50);          // underline thickness
    put32(t, 1);           // fixed pitch
    for (int i = 0; i < 4; ++i) {
        put32(t, 0);
    }
    return t;
}

}  // namespace

std::string glyphless_truetype_font() {
    // By tag, as the table directory must list them.
    const std::array<std::pair<const char*, std::string>, 9> tables{{
        {"cmap", cmap_table()},
        {"glyf", std::string()},
        {"head", head_table()},
        {"hhea", hhea_table()},
        {"hmtx", hmtx_table()},
        {"loca", loca_table()},
        {"maxp", maxp_table()},
        {"name", name_table()},
        {"post", post_table()},
    }};
    const int count = static_cast<int>(tables.size());
    std::string font;
    put32(font, 0x00010000);
    put16(font, count);
    put16(font, 128);  // search range: 16 × the largest power of two not above the count
    put16(font, 3);    // its exponent
    put16(font, count * 16 - 128);
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(count);
    std::size_t head_offset = 0;
    for (const auto& [tag, data] : tables) {
        font.append(tag, 4);
        put32(font, table_checksum(data));
        put32(font, offset);
        put32(font, static_cast<std::uint32_t>(data.size()));
        if (std::string_view(tag) == "head") {
            head_offset = offset;
        }
        offset += static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
    }
    for (const auto& table : tables) {
        font += table.second;
        font.append((4 - table.second.size() % 4) % 4, '\0');
    }
    const std::uint32_t adjustment = 0xB1B0AFBA - table_checksum(font);
    std::string value;
    put32(value, adjustment);
    font.replace(head_offset + 8, 4, value);
    return font;
}

std::string all_codes_to_glyph_one() {
    std::string map;
    map.reserve(2 * 65536);
    for (int code = 0; code < 65536; ++code) {
        map += '\0';
        map += '\1';
    }
    return map;
}

std::vector<std::uint16_t> GlyphlessCodes::codes(std::string_view text) {
    constexpr std::uint16_t replacement = 0xFFFD;
    std::vector<std::uint16_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        std::uint32_t point = length == 1 ? lead : lead & (0x7FU >> length);
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t j = 1; valid && j < length; ++j) {
            const auto next = static_cast<std::uint8_t>(text[i + j]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3FU);
        }
        // The shortest form only, and no surrogate halves written as characters.
        constexpr std::array<std::uint32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= least[length] && point <= 0x10FFFF &&
                (point < 0xD800 || point > 0xDFFF);
        std::uint16_t code = replacement;
        if (valid && point <= 0xFFFF) {
            code = static_cast<std::uint16_t>(point);
        } else if (valid) {
            code = code_beyond_the_plane(point);
        }
        codes.push_back(code);
        blocks_used_[code >> 8] = true;
        i += valid ? length : 1;
    }
    return codes;
}

std::uint16_t GlyphlessCodes::code_beyond_the_plane(char32_t character) {
    constexpr std::size_t surrogate_codes = 0x800;
    const auto given = given_.find(character);
    if (given != given_.end()) {
        return given->second;
    }
    if (beyond_the_plane_.size() == surrogate_codes) {
        return 0xFFFD;
    }
    const auto code = static_cast<std::uint16_t>(0xD800 + beyond_the_plane_.size());
    beyond_the_plane_.push_back(character);
    given_.emplace(character, code);
    return code;
}

namespace {

// Entries of a CMap, at most 100 to a section.
std::string cmap_sections(const std::vector<std::string>& entries, const std::string& kind) {
    std::string out;
    for (std::size_t first = 0; first < entries.size(); first += 100) {
        const std::size_t last = std::min(entries.size(), first + 100);
        out += std::to_string(last - first) + " begin" + kind + "\n";
        for (std::size_t i = first; i < last; ++i) {
            out += entries[i];
        }
        out += "end" + kind + "\n";
    }
    return out;
}

}  // namespace

std::string GlyphlessCodes::to_unicode_cmap() const {
    // A block of the plane's codes maps to itself; the surrogate blocks hold the characters
    // beyond the plane, each code mapped to its character's UTF-16 surrogate pair.
    std::vector<std::string> ranges;
    char line[40];
    for (unsigned high = 0; high <= 0xFF; ++high) {
        if (blocks_used_[high] && (high < 0xD8 || high > 0xDF)) {
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
            ranges.emplace_back(line);
        }
    }
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < beyond_the_plane_.size(); ++i) {
        const std::uint32_t offset = beyond_the_plane_[i] - 0x10000;
        std::snprintf(line, sizeof line, "<%04X> <%04X%04X>\n", static_cast<unsigned>(0xD800 + i),
                      static_cast<unsigned>(0xD800 + (offset >> 10)),
                      static_cast<unsigned>(0xDC00 + (offset & 0x3FF)));
        characters.emplace_back(line);
    }
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           cmap_sections(ranges, "bfrange") + cmap_sections(characters, "bfchar") +
           "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace quorvane
