#include "image_pdf_writer.hpp"

#include <cerrno>

#include "core/errors.hpp"

namespace quorvane {

namespace {

// Object 1 is the catalog, 2 the page tree; each page then takes four: the page, its content
// stream, its image and the image's length.
constexpr std::uint32_t catalog_object = 1;
constexpr std::uint32_t pages_object = 2;
constexpr std::uint32_t objects_per_page = 4;

// Pixels at 150 per inch in points (72 per inch): n × 0.48, written exactly.
std::string points(std::uint32_t pixels) {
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

std::string image_dictionary(const PdfImage& image, std::uint32_t length_object) {
    std::string dict = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                       " /Height " + std::to_string(image.height) +
                       " /BitsPerComponent 8 /ColorSpace " +
                       (image.grey ? "/DeviceGray" : "/DeviceRGB");
    if (image.coding == PdfImage::Coding::jpeg) {
        dict += " /Filter /DCTDecode";
    } else {
        dict +=
            " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3"
            " /BitsPerComponent 8 /Columns " +
            std::to_string(image.width) + " >>";
    }
    return dict + " /Length " + reference(length_object) + " >>\n";
}

}  // namespace

ImagePdfWriter::ImagePdfWriter(const std::string& file, std::string output)
    : output_(std::move(output)), file_(std::fopen(file.c_str(), "wb")) {
    if (!file_) {
        fail();
    }
    // The second line's bytes above 127 mark the file as binary for tools that guess.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    begin_object(catalog_object);
    write("<< /Type /Catalog /Pages " + reference(pages_object) + " >>\nendobj\n");
}

void ImagePdfWriter::add_page(const PdfImage& image,
                              const std::function<void(const Sink&)>& write_data) {
    const auto page = static_cast<std::uint32_t>(2 + pages_.size() * objects_per_page + 1);
    const std::uint32_t content = page + 1;
    const std::uint32_t xobject = page + 2;
    const std::uint32_t length = page + 3;
    const std::string width = points(image.width);
    const std::string height = points(image.height);

    begin_object(page);
    write("<< /Type /Page /Parent " + reference(pages_object) + " /MediaBox [0 0 " + width + " " +
          height + "] /Resources << /XObject << /Im0 " + reference(xobject) + " >> >> /Contents " +
          reference(content) + " >>\nendobj\n");

    const std::string drawing = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n";
    begin_object(content);
    write("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing +
          "\nendstream\nendobj\n");

    begin_object(xobject);
    write(image_dictionary(image, length));
    write("stream\n");
    const std::uint64_t start = offset_;
    write_data([this](const std::uint8_t* bytes, std::size_t size) { write(bytes, size); });
    const std::uint64_t data_size = offset_ - start;
    write("\nendstream\nendobj\n");

    begin_object(length);
    write(std::to_string(data_size) + "\nendobj\n");
    pages_.push_back(page);
}

void ImagePdfWriter::finish() {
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
    const std::size_t size = object_offsets_.size() + 1;
    std::string table = "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (const std::uint64_t object_offset : object_offsets_) {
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
    if (std::fclose(file_.release()) != 0) {
        fail();
    }
}

void ImagePdfWriter::write(const void* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, file_.get()) != size) {
        fail();
    }
    offset_ += size;
}

void ImagePdfWriter::begin_object(std::uint32_t number) {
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
