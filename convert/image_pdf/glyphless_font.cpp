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

std::string identity_to_unicode_cmap() {
    // Surrogate codes (D800 to DFFF) are left out: no character is written with them.
    std::vector<int> blocks;
    for (int high = 0; high <= 0xFF; ++high) {
        if (high < 0xD8 || high > 0xDF) {
            blocks.push_back(high);
        }
    }
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // At most 100 ranges to a section.
    for (std::size_t first = 0; first < blocks.size(); first += 100) {
        const std::size_t last = std::min(blocks.size(), first + 100);
        cmap += std::to_string(last - first) + " beginbfrange\n";
        for (std::size_t i = first; i < last; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", blocks[i], blocks[i],
                          blocks[i]);
            cmap += line;
        }
        cmap += "endbfrange\n";
    }
    return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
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

std::vector<std::uint16_t> glyphless_codes(std::string_view text) {
    constexpr std::uint16_t replacement = 0xFFFD;
    std::vector<std::uint16_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size()) {
            codes.push_back(replacement);
            ++i;
            continue;
        }
        std::uint32_t point = length == 1 ? lead : lead & (0x7FU >> length);
        bool valid = true;
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<std::uint8_t>(text[i + j]);
            valid = valid && (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3FU);
        }
        const bool in_plane = point < 0xD800 || (point > 0xDFFF && point <= 0xFFFF);
        codes.push_back(valid && in_plane ? static_cast<std::uint16_t>(point) : replacement);
        i += valid ? length : 1;
    }
    return codes;
}

}  // namespace quorvane
