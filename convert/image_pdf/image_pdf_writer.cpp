/*
 * Writes the PDF in a single forward pass. Each begin_object records `offset_`, the running count
 * of bytes written, and finish builds the cross-reference table from these offsets. Object numbers
 * are reserved with new_object before anything refers to them, so a dictionary can name an object
 * that is written later, such as an image's length or the page tree. The font objects are written
 * at the first non-empty text layer. The ToUnicode object is reserved at that point but written
 * only in finish, because `codes_` keeps growing page by page. Each failed write throws through
 * fail, which reports errno.
 */
#include "image_pdf_writer.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/errors.hpp"
#include "glyphless_font.hpp"
#include "text_layer.hpp"

namespace quorvane {

namespace {

// Object 1 is the catalog, 2 the page tree; the others are numbered as they are written: for
// each page its image and the image's length, its text layer and the font where there is one,
// its content stream and the page, whose dictionary follows what it refers to. The font's
// ToUnicode map and the page tree close the file.
constexpr std::uint32_t catalog_object = 1;
constexpr std::uint32_t pages_object = 2;

// Pixels at 150 per inch in points (72 per inch): n × 0.48, written exactly.
std::string points(std::uint32_t pixels) {
    // The product is taken in 64 bits because a 32-bit pixel count times 48 can overflow 32 bits.
    // For example, 1275 pixels gives 61200 hundredths and the text "612.00", and 1 pixel gives
    // "0.48".
    const std::uint64_t hundredths = std::uint64_t{pixels} * 48;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu",
                  static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

std::string reference(std::uint32_t number) {
    return std::to_string(number) + " 0 R";
}

// /Length is an indirect reference because the stream's size is known only after its data has been
// written.
std::string image_dictionary(const PdfImage& image, std::uint32_t length_object) {
    std::string dict = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                       " /Height " + std::to_string(image.height) +
                       " /BitsPerComponent 8 /ColorSpace " +
                       (image.grey ? "/DeviceGray" : "/DeviceRGB");
    if (image.coding == PdfImage::Coding::jpeg) {
        dict += " /Filter /DCTDecode";
    } else {
        // Predictor 15 tells readers that each row begins with its own PNG filter byte. /Colors
        // and /Columns must match the rows' layout.
        dict += std::string(" /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors ") +
                (image.grey ? "1" : "3") + " /BitsPerComponent 8 /Columns " +
                std::to_string(image.width) + " >>";
    }
    return dict + " /Length " + reference(length_object) + " >>\n";
}

std::string compressed(const std::string& data) {
    // zlib guarantees that compressBound's worst-case size is enough, so compress2 can fail here
    // only for want of memory, which is why the failure is reported as bad_alloc.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::bad_alloc();
    }
    // The string is cut back from the bound to the size actually produced.
    out.resize(size);
    return out;
}

}  // namespace

ImagePdfWriter::ImagePdfWriter(const std::string& file, std::string output)
    : output_(std::move(output)), file_(std::fopen(file.c_str(), "wb")) {
    if (!file_) {
        // fail reports the errno left by fopen.
        fail();
    }
    // The second line's bytes above 127 mark the file as binary for tools that guess.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    begin_object(catalog_object);
    // The catalog refers forward to the page tree, which finish writes last.
    write("<< /Type /Catalog /Pages " + reference(pages_object) + " >>\nendobj\n");
}

void ImagePdfWriter::add_page(const PdfImage& image,
                              const std::function<void(const Sink&)>& write_data,
                              const TextLayer& text_layer) {
    const std::uint32_t xobject = new_object();
    // Both numbers are reserved before the image is written so that its dictionary can name the
    // length object.
    const std::uint32_t length = new_object();
    begin_object(xobject);
    write(image_dictionary(image, length));
    write("stream\n");
    // Only the bytes after "stream\n" are counted, so `data_size` excludes the newline written
    // before endstream.
    const std::uint64_t start = offset_;
    write_data([this](const std::uint8_t* bytes, std::size_t size) { write(bytes, size); });
    const std::uint64_t data_size = offset_ - start;
    write("\nendstream\nendobj\n");

    begin_object(length);
    write(std::to_string(data_size) + "\nendobj\n");

    // The callback runs after the image data, so codes are handed out in page order. Without a
    // callback, or with an empty result, no text object or font is written for the page.
    const std::string text = text_layer ? text_layer(codes_) : std::string();
    std::string contents;
    std::string fonts;
    if (!text.empty()) {
        const std::uint32_t text_object = new_object();
        write_compressed_stream(text_object, text);
        fonts += " /Font << ";
        fonts += text_layer_font;
        fonts += ' ';
        // font() writes the font objects on its first call only, after this page's text stream,
        // and returns the same number on every later call.
        fonts += reference(font());
        fonts += " >>";
        contents = reference(text_object);
    }

    const std::string width = points(image.width);
    const std::string height = points(image.height);
    // The cm operator scales the unit square of the image to the page. For example, 1275 × 1650
    // pixels draws at 612 × 792 points.
    const std::string drawing = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n";
    const std::uint32_t content = new_object();
    begin_object(content);
    write("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing +
          "\nendstream\nendobj\n");

    // The text layer, where there is one, is drawn after the picture, over it.
    std::string streams = reference(content);
    // With a text layer, /Contents becomes an array in which the image stream comes first and the
    // text stream second.
    if (!contents.empty()) {
        streams.insert(0, 1, '[');
        streams += ' ';
        streams += contents;
        streams += ']';
    }
    const std::uint32_t page = new_object();
    begin_object(page);
    std::string dictionary = "<< /Type /Page /Parent " + reference(pages_object);
    dictionary += " /MediaBox [0 0 " + width + " " + height + "] /Resources << /XObject << /Im0 ";
    dictionary += reference(xobject);
    dictionary += " >>";
    dictionary += fonts;
    dictionary += " >> /Contents ";
    dictionary += streams;
    dictionary += " >>\nendobj\n";
    write(dictionary);
    pages_.push_back(page);
}

void ImagePdfWriter::write_compressed_stream(std::uint32_t number, const std::string& data,
                                             const std::string& keys) {
    const std::string stored = compressed(data);
    begin_object(number);
    write("<< /Length " + std::to_string(stored.size()) + " /Filter /FlateDecode" + keys +
          " >>\nstream\n");
    write(stored);
    write("\nendstream\nendobj\n");
}

// All six numbers are reserved together; `to_unicode_` is only referenced here and written in
// finish.
std::uint32_t ImagePdfWriter::font() {
    if (font_ != 0) {
        return font_;
    }
    font_ = new_object();
    const std::uint32_t descendant = new_object();
    const std::uint32_t descriptor = new_object();
    const std::uint32_t file = new_object();
    const std::uint32_t glyph_map = new_object();
    to_unicode_ = new_object();
    const std::string name = "/GlyphLessFont";
    begin_object(font_);
    write("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
          " /Encoding /Identity-H /DescendantFonts [" + reference(descendant) + "] /ToUnicode " +
          reference(to_unicode_) + " >>\nendobj\n");
    begin_object(descendant);
    write("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
          " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
          " /FontDescriptor " +
          reference(descriptor) + " /DW " + std::to_string(glyphless_advance) + " /CIDToGIDMap " +
          reference(glyph_map) + " >>\nendobj\n");
    begin_object(descriptor);
    const std::string ascent = std::to_string(glyphless_ascent);
    const std::string descent = std::to_string(glyphless_descent);
    write("<< /Type /FontDescriptor /FontName " + name + " /Flags 5 /FontBBox [0 " + descent + " " +
          std::to_string(glyphless_advance) + " " + ascent + "] /ItalicAngle 0 /Ascent " + ascent +
          " /Descent " + descent + " /CapHeight " + ascent + " /StemV 80 /FontFile2 " +
          reference(file) + " >>\nendobj\n");
    const std::string font_file = glyphless_truetype_font();
    // /Length1 gives the uncompressed length of the TrueType program, which FontFile2 streams
    // carry.
    write_compressed_stream(file, font_file, " /Length1 " + std::to_string(font_file.size()));
    // The map holds two bytes for each of the 65536 codes before compression.
    write_compressed_stream(glyph_map, all_codes_to_glyph_one());
    return font_;
}

void ImagePdfWriter::finish() {
    // The ToUnicode object exists only once font() has run; otherwise `to_unicode_` was never
    // reserved.
    if (font_ != 0) {
        write_compressed_stream(to_unicode_, codes_.to_unicode_cmap());
    }
    begin_object(pages_object);
    std::string kids;
    for (const std::uint32_t page : pages_) {
        if (!kids.empty()) {
            kids += ' ';
        }
        kids += reference(page);
    }
    write("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) +
          " >>\nendobj\n");

    const std::uint64_t xref = offset_;
    // /Size counts the free entry for object 0 plus one entry per recorded object number.
    const std::size_t size = object_offsets_.size() + 1;
    std::string table = "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (const std::uint64_t object_offset : object_offsets_) {
        // Each entry is exactly 20 bytes, with 21 leaving room for snprintf's terminator.
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(object_offset));
        table += entry;
    }
    write(table);
    write("trailer\n<< /Size " + std::to_string(size) + " /Root " + reference(catalog_object) +
          " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    // stdio reports a failed write of its last buffer only when flushed (a full disk, a size
    // limit): checked here so that a short file is never committed.
    if (std::fflush(file_.get()) != 0 || std::ferror(file_.get()) != 0) {
        fail();
    }
    // The handle is released before fclose so that FileHandle does not close the stream a second
    // time.
    if (std::fclose(file_.release()) != 0) {
        fail();
    }
}

void ImagePdfWriter::write(const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, file_.get()) != size) {
        fail();
    }
    // `offset_` advances only after fwrite has taken every byte, so the recorded offsets match the
    // file.
    offset_ += size;
}

void ImagePdfWriter::begin_object(std::uint32_t number) {
    // The vector grows on demand because objects are written out of number order: object 2 is
    // written last, and objects reserved early, such as ToUnicode, are written late.
    if (object_offsets_.size() < number) {
        object_offsets_.resize(number);
    }
    object_offsets_[number - 1] = offset_;
    write(std::to_string(number) + " 0 obj\n");
}

void ImagePdfWriter::fail() const {
    throw WriteError(cannot_write(output_, system_reason(errno)));
}

}  // namespace quorvane
