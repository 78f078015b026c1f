// Images to PDF. Every input is opened first and its header read, so that a file that is not an
// image, or is damaged in its header, stops the call before anything is written; a JPEG to be
// embedded as it is has its scan data checked then too, since nothing decodes it later. The pages
// are then produced while qpdf writes the file: a stream data provider decodes one row at a time,
// lays it onto white where the mode says so, and compresses it, so memory stays near one
// compressed page (which qpdf holds to learn its length) rather than one decoded image. A row
// that turns out to be damaged fails the write, and SafeOutput leaves the output untouched.
//
// Pages are stored losslessly: a JPEG whose pixels need no change is embedded byte for byte
// (DCTDecode); everything else becomes 8-bit RGB, Flate-compressed with the PNG Paeth predictor,
// which suits photographs and drawings alike.

#include "pdf_from_images.hpp"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "errors.hpp"
#include "image/byte_source.hpp"
#include "image/image_format.hpp"
#include "image/image_mode.hpp"
#include "image/jpeg.hpp"
#include "safe_output.hpp"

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

std::uint8_t paeth(int left, int up, int up_left) {
    const int p = left + up - up_left;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - up);
    const int pc = std::abs(p - up_left);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left);
}

// Writes a decoded image as RGB rows, each tagged with the PNG Paeth filter, into `out`.
void write_rgb_rows(const PageSource& page, Pipeline& out) {
    page.source->seek(0);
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
        for (std::size_t i = 0; i < rgb_bytes; ++i) {
            const int left = i >= 3 ? row[i - 3] : 0;
            const int up_left = i >= 3 ? previous[i - 3] : 0;
            filtered[i + 1] = static_cast<std::uint8_t>(row[i] - paeth(left, previous[i], up_left));
        }
        out.write(filtered.data(), filtered.size());
        row.swap(previous);
    }
}

// Produces every page's image data while qpdf writes the file. An error of ours must not be
// lost in qpdf's own wrapping, so it is kept here and rethrown once qpdf has given up.
class PageData final : public QPDFObjectHandle::StreamDataProvider {
  public:
    void add(QPDFObjGen id, const PageSource& page) { pages_.emplace(id, &page); }

    void provideStreamData(QPDFObjGen const& id, Pipeline* pipeline) override {
        const PageSource& page = *pages_.at(id);
        try {
            naming_memory_failure(page.path, [&page, pipeline] {
                if (page.jpeg) {
                    page.source->seek(0);
                    copy_whole_jpeg(*page.source, *page.jpeg,
                                    [pipeline](const std::uint8_t* bytes, std::size_t size) {
                                        pipeline->write(bytes, size);
                                    });
                    pipeline->finish();
                    return;
                }
                Pl_Flate deflate("image rows", pipeline, Pl_Flate::a_deflate);
                write_rgb_rows(page, deflate);
                deflate.finish();
            });
        } catch (...) {
            failure_ = std::current_exception();
            throw std::runtime_error("image data failed");
        }
    }

    void rethrow_failure() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

  private:
    std::map<QPDFObjGen, const PageSource*> pages_;
    std::exception_ptr failure_;
};

// Pixels at 150 per inch in points (72 per inch): n × 0.48, written exactly.
std::string points(std::uint32_t pixels) {
    const std::uint64_t hundredths = std::uint64_t{pixels} * 48;
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu",
                  static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
    return text;
}

QPDFObjectHandle image_stream(QPDF& pdf, const PageSource& page,
                              const std::shared_ptr<PageData>& data) {
    auto image = QPDFObjectHandle::newStream(&pdf);
    auto dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    const bool grey = page.jpeg && page.jpeg->components == 1;
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(grey ? "/DeviceGray" : "/DeviceRGB"));
    if (page.jpeg) {
        image.replaceStreamData(data, QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
    } else {
        auto parms = QPDFObjectHandle::newDictionary();
        parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
        parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(3));
        parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(page.width));
        image.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), parms);
    }
    data->add(image.getObjGen(), page);
    return image;
}

void add_page(QPDF& pdf, const PageSource& page, const std::shared_ptr<PageData>& data) {
    const std::string width = points(page.width);
    const std::string height = points(page.height);
    auto content =
        QPDFObjectHandle::newStream(&pdf, "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n");
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image_stream(pdf, page, data));
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    auto box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::parse(width));
    box.appendItem(QPDFObjectHandle::parse(height));
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    dict.replaceKey("/MediaBox", box);
    dict.replaceKey("/Contents", content);
    dict.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(pdf.makeIndirectObject(dict), false);
}

void write_pdf(const std::vector<PageSource>& pages, const SafeOutput& target) {
    QPDF pdf;
    pdf.emptyPDF();
    auto data = std::make_shared<PageData>();
    for (const PageSource& page : pages) {
        add_page(pdf, page, data);
    }
    try {
        // qpdf ignores the result of closing a file it opened itself, and stdio reports a failed
        // write of its last buffer only then (a full disk, a size limit): the file is opened
        // here and flushed and checked before it is closed, so a short file is never committed.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            QUtil::safe_fopen(target.temp_path().c_str(), "wb"), std::fclose);
        QPDFWriter writer(pdf);
        writer.setOutputFile(target.output_path().c_str(), file.get(), false);
        // The image data is written exactly as produced; only the page contents get compressed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(true);
        // The trailer's /ID from the file's content, not from the time and the path: the same
        // images give the same bytes in every run, folder and machine.
        writer.setDeterministicID(true);
        writer.write();
        if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
            throw std::runtime_error(std::strerror(errno));
        }
    } catch (const std::exception& error) {
        data->rethrow_failure();
        throw WriteError("Cannot write " + target.output_path() + ": " + error.what());
    }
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
