#pragma once
// A PDF writer for one shape of file: pages that each show one image XObject filling the page,
// the page as large as the image at 150 dpi, and may carry an invisible text layer as a second
// content stream, in a glyphless font written once per file.
// Each image stream goes to the file as it is produced, with its /Length an indirect object
// written after it, so memory does not grow with the page; the cross-reference table follows the
// last page. Writes through stdio to the path given; every failed write throws WriteError
// naming the output.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/file_handle.hpp"
#include "glyphless_font.hpp"

namespace quorvane {

struct PdfImage {
    enum class Coding {
        jpeg,        // the bytes of a JPEG file (DCTDecode)
        flate_rows,  // 8-bit rows, each led by its PNG filter byte (FlateDecode, predictor)
    };
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Coding coding = Coding::flate_rows;
    bool grey = false;  // one component (DeviceGray), else three (DeviceRGB)
};

class ImagePdfWriter {
  public:
    using Sink = std::function<void(const std::uint8_t*, std::size_t)>;

    // Creates `file`; `output` is the name that errors carry.
    ImagePdfWriter(const std::string& file, std::string output);
    ImagePdfWriter(const ImagePdfWriter&) = delete;
    ImagePdfWriter& operator=(const ImagePdfWriter&) = delete;

    // Adds a page for `image`; `write_data` hands the image's stream data, as stored, to the sink
    // it is given. Then `text_layer`, when given, returns the content stream of the page's text
    // layer (empty for none), drawn over the image with the font text_layer_font, its character
    // codes taken from the file's code book that it is handed. An exception from either ends the
    // file unfinished.
    using TextLayer = std::function<std::string(GlyphlessCodes&)>;
    void add_page(const PdfImage& image, const std::function<void(const Sink&)>& write_data,
                  const TextLayer& text_layer = {});

    // Writes the font's ToUnicode map where there is a text layer, the page tree, the
    // cross-reference table and the trailer, and closes the file, checking that every byte
    // reached it.
    void finish();

  private:
    void write(const void* bytes, std::size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Starts indirect object `number` here.
    void begin_object(std::uint32_t number);
    std::uint32_t new_object() { return next_object_++; }
    // Writes a stream object of `data`, Flate-compressed.
    void write_compressed_stream(std::uint32_t number, const std::string& data,
                                 const std::string& keys = {});
    // The glyphless font's objects, written at the first text layer but for its ToUnicode map,
    // which finish() writes once every code is known; returns its number.
    std::uint32_t font();
    [[noreturn]] void fail() const;

    std::string output_;
    FileHandle file_;
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> object_offsets_;  // by object number - 1
    std::vector<std::uint32_t> pages_;
    std::uint32_t next_object_ = 3;  // after the catalog and the page tree
    std::uint32_t font_ = 0;         // 0 until written
    std::uint32_t to_unicode_ = 0;
    GlyphlessCodes codes_;
};

}  // namespace quorvane
