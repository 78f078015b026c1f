// Images to PDF. Every input is opened first and its header read, so that a file that is not an
// image, or is damaged in its header, stops the call before anything is written; a JPEG to be
// embedded as it is has its scan data checked then too, since nothing decodes it later. The pages
// are then produced as the file is written: each image is decoded one row at a time, laid onto
// white where the mode says so, filtered and compressed on the process's pool of compression
// threads, and its stream goes to the file as it is made (image_pdf_writer.hpp), so memory stays
// near a few chunks of rows whatever the size of the page. A row that turns out to be damaged fails
// the write, and SafeOutput leaves the output untouched.
//
// Pages are stored losslessly: a JPEG whose pixels need no change is embedded byte for byte
// (DCTDecode), copied in large blocks; everything else becomes 8-bit RGB, Flate-compressed with
// the PNG Paeth predictor, which suits photographs and drawings alike.

#include "pdf_from_images.hpp"

#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "chunked_deflate.hpp"
#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "image/byte_source.hpp"
#include "image/image_format.hpp"
#include "image/image_mode.hpp"
#include "image/jpeg.hpp"
#include "image_pdf_writer.hpp"
#include "paeth_filter.hpp"

namespace quorvane {

namespace {

using namespace image;

// One input as inspected before writing.
struct PageSource {
    std::string path;
    // Opened when the image is inspected and read again, from the start, when its page is
    // written: each input is opened once.
    std::unique_ptr<FileSource> source;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<JpegEmbedding> jpeg;  // set when the file is embedded as it is
};

// Runs `body`, turning a failed allocation into an error that names the image.
template <class Body>
auto naming_memory_failure(const std::string& path, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw ImageError(path + ": not enough memory to decode the image");
    }
}

PageSource inspect(const std::string& path) {
    return naming_memory_failure(path, [&path] {
        PageSource page;
        page.path = path;
        page.source = std::make_unique<FileSource>(path);
        FileSource& source = *page.source;
        if (detect_format(source) == ImageFormat::jpeg) {
            source.seek(0);
            const JpegEmbedding jpeg = inspect_jpeg(source);
            if (jpeg.possible) {
                page.width = jpeg.width;
                page.height = jpeg.height;
                page.jpeg = jpeg;
                return page;
            }
        }
        source.seek(0);
        const auto decoder = open_image(source);
        page.width = decoder->info().width;
        page.height = decoder->info().height;
        // Found now, before anything is written, rather than when the page's rows are made.
        row_bytes(path, page.width, PixelMode::rgb);
        return page;
    });
}

// Writes a decoded image as RGB rows, each tagged with the PNG Paeth filter, into `out`.
void write_rgb_rows(const PageSource& page, ChunkedDeflate& out) {
    const auto decoder = open_image(*page.source);
    const ImageInfo& info = decoder->info();
    const std::size_t rgb_bytes = row_bytes(page.path, info.width, PixelMode::rgb);
    std::vector<std::uint8_t> raw(row_bytes(page.path, info.width, info.mode));
    std::vector<std::uint8_t> row(rgb_bytes);
    std::vector<std::uint8_t> previous(rgb_bytes, 0);
    std::vector<std::uint8_t> filtered(rgb_bytes + 1);
    filtered[0] = 4;  // Paeth
    for (std::uint32_t y = 0; y < info.height; ++y) {
        decoder->read_row(raw.data());
        row_to_rgb(info, raw.data(), row.data());
        paeth_filter_rgb_row(row.data(), previous.data(), rgb_bytes, filtered.data() + 1);
        out.write(filtered.data(), filtered.size());
        row.swap(previous);
    }
}

// Rows of about this many bytes make one chunk of the compressed stream: large enough that
// starting each chunk with an empty dictionary costs little, small enough that a few chunks in
// flight on every core stay a few megabytes.
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

void write_image_data(const PageSource& page, const ImagePdfWriter::Sink& sink) {
    naming_memory_failure(page.path, [&page, &sink] {
        page.source->seek(0);
        if (page.jpeg) {
            copy_whole_jpeg(*page.source, *page.jpeg, sink);
            return;
        }
        ChunkedDeflate deflate(sink, chunk_bytes);
        write_rgb_rows(page, deflate);
        deflate.finish();
    });
}

PdfImage pdf_image(const PageSource& page) {
    PdfImage image;
    image.width = page.width;
    image.height = page.height;
    if (page.jpeg) {
        image.coding = PdfImage::Coding::jpeg;
        image.grey = page.jpeg->components == 1;
    }
    return image;
}

void write_pdf(const std::vector<PageSource>& pages, const SafeOutput& target) {
    ImagePdfWriter writer(target.temp_path(), target.output_path());
    for (const PageSource& page : pages) {
        writer.add_page(pdf_image(page), [&page](const ImagePdfWriter::Sink& sink) {
            write_image_data(page, sink);
        });
    }
    writer.finish();
}

}  // namespace

void pdf_from_images(const std::vector<std::string>& files, const std::string& output) {
    if (files.empty()) {
        throw ConversionError("No images selected.");
    }
    std::vector<PageSource> pages;
    pages.reserve(files.size());
    for (const std::string& file : files) {
        pages.push_back(inspect(file));
    }
    SafeOutput target(output);
    write_pdf(pages, target);
    target.commit();
}

}  // namespace quorvane
