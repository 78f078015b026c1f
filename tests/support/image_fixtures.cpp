/*
 * Encodes small images to in-memory files for tests and returns each as a byte string. PNG, JPEG,
 * TIFF and WebP go through their libraries, while BMP headers are written by hand. It also reads
 * the single image back out of each page of a PDF and runs outside checkers over a PDF. The
 * encoders take the caller's samples as rows packed one after another, and the PNG and TIFF paths
 * work out the row stride as the buffer size divided by the height.
 */
#include "image_fixtures.hpp"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "temp_dir.hpp"

namespace quorvane::testing {

namespace {

void append_png(png_structp png, png_bytep data, png_size_t size) {
    // libpng's write callback: the io pointer set by png_set_write_fn is the output string, and
    // each chunk is appended to it.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

void put16(std::string& s, std::uint32_t v) {
    // Low byte first: 0x1234 gives bytes 0x34 then 0x12.
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& s, std::uint32_t v) {
    // Two little-endian halves, so 0x11223344 gives bytes 44 33 22 11.
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

}  // namespace

std::string png_bytes(const PngFixture& fixture) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back here; the structs are freed before the error becomes
    // an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    png_set_write_fn(png, &out, append_png, nullptr);
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bit_depth, fixture.colour_type,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& c : fixture.palette) {
        palette.push_back({c[0], c[1], c[2]});
    }
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!fixture.palette_alpha.empty()) {
        png_set_tRNS(png, info, fixture.palette_alpha.data(),
                     static_cast<int>(fixture.palette_alpha.size()), nullptr);
    }
    if (fixture.colour_key) {
        png_color_16 key{};
        // The grey key and red both come from the first entry, so one key serves both grey and RGB
        // images.
        key.gray = (*fixture.colour_key)[0];
        key.red = (*fixture.colour_key)[0];
        key.green = (*fixture.colour_key)[1];
        key.blue = (*fixture.colour_key)[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Bytes per row come from the buffer: 12 bytes over 3 rows gives 4 per row.
    const std::size_t stride = fixture.rows.size() / fixture.height;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < fixture.height; ++y) {
        rows.push_back(const_cast<png_bytep>(fixture.rows.data() + y * stride));
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string jpeg_bytes(std::uint32_t width, std::uint32_t height, int components,
                       const std::vector<std::uint8_t>& samples, bool progressive, int quality,
                       int exif_orientation) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // 1 component is grey, 3 is RGB, and any other count is treated as CMYK.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    if (exif_orientation != 0) {
        // "Exif\0\0", a little-endian TIFF header and one IFD entry: Orientation (0x0112), SHORT.
        const unsigned char exif[] = {
            'E', 'x',  'i', 'f', 0,
            0,   'I',  'I', 42,  0,
            8,   0,    0,   0,   1,
            0,   0x12, 1,   3,   0,
            1,   0,    0,   0,   static_cast<unsigned char>(exif_orientation),
            0,   0,    0,   0,   0,
            0,   0};
        // The marker is written after jpeg_start_compress and before any scanline, where libjpeg
        // accepts markers, and it lands as an APP1 segment.
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<std::uint8_t> row(std::size_t{width} * components);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::uint8_t v = samples[y * row.size() + i];
            // CMYK samples go out inverted as 255 - v, so 0 is stored as 255; grey and RGB samples
            // are copied unchanged.
            row[i] = components == 4 ? static_cast<std::uint8_t>(255 - v) : v;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    // jpeg_mem_dest allocates the buffer with malloc, so it is released with std::free after the
    // copy into out.
    std::free(buffer);
    return out;
}

std::string tiff_bytes(const std::vector<TiffPage>& pages) {
    TempDir dir;
    const std::string path = dir.file("fixture.tif");
    // libtiff writes to a path, so the pages go to a file in a temporary directory and are read
    // back as bytes.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (const TiffPage& page : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Tile 0 means strips of rows_per_strip rows; otherwise the page uses square tiles of that
        // size.
        if (page.tile == 0) {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rows_per_strip);
        } else {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tile);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tile);
        }
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        if (page.extra_sample >= 0) {
            std::uint16_t extra = static_cast<std::uint16_t>(page.extra_sample);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (!page.colormap.empty()) {
            const std::size_t n = page.colormap.size() / 3;
            // The colormap holds all reds, then all greens, then all blues, each a third of the
            // vector.
            TIFFSetField(tiff, TIFFTAG_COLORMAP, page.colormap.data(), page.colormap.data() + n,
                         page.colormap.data() + 2 * n);
        }
        const std::size_t stride = page.data.size() / page.height;
        if (page.tile == 0) {
            for (std::uint32_t y = 0; y < page.height; ++y) {
                TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(page.data.data() + y * stride), y,
                                  0);
            }
        } else {
            // 8-bit samples only: copy each tile out of the image, padding with zeros.
            const std::size_t pixel = static_cast<std::size_t>(page.samples);
            // One tile buffer is reused and zeroed before each tile, so parts past the image edge
            // stay 0. With width 5 and tile 4, the second tile column takes only x = 4.
            std::vector<std::uint8_t> tile(std::size_t{page.tile} * page.tile * pixel);
            for (std::uint32_t ty = 0; ty < page.height; ty += page.tile) {
                for (std::uint32_t tx = 0; tx < page.width; tx += page.tile) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (std::uint32_t y = ty; y < std::min(ty + page.tile, page.height); ++y) {
                        for (std::uint32_t x = tx; x < std::min(tx + page.tile, page.width); ++x) {
                            std::copy_n(page.data.data() + y * stride + x * pixel, pixel,
                                        tile.data() + ((y - ty) * page.tile + (x - tx)) * pixel);
                        }
                    }
                    TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
                }
            }
        }
        // Each page closes its own directory, so the file holds one directory per page.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return read_file(path);
}

std::string webp_bytes(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& pixels, bool alpha) {
    std::uint8_t* output = nullptr;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // Lossless encoding, with rows w * 4 bytes apart for RGBA or w * 3 for RGB; libwebp allocates
    // output, which WebPFree releases.
    const std::size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), w, h, w * 4, &output)
                                   : WebPEncodeLosslessRGB(pixels.data(), w, h, w * 3, &output);
    std::string out(reinterpret_cast<char*>(output), size);
    WebPFree(output);
    return out;
}

std::string animated_webp_bytes(std::uint32_t width, std::uint32_t height,
                                const std::vector<std::vector<std::uint8_t>>& rgba_frames) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const auto& frame : rgba_frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = w;
        picture.height = h;
        WebPPictureImportRGBA(&picture, frame.data(), w * 4);
        // Frames start 100 ms apart: 0, 100, 200 and so on.
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame ends the animation, and its timestamp gives the last frame a length of 100 ms.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

std::string bmp_bytes(const BmpFixture& fixture) {
    std::string info;
    // A 12-byte header uses 16-bit width and height and three-byte palette entries. Any other size
    // uses 32-bit fields and four-byte entries.
    const bool core = fixture.header_size == 12;
    put32(info, fixture.header_size);
    if (core) {
        put16(info, static_cast<std::uint32_t>(fixture.width));
        put16(info, static_cast<std::uint32_t>(fixture.height));
        put16(info, 1);
        put16(info, static_cast<std::uint32_t>(fixture.bits));
    } else {
        put32(info, static_cast<std::uint32_t>(fixture.width));
        put32(info, static_cast<std::uint32_t>(fixture.height));
        put16(info, 1);
        put16(info, static_cast<std::uint32_t>(fixture.bits));
        put32(info, fixture.compression);
        put32(info, static_cast<std::uint32_t>(fixture.pixels.size()));
        put32(info, 3780);
        put32(info, 3780);
        put32(info, static_cast<std::uint32_t>(fixture.palette.size()));
        put32(info, 0);
        // Bytes past the fixed 40 are filled with masks[0] to masks[3] and then zeros until
        // header_size is reached. For example, 108 gets four masks and 52 zero bytes.
        for (std::size_t i = 0; info.size() < fixture.header_size; ++i) {
            put32(info, i < 4 ? fixture.masks[i] : 0);
        }
        // With a 40-byte header, compression 3 puts three masks right after it and compression 6
        // puts four.
        if (fixture.header_size == 40 && (fixture.compression == 3 || fixture.compression == 6)) {
            for (int i = 0; i < (fixture.compression == 6 ? 4 : 3); ++i) {
                put32(info, fixture.masks[i]);
            }
        }
    }
    for (const auto& c : fixture.palette) {
        // Palette entries are written blue, green, red.
        info += static_cast<char>(c[2]);
        info += static_cast<char>(c[1]);
        info += static_cast<char>(c[0]);
        if (!core) {
            info += '\0';
        }
    }
    std::string file = "BM";
    // The 14 bytes are the file header: "BM", the total size, a zero field and the pixel offset. A
    // 40-byte header with two palette colours gives an offset of 14 + 48 = 62.
    put32(file, static_cast<std::uint32_t>(14 + info.size() + fixture.pixels.size()));
    put32(file, 0);
    put32(file, static_cast<std::uint32_t>(14 + info.size()));
    return file + info + fixture.pixels;
}

std::array<int, 3> PdfPage::rgb(std::uint32_t x, std::uint32_t y) const {
    if (colour_space == "/DeviceGray") {
        // DeviceGray holds one byte per pixel, and anything else is read as three; at() throws on
        // a point past the data.
        const int grey = static_cast<unsigned char>(data.at(std::size_t{y} * image_width + x));
        return {grey, grey, grey};
    }
    const std::size_t i = (std::size_t{y} * image_width + x) * 3;
    return {static_cast<unsigned char>(data.at(i)), static_cast<unsigned char>(data.at(i + 1)),
            static_cast<unsigned char>(data.at(i + 2))};
}

std::vector<PdfPage> read_pdf_pages(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<PdfPage> pages;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PdfPage result;
        auto box = page.getObjectHandle().getKey("/MediaBox");
        // Width and height are kept as PDF text, e.g. "612", not as numbers.
        result.width = box.getArrayItem(2).unparse();
        result.height = box.getArrayItem(3).unparse();
        auto images = page.getImages();
        // Each page must carry exactly one image, or runtime_error is thrown.
        if (images.size() != 1) {
            throw std::runtime_error("expected one image on the page");
        }
        auto image = images.begin()->second;
        auto dict = image.getDict();
        result.filter = dict.getKey("/Filter").unparse();
        result.colour_space = dict.getKey("/ColorSpace").unparse();
        result.image_width = static_cast<std::uint32_t>(dict.getKey("/Width").getIntValue());
        result.image_height = static_cast<std::uint32_t>(dict.getKey("/Height").getIntValue());
        auto raw = image.getRawStreamData();
        result.raw.assign(reinterpret_cast<char*>(raw->getBuffer()), raw->getSize());
        // JPEG data is kept only as raw bytes; other filters are decoded into data.
        if (result.filter != "/DCTDecode") {
            auto data = image.getStreamData(qpdf_dl_generalized);
            result.data.assign(reinterpret_cast<char*>(data->getBuffer()), data->getSize());
        }
        pages.push_back(std::move(result));
    }
    return pages;
}

std::string viewer_complaints(const std::string& path) {
    TempDir dir;
    const std::string log = dir.file("log.txt");
    // mutool draw renders every page at 20 dpi into the temp directory, and pdfinfo then reads the
    // file. Only their stderr reaches the log, with pdfinfo's appended after mutool's.
    const std::string command = "mutool draw -q -N -r 20 -o " + dir.file("page%d.png") + " '" +
                                path + "' 2>" + log + " >/dev/null; pdfinfo '" + path + "' 2>>" +
                                log + " >/dev/null";
    std::system(command.c_str());
    // Empty when neither tool wrote to stderr.
    return read_file(log);
}

std::string qpdf_complaints(const std::string& path) {
    QPDFJob job;
    std::ostringstream out;
    job.getLogger()->setOutputStreams(&out, &out);
    job.initializeFromArgv(
        std::vector<const char*>{"qpdf", "--check", path.c_str(), nullptr}.data());
    job.run();
    // The output of qpdf --check is returned only when its exit code is nonzero; a passing check
    // gives an empty string.
    return job.getExitCode() == 0 ? std::string() : out.str();
}

}  // namespace quorvane::testing
