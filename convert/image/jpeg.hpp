#pragma once
// What a PDF can take from a JPEG file without decoding it.

#include <cstdint>
#include <functional>

#include "image/byte_source.hpp"

namespace quorvane::image {

struct JpegEmbedding {
    // True when the file can be placed in a PDF byte for byte (DCTDecode) and shows exactly the
    // pixels a decoder would give: 8-bit, Huffman-coded, baseline or progressive, one grey or
    // three YCbCr components.
    bool possible = false;
    int components = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Offset of the first scan's coded data; an end-of-image marker must follow it.
    std::uint64_t scan_offset = 0;
};

// Reads the JPEG header from the start of `source` and, when the file can be embedded, checks
// its scan data by a decode at 1/8 scale that keeps one small row: a copy carries damage into
// the PDF unseen, where a viewer shows grey. Throws ImageError naming the file when the header
// or the scan data is damaged or ends early.
JpegEmbedding inspect_jpeg(ByteSource& source);

// Hands the whole of `source` to `sink`. Throws ImageError naming the file when no
// end-of-image marker follows the first scan, that is when the file was cut short.
void copy_whole_jpeg(ByteSource& source, const JpegEmbedding& jpeg,
                     const std::function<void(const std::uint8_t*, std::size_t)>& sink);

}  // namespace quorvane::image
