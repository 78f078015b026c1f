/*
 * Builds small PDF files as plain text. assemble_pdf numbers the given objects from 1 and appends
 * a cross-reference table and trailer, while the builders put a catalog, page tree, page and
 * content stream first through one_page and add any form objects from number 5 on. The JBIG2
 * builder packs its content stream from big-endian segment headers; the form builders repeat
 * drawing operators so that a few bytes of file describe a large amount of work.
 */
#include "pdf_bombs.hpp"

#include <cstdio>
#include <vector>

namespace quorvane::testing {

std::string assemble_pdf(const std::vector<std::string>& objects) {
    std::string file = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is taken before the object's header, so the table points at its "N 0 obj"
        // line.
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    // The subsection starts at object 0, the head of the free list, so it counts the objects plus
    // one: four objects give "0 5".
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        // Every entry is exactly 20 bytes (ten digits, space, five digits, space, type, space,
        // newline), the same width as the free entry above.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

namespace {

// /Length counts only the data; the newline before endstream is an end-of-line marker, not part of
// the stream.
std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// Objects 1 to 4: the catalog, the page tree, the page (with `resources`) and its content.
std::vector<std::string> one_page(const std::string& resources, const std::string& content,
                                  const std::string& content_entries = "") {
    // These four take object numbers 1 to 4, so the first object a caller appends is number 5,
    // which the form builders below refer to as /F.
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
                resources + " >>",
            stream(content_entries, content)};
}

// A count of zero or less gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Most significant byte first: 0x01020304 appends the bytes 01 02 03 04.
void put_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xFF);
    }
}

// A JBIG2 segment header (number, type, no referred-to segments, page 1, data length) and data.
std::string jbig2_segment(std::uint32_t number, std::uint8_t type, const std::string& data) {
    // The header comes to 11 bytes: four for the number, one for the type, one for the flags, one
    // for the page, four for the length.
    std::string segment;
    put_be32(segment, number);
    segment += static_cast<char>(type);
    segment += '\0';  // no referred-to segments, no retention flags
    segment += '\1';  // page association
    put_be32(segment, static_cast<std::uint32_t>(data.size()));
    return segment + data;
}

}  // namespace

// The content stream holds 83 bytes in all: two 11-byte headers, 19 bytes of page information and
// 42 of region. A side of 65536 still declares 2^32 one-bit pixels, 512 MiB for the page bitmap
// alone.
std::string jbig2_bomb_pdf(std::uint32_t side) {
    std::string page_info;  // width, height, x and y resolution, flags, striping
    put_be32(page_info, side);
    put_be32(page_info, side);
    put_be32(page_info, 0);
    put_be32(page_info, 0);
    // One flags byte and two bytes of striping information, all zero.
    page_info += std::string(3, '\0');
    std::string region;  // region info (width, height, x, y, flags), then the generic region's
    put_be32(region, side);
    put_be32(region, side);
    put_be32(region, 0);
    put_be32(region, 0);
    // The region's flags byte; the generic region's own flags byte follows.
    region += '\0';
    region += '\0';                                                // template 0, arithmetic coding
    region += std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8);  // the adaptive pixels
    region += std::string(16, '\0');                               // a little coded data
    const std::string data = jbig2_segment(0, 48, page_info) + jbig2_segment(1, 39, region);
    // The page has no resources; the JBIG2 data is the content stream itself, read through its
    // filter.
    return assemble_pdf(one_page("<< >>", data, "/Filter /JBIG2Decode"));
}

std::string form_bomb_pdf(int draws, int rects) {
    std::vector<std::string> objects =
        one_page("<< /XObject << /F 5 0 R >> >>", repeated("/F Do\n", draws));
    objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                             repeated("10 10 50 50 re\n", rects) + "f\n"));
    return assemble_pdf(objects);
}

std::string nested_form_pdf(int depth, int fan_out) {
    std::vector<std::string> objects = one_page("<< /XObject << /F 5 0 R >> >>", "/F Do\n");
    for (int level = 0; level < depth; ++level) {
        // The form at each level is object 5 + level and refers to object 6 + level; depth must be
        // at least 1, or object 5 is never added.
        const bool innermost = level + 1 == depth;
        const std::string resources =
            innermost ? ""
                      : " /Resources << /XObject << /F " + std::to_string(6 + level) + " 0 R >> >>";
        objects.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200]" + resources,
                                 innermost ? "" : repeated("/F Do\n", fan_out)));
    }
    return assemble_pdf(objects);
}

}  // namespace quorvane::testing
