/*
 * Maps each glyph id of a TrueType or OpenType font program to one Unicode code point through its
 * cmap table. cmap_table finds the cmap through the sfnt table directory, unicode_by_glyph picks
 * one Unicode subtable with format 12 preferred over format 4, and the matching reader passes each
 * code and its glyph to GlyphNames. Every read goes through Bytes, so a truncated table ends
 * reading early, and whatever was gathered up to that point is still returned.
 */
#include "truetype_cmap.hpp"

#include <cstdint>
#include <optional>

namespace quorvane::pdf {

namespace {

// Big-endian reads that answer nothing past the end of the data.
class Bytes {
  public:
    explicit Bytes(std::span<const unsigned char> data) : data_(data) {}

    std::optional<std::uint32_t> u16(std::size_t at) const { return read(at, 2); }
    std::optional<std::uint32_t> u32(std::size_t at) const { return read(at, 4); }

  private:
    std::optional<std::uint32_t> read(std::size_t at, std::size_t size) const {
        // at is checked on its own first so that size - at cannot wrap. Example: 10 bytes, at 9,
        // size 2 gives 10 - 9 = 1 < 2, so nullopt.
        if (at > data_.size() || data_.size() - at < size) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = value << 8 | data_[at + i];
        }
        return value;
    }

    std::span<const unsigned char> data_;
};

constexpr char32_t last_code_point = 0x10FFFF;
// A table may claim far more mappings than a font has glyphs; what a real font maps is bounded
// by Unicode itself.
constexpr std::size_t most_mappings = 0x110000;

class GlyphNames {
  public:
    void add(std::uint32_t gid, std::uint32_t code_point) {
        // Glyph 0 is .notdef, and surrogates are not characters, so neither is kept.
        if (gid == 0 || code_point > last_code_point ||
            (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            return;
        }
        const auto [at, added] = map_.emplace(static_cast<int>(gid), code_point);
        // Where several code points show one glyph, the smallest stays, whatever order they come
        // in.
        if (!added && code_point < at->second) {
            at->second = code_point;
        }
    }
    // False once the table has given as many mappings as a font can mean.
    bool take_one() { return ++taken_ <= most_mappings; }
    std::unordered_map<int, char32_t> take() { return std::move(map_); }

  private:
    std::unordered_map<int, char32_t> map_;
    std::size_t taken_ = 0;
};

// Segments of 16-bit codes; a glyph id comes from the segment's delta or from its glyph array.
void read_format_4(const Bytes& bytes, std::size_t at, GlyphNames& out) {
    const auto twice_segments = bytes.u16(at + 6);
    if (!twice_segments) {
        return;
    }
    // The end codes start at +14, followed by a 16-bit pad and then the start codes, deltas and
    // range offsets, each array 2 × segments bytes long.
    const std::size_t segments = *twice_segments / 2;
    const std::size_t ends = at + 14;
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t range_offsets = deltas + 2 * segments;
    for (std::size_t s = 0; s < segments; ++s) {
        const auto end = bytes.u16(ends + 2 * s);
        const auto start = bytes.u16(starts + 2 * s);
        const auto delta = bytes.u16(deltas + 2 * s);
        const auto range_offset = bytes.u16(range_offsets + 2 * s);
        if (!end || !start || !delta || !range_offset) {
            return;
        }
        // 0xFFFF, which format 4 uses to close its last segment, is never mapped.
        for (std::uint32_t code = *start; code <= *end && code != 0xFFFF; ++code) {
            // Every code tried counts, whether added or not, so a table that claims huge ranges
            // stops after most_mappings codes.
            if (!out.take_one()) {
                return;
            }
            std::uint32_t gid = 0;
            if (*range_offset == 0) {
                gid = (code + *delta) & 0xFFFF;
            } else {
                // A nonzero range offset counts bytes from this segment's own entry in the range
                // offset array, so the address adds to that entry's position.
                const auto glyph = bytes.u16(range_offsets + 2 * s + *range_offset +
                                             2 * static_cast<std::size_t>(code - *start));
                if (!glyph) {
                    // An unreadable glyph ends only this segment; the later segments are still
                    // read.
                    break;
                }
                gid = *glyph == 0 ? 0 : (*glyph + *delta) & 0xFFFF;
            }
            out.add(gid, code);
        }
    }
}

// Groups of consecutive code points mapped to consecutive glyph ids.
void read_format_12(const Bytes& bytes, std::size_t at, GlyphNames& out) {
    const auto groups = bytes.u32(at + 12);
    if (!groups) {
        return;
    }
    for (std::size_t g = 0; g < *groups; ++g) {
        // Each group is 12 bytes (first code, last code, first glyph) and follows a 16-byte header
        // that ends with the group count.
        const std::size_t group = at + 16 + 12 * g;
        const auto first = bytes.u32(group);
        const auto last = bytes.u32(group + 4);
        const auto glyph = bytes.u32(group + 8);
        if (!first || !last || !glyph) {
            return;
        }
        for (std::uint32_t code = *first; code <= *last && code <= last_code_point; ++code) {
            if (!out.take_one()) {
                return;
            }
            out.add(*glyph + (code - *first), code);
        }
    }
}

// Where the sfnt's table directory starts: a collection's first font stands for it.
std::optional<std::size_t> font_start(const Bytes& bytes) {
    const auto tag = bytes.u32(0);
    if (!tag) {
        return std::nullopt;
    }
    if (*tag == 0x74746366) {  // "ttcf"
        return bytes.u32(12);
    }
    if (*tag == 0x00010000 || *tag == 0x74727565 || *tag == 0x4F54544F) {  // "true", "OTTO"
        return 0;
    }
    return std::nullopt;
}

std::optional<std::size_t> cmap_table(const Bytes& bytes) {
    const auto start = font_start(bytes);
    if (!start) {
        return std::nullopt;
    }
    // The table count is at +4, and each 16-byte record from +12 holds a tag, a checksum, an
    // offset from the start of the data and a length, hence +8.
    const auto tables = bytes.u16(*start + 4);
    for (std::size_t t = 0; tables && t < *tables; ++t) {
        const std::size_t record = *start + 12 + 16 * t;
        if (bytes.u32(record) == 0x636D6170) {  // "cmap"
            return bytes.u32(record + 8);
        }
    }
    return std::nullopt;
}

}  // namespace

std::unordered_map<int, char32_t> unicode_by_glyph(std::span<const unsigned char> program) {
    const Bytes bytes(program);
    const auto cmap = cmap_table(bytes);
    if (!cmap) {
        return {};
    }
    // The Unicode subtables: Windows' (3,1) and (3,10), and those of the Unicode platform (0).
    std::optional<std::size_t> best;
    int best_rank = 0;
    // After the subtable count at +2 come 8-byte records from +4: platform, encoding and a 32-bit
    // offset from the cmap's start.
    const auto subtables = bytes.u16(*cmap + 2);
    for (std::size_t s = 0; subtables && s < *subtables; ++s) {
        const std::size_t record = *cmap + 4 + 8 * s;
        const auto platform = bytes.u16(record);
        const auto encoding = bytes.u16(record + 2);
        const auto offset = bytes.u32(record + 4);
        if (!platform || !encoding || !offset) {
            // An unreadable record means the rest lie past the data, so the search stops, while a
            // subtable that is not Unicode is only skipped.
            break;
        }
        const bool unicode =
            *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
        const auto format = bytes.u16(*cmap + *offset);
        if (!unicode || !format) {
            continue;
        }
        // Other formats rank 0 and are never read; because the comparison is strict, the first
        // subtable of the best format wins.
        const int rank = *format == 12 ? 2 : *format == 4 ? 1 : 0;
        if (rank > best_rank) {
            best_rank = rank;
            best = *cmap + *offset;
        }
    }
    GlyphNames names;
    if (best_rank == 2) {
        read_format_12(bytes, *best, names);
    } else if (best_rank == 1) {
        read_format_4(bytes, *best, names);
    }
    return names.take();
}

}  // namespace quorvane::pdf
