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
// (DCTDecode), copied in large blocks; everything else becomes 8-bit RGB, or 8-bit grey where the
// mode can only give equal components, Flate-compressed with the PNG predictors: Paeth for RGB,
// which suits photographs and drawings alike, and for grey the best filter of each row, as PNG
// encoders choose it, which suits scans.
//
// With recognition, the page's pixels are gathered in grey as its rows are written (a JPEG
// embedded as it is is decoded for it), read once its image is in the file, and the words go
// into the page's second content stream: the page still never holds more than its grey copy.

#include "pdf_from_images.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "chunked_deflate.hpp"
#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "image/byte_source.hpp"
#include "image/image_format.hpp"
#include "image/image_mode.hpp"
#include "image/jpeg.hpp"
#include "image_pdf_writer.hpp"
#include "ocr/text_recogniser.hpp"
#include "paeth_filter.hpp"
#include "text_layer.hpp"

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
    std::uint32_t pages = 1;            // the images of the file that become pages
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

PageSource inspect(const std::string& path, const ImagePdfOptions& options) {
    return naming_memory_failure(path, [&path, &options] {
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
        const std::uint32_t count = decoder->page_count();
        if (options.all_pages) {
            page.pages = count;
        } else if (count > 1 && options.warn) {
            options.warn(Problem{"Warning", path, std::nullopt,
                                 std::to_string(count) + " pages, only the first is converted "
                                                         "(--all-pages converts them all)"});
        }
        return page;
    });
}

// True when every pixel of the mode comes out with three equal components: grey, grey over
// white, and palettes of greys.
bool gives_grey(const ImageInfo& info) {
    switch (info.mode) {
        case PixelMode::l:
        case PixelMode::la:
            return true;
        case PixelMode::p:
            return std::all_of(info.palette.begin(), info.palette.end(),
                               [](const PaletteEntry& e) { return e.r == e.g && e.g == e.b; });
        default:
            return false;
    }
}

// ITU-R BT.601 luma, rounded, as the recogniser reads pages.
void append_luma(const std::uint8_t* rgb, std::size_t pixels, std::vector<std::uint8_t>& grey) {
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        grey.push_back(
            static_cast<std::uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000));
    }
}

// Writes the decoder's current image as rows of RGB, each tagged with the PNG Paeth filter, or of
// grey when `grey`, each with the PNG filter that suits it best, into `out`; with `recognised`,
// gathers the page in grey there too.
void write_rows(const std::string& path, ImageDecoder& decoder, bool grey, ChunkedDeflate& out,
                std::vector<std::uint8_t>* recognised) {
    const ImageInfo& info = decoder.info();
    const std::size_t rgb_bytes = row_bytes(path, info.width, PixelMode::rgb);
    const std::size_t pixel_bytes = grey ? 1 : 3;
    const std::size_t stored_bytes = std::size_t{info.width} * pixel_bytes;
    std::vector<std::uint8_t> raw(row_bytes(path, info.width, info.mode));
    std::vector<std::uint8_t> rgb(rgb_bytes);
    std::vector<std::uint8_t> row(stored_bytes);
    std::vector<std::uint8_t> previous(stored_bytes, 0);
    std::vector<std::uint8_t> filtered(stored_bytes + 1);
    std::vector<std::uint8_t> trial(grey ? stored_bytes + 1 : 0);
    filtered[0] = 4;  // Paeth, for RGB rows
    if (recognised != nullptr) {
        recognised->clear();
        recognised->reserve(std::size_t{info.width} * info.height);
    }
    for (std::uint32_t y = 0; y < info.height; ++y) {
        decoder.read_row(raw.data());
        row_to_rgb(info, raw.data(), rgb.data());
        if (grey) {
            for (std::size_t x = 0; x < info.width; ++x) {
                row[x] = rgb[x * 3];
            }
        } else {
            row.assign(rgb.begin(), rgb.end());
        }
        if (recognised != nullptr) {
            append_luma(rgb.data(), info.width, *recognised);
        }
        if (grey) {
            best_filter_grey_row(row.data(), previous.data(), stored_bytes, filtered.data(),
                                 trial.data());
        } else {
            paeth_filter_row(row.data(), previous.data(), stored_bytes, pixel_bytes,
                             filtered.data() + 1);
        }
        out.write(filtered.data(), filtered.size());
        row.swap(previous);
    }
}

// The page of a JPEG embedded as it is, decoded in grey for recognition alone, and the
// resolution its file records.
std::pair<std::vector<std::uint8_t>, double> decoded_grey(const PageSource& page) {
    page.source->seek(0);
    const auto decoder = open_image(*page.source);
    const ImageInfo& info = decoder->info();
    std::vector<std::uint8_t> raw(row_bytes(page.path, info.width, info.mode));
    std::vector<std::uint8_t> rgb(row_bytes(page.path, info.width, PixelMode::rgb));
    std::vector<std::uint8_t> grey;
    grey.reserve(std::size_t{info.width} * info.height);
    for (std::uint32_t y = 0; y < info.height; ++y) {
        decoder->read_row(raw.data());
        row_to_rgb(info, raw.data(), rgb.data());
        append_luma(rgb.data(), info.width, grey);
    }
    return {std::move(grey), info.dpi};
}

// Rows of about this many bytes make one chunk of the compressed stream: large enough that
// starting each chunk with an empty dictionary costs little, small enough that a few chunks in
// flight on every core stay a few megabytes.
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

// True when a page read as it stands gave words in lines running across it, most of them in
// confident lines: it stands upright, and orientation detection (about a quarter of a page's
// time) is not needed. A page upside down reads as unsure garbage; one lying on its side is read
// by Tesseract as columns of vertical text, whose words are taller than wide. Neither passes,
// and nor does a page without words.
bool reads_upright(const ocr::PageReading& reading) {
    std::size_t confident = 0;
    std::size_t long_words = 0;
    std::size_t across = 0;
    for (const ocr::RecognisedLine& line : reading.lines) {
        confident += line.words.size();
        for (const ocr::RecognisedWord& word : line.words) {
            if (word.text.size() >= 3) {
                ++long_words;
                across += word.right - word.left > word.bottom - word.top ? 1 : 0;
            }
        }
    }
    return confident * 2 > reading.words_read && across * 2 > long_words;
}

// The text layer of a page whose grey pixels are `grey`, from a file that records
// `recorded_dpi`; empty without recognition or words. The picture is read the way up its text
// stands (found by orientation detection where the reading as it stands does not look upright),
// and the layer turned to match it.
std::string recognised_layer(const ocr::TextRecogniser& recogniser, const PdfImage& image,
                             std::vector<std::uint8_t> grey, double recorded_dpi,
                             GlyphlessCodes& codes) {
    ocr::GreyImage picture{.width = static_cast<int>(image.width),
                           .height = static_cast<int>(image.height),
                           .dpi = image_recognition_dpi(recorded_dpi),
                           .pixels = std::move(grey)};
    ocr::PageReading reading = recogniser.read_page(picture);
    ocr::QuarterTurns turns = 0;
    if (!reads_upright(reading)) {
        turns = recogniser.find_orientation(picture);
        if (turns != 0) {
            picture = turned_upright(picture, turns);
            reading = recogniser.read_page(picture);
        }
    }
    const std::vector<ocr::RecognisedLine>& lines = reading.lines;
    return text_layer_content(lines,
                              TextLayerPage{.width = image.width * 0.48,
                                            .height = image.height * 0.48,
                                            .pixels_wide = static_cast<int>(image.width),
                                            .pixels_high = static_cast<int>(image.height),
                                            .turns = turns},
                              codes);
}

void write_jpeg_page(ImagePdfWriter& writer, const PageSource& page,
                     const ImagePdfOptions& options) {
    PdfImage image;
    image.width = page.width;
    image.height = page.height;
    image.coding = PdfImage::Coding::jpeg;
    image.grey = page.jpeg->components == 1;
    const auto layer = [&](GlyphlessCodes& codes) -> std::string {
        return naming_memory_failure(page.path, [&] {
            auto [grey, dpi] = decoded_grey(page);
            return recognised_layer(*options.ocr, image, std::move(grey), dpi, codes);
        });
    };
    writer.add_page(
        image,
        [&page](const ImagePdfWriter::Sink& sink) {
            naming_memory_failure(page.path, [&] {
                page.source->seek(0);
                copy_whole_jpeg(*page.source, *page.jpeg, sink);
            });
        },
        options.ocr != nullptr ? ImagePdfWriter::TextLayer(layer) : ImagePdfWriter::TextLayer());
}

// Every page of the file that is to be converted, one decoder going through them in order.
void write_decoded_pages(ImagePdfWriter& writer, const PageSource& page,
                         const ImagePdfOptions& options) {
    naming_memory_failure(page.path, [&] {
        page.source->seek(0);
        const auto decoder = open_image(*page.source);
        std::vector<std::uint8_t> grey;
        for (std::uint32_t index = 0; index < page.pages; ++index) {
            if (index > 0) {
                decoder->next_page();
            }
            PdfImage image;
            image.width = decoder->info().width;
            image.height = decoder->info().height;
            image.grey = gives_grey(decoder->info());
            const double dpi = decoder->info().dpi;
            const auto layer = [&](GlyphlessCodes& codes) -> std::string {
                return recognised_layer(*options.ocr, image, std::move(grey), dpi, codes);
            };
            writer.add_page(
                image,
                [&](const ImagePdfWriter::Sink& sink) {
                    ChunkedDeflate deflate(sink, chunk_bytes);
                    write_rows(page.path, *decoder, image.grey, deflate,
                               options.ocr != nullptr ? &grey : nullptr);
                    deflate.finish();
                },
                options.ocr != nullptr ? ImagePdfWriter::TextLayer(layer)
                                       : ImagePdfWriter::TextLayer());
        }
    });
}

void write_pdf(const std::vector<PageSource>& pages, const SafeOutput& target,
               const ImagePdfOptions& options) {
    ImagePdfWriter writer(target.temp_path(), target.output_path());
    for (const PageSource& page : pages) {
        if (page.jpeg) {
            write_jpeg_page(writer, page, options);
        } else {
            write_decoded_pages(writer, page, options);
        }
    }
    writer.finish();
}

}  // namespace

int image_recognition_dpi(double recorded_dpi) {
    constexpr double least_scanner_dpi = 100;
    constexpr double most_dpi = 2400;  // the most Tesseract accepts
    constexpr int unrecorded_dpi = 200;
    if (!(recorded_dpi >= least_scanner_dpi)) {
        return unrecorded_dpi;
    }
    return static_cast<int>(std::lround(std::min(recorded_dpi, most_dpi)));
}

void pdf_from_images(const std::vector<std::string>& files, const std::string& output,
                     const ImagePdfOptions& options) {
    if (files.empty()) {
        throw ConversionError("No images selected.");
    }
    std::vector<PageSource> pages;
    pages.reserve(files.size());
    for (const std::string& file : files) {
        pages.push_back(inspect(file, options));
    }
    SafeOutput target(output);
    write_pdf(pages, target, options);
    target.commit();
}

}  // namespace quorvane
