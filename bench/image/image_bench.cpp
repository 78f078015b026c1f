// Images to PDF: time and peak memory for a 24-megapixel JPEG, an 8000 x 8000 RGBA PNG, a
// 20-page TIFF and a folder of 200 small mixed images. Beside the JPEG, for comparison: a plain
// copy of its bytes, the check of its scan data alone (what embedding it as it is adds), and a
// full decode of it row by row. Every case runs in a fresh child process (this program run
// again with --run), so its peak resident memory is its own and not the generator's.
//
// Then each figure beside the tool people would otherwise use, in turn in one run (ours, the
// peer, ours, the peer...; the machine is shared and noisy), as the median of the paired ratios:
// the PNG against ImageMagick, the JPEG against djpeg's check plus a copy and against img2pdf,
// the JPEG's peak memory against that of a 1-pixel PNG, and a loop of one-file `extract` calls
// against the same loop of `mutool draw -F txt`. A peer that is not installed is skipped and
// named. Naming cases on the command line runs only those (`image_bench jpeg png-vs-imagemagick`);
// `--rounds N` sets the number of paired runs (3).
//
// The inputs are generated once into ./image-bench-data with "photo-like" content: two slow
// sine waves per channel (large smooth areas), a finer diagonal wave (edges), and uniform
// noise of +-10 per sample (sensor noise, which is what keeps photographs from compressing
// well). The PNG's alpha is a radial ramp, fully opaque in the middle.

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "batch/convert_one.hpp"
#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "image/byte_source.hpp"
#include "image/decoders.hpp"
#include "image/image_mode.hpp"
#include "image/jpeg.hpp"
#include "image_pdf/pdf_from_images.hpp"

namespace fs = std::filesystem;

namespace {

// All generated inputs and the out subfolder live under this relative path, so the program must
// run from the same working directory each time for its inputs to be reused.
const fs::path data_dir = "image-bench-data";

// Photo-like samples for one row, `channels` interleaved (the fourth, if any, is alpha).
class PhotoRows {
  public:
    // The seed is multiplied by an odd constant and offset before it becomes the generator state,
    // so different seeds (1, 2, 3... for pages and files) start from different states and give
    // different noise.
    PhotoRows(std::uint32_t width, std::uint32_t height, int channels, std::uint32_t seed = 1)
        : width_(width), height_(height), channels_(channels), state_(seed * 2654435761u + 1) {}

    // Fills width × channels bytes for row y. Colour channel c shifts the phase of both slow waves
    // by c and tilts the diagonal wave to x + y·(c+1), so the three channels differ. Colour values
    // stay within 128 ± (80 + 30 + 10), that is 8 to 248, so the final clamp never changes a
    // colour sample.
    void row(std::uint32_t y, std::uint8_t* out) {
        for (std::uint32_t x = 0; x < width_; ++x) {
            for (int c = 0; c < channels_; ++c) {
                double v;
                // Alpha depends only on the distance r from the centre in units of the image size:
                // 1.6 − 3r is at least 1 (alpha 255) for r ≤ 0.2 and at most 0 for r ≥ about
                // 0.533. An 8000-pixel square is therefore opaque within 1600 pixels of the centre
                // and fully transparent in the corners, where r is about 0.707.
                if (c == 3) {
                    const double dx = x / double(width_) - 0.5;
                    const double dy = y / double(height_) - 0.5;
                    v = 255 * std::clamp(1.6 - 3 * std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
                } else {
                    v = 128 + 80 * std::sin(x * 0.0021 + c) * std::cos(y * 0.0017 - c) +
                        30 * std::sin((x + y * (c + 1)) * 0.013) + noise();
                }
                *out++ = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    }

  private:
    // A 32-bit xorshift step (shifts 13, 17, 5); the remainder by 21 is 0 to 20, so the result is
    // a whole number from −10 to +10, drawn once per colour sample.
    double noise() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int>(state_ % 21) - 10;
    }

    // width_ and height_ serve only the alpha ramp; state_ advances from row to row, so rows must
    // be requested in order 0, 1, 2... to reproduce the same image.
    std::uint32_t width_, height_;
    int channels_;
    std::uint32_t state_;
};

// Encodes width × height RGB at the given libjpeg quality one scanline at a time, so only one row
// is held in memory; errors go through libjpeg's standard handler.
void write_jpeg(const fs::path& path, std::uint32_t width, std::uint32_t height, int quality) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
    // before it, and the quality after it so the defaults do not replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    PhotoRows photo(width, height, 3);
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        photo.row(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// An 8-bit PNG, RGB for 3 channels and RGBA for 4, not interlaced, written row by row at zlib
// compression level 3 of 0 to 9.
void write_png(const fs::path& path, std::uint32_t width, std::uint32_t height, int channels,
               std::uint32_t seed = 1) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, width, height, 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    PhotoRows photo(width, height, channels, seed);
    std::vector<std::uint8_t> row(std::size_t{width} * channels);
    for (std::uint32_t y = 0; y < height; ++y) {
        photo.row(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Writes `pages` images of 8-bit interleaved RGB, LZW-compressed in strips of 16 rows; each page
// is seeded with its number plus one, so no two pages are alike.
void write_tiff(const fs::path& path, std::uint32_t width, std::uint32_t height, int pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        PhotoRows photo(width, height, 3, static_cast<std::uint32_t>(page + 1));
        for (std::uint32_t y = 0; y < height; ++y) {
            photo.row(y, row.data());
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        // TIFFWriteDirectory closes the current page and starts a new one, which is why every tag
        // is set again at the top of the loop.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

// An uncompressed 24-bit BMP built by hand: a 14-byte file header and a 40-byte info header (54
// bytes, hence the pixel offset 54), then `height` rows each padded to a multiple of 4 bytes.
void write_bmp(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    // Rows round up to 4 bytes: width 640 gives 1920 bytes, already a multiple of 4, while width 5
    // gives 15, rounded to 16.
    const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
    std::string header = "BM";
    // Appends v in little-endian order over `bytes` bytes, the byte order every BMP header field
    // uses.
    auto put = [&header](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            header += static_cast<char>(v >> (8 * i) & 0xFF);
        }
    };
    put(54 + stride * height, 4), put(0, 4), put(54, 4);
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2), put(0, 4);
    put(stride * height, 4), put(3780, 4), put(3780, 4), put(0, 4), put(0, 4);
    std::ofstream out(path, std::ios::binary);
    out << header;
    PhotoRows photo(width, height, 3, 7);
    // The row holds stride bytes and starts zeroed; PhotoRows writes only width × 3 of them, so
    // the padding bytes stay zero in every row.
    std::vector<std::uint8_t> row(stride, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        photo.row(y, row.data());
        // BMP stores each pixel as blue, green, red, so red and blue are swapped in place before
        // the row is written.
        for (std::uint32_t x = 0; x < width; ++x) {
            std::swap(row[3 * x], row[3 * x + 2]);
        }
        out.write(reinterpret_cast<const char*>(row.data()), stride);
    }
}

// WebPEncodeRGB takes the whole picture at once, so all width × height × 3 bytes are built in
// memory first (921,600 for 640 × 480); the encoder allocates the output, which is released with
// WebPFree after it is written.
void write_webp(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 3);
    PhotoRows photo(width, height, 3, 5);
    for (std::uint32_t y = 0; y < height; ++y) {
        photo.row(y, pixels.data() + std::size_t{y} * width * 3);
    }
    std::uint8_t* output = nullptr;
    const std::size_t size =
        WebPEncodeRGB(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(width * 3), 80, &output);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
}

// Each input is generated only when its file is missing, so later runs reuse it; removing
// image-bench-data forces everything to be generated again.
void generate_inputs() {
    fs::create_directories(data_dir / "folder");
    if (!fs::exists(data_dir / "photo-24mp.jpg")) {
        std::cerr << "generating the 24-megapixel JPEG...\n";
        write_jpeg(data_dir / "photo-24mp.jpg", 6000, 4000, 90);
    }
    if (!fs::exists(data_dir / "rgba-8000.png")) {
        std::cerr << "generating the 8000 x 8000 RGBA PNG...\n";
        write_png(data_dir / "rgba-8000.png", 8000, 8000, 4);
    }
    if (!fs::exists(data_dir / "pixel.png")) {
        write_png(data_dir / "pixel.png", 1, 1, 3);
    }
    if (!fs::exists(data_dir / "pages-20.tif")) {
        std::cerr << "generating the 20-page TIFF...\n";
        write_tiff(data_dir / "pages-20.tif", 2400, 1600, 20);
    }
    // The folder counts as complete when its last file exists: i = 199 gives 199 % 5 = 4, the WebP
    // case. The 200 files cycle through five formats by i % 5, 40 of each, and the PNGs use i as
    // their seed.
    if (!fs::exists(data_dir / "folder" / "image-199.webp")) {
        std::cerr << "generating 200 small mixed images...\n";
        for (int i = 0; i < 200; ++i) {
            const fs::path base = data_dir / "folder" / ("image-" + std::to_string(i));
            switch (i % 5) {
                case 0:
                    write_jpeg(base.string() + ".jpg", 800, 600, 85);
                    break;
                case 1:
                    write_png(base.string() + ".png", 640, 480, 4, static_cast<std::uint32_t>(i));
                    break;
                case 2:
                    write_tiff(base.string() + ".tif", 640, 480, 1);
                    break;
                case 3:
                    write_bmp(base.string() + ".bmp", 640, 480);
                    break;
                default:
                    write_webp(base.string() + ".webp", 640, 480);
                    break;
            }
        }
    }
}

// The measured work, run in the child.
int run_case(const std::string& name, const fs::path& out_dir) {
    // Any exception becomes a one-line summary on stderr and exit status 1, which the parent reads
    // as a failed case; a name that matches no branch does no work and returns 0.
    try {
        if (name == "copy-jpeg") {
            // The same bytes read and written through the same safe output (temporary, flush,
            // rename), without a PDF around them.
            quorvane::SafeOutput target((out_dir / "copy.jpg").string());
            {
                // The inner block closes both streams before commit, so every byte is flushed to
                // the temporary file before it is renamed into place.
                std::ifstream in(data_dir / "photo-24mp.jpg", std::ios::binary);
                std::ofstream out(target.temp_path(), std::ios::binary);
                out << in.rdbuf();
            }
            target.commit();
        } else if (name == "check-jpeg") {
            quorvane::image::FileSource source((data_dir / "photo-24mp.jpg").string());
            quorvane::image::inspect_jpeg(source);
        } else if (name == "decode-jpeg") {
            quorvane::image::FileSource source((data_dir / "photo-24mp.jpg").string());
            const auto decoder = quorvane::image::make_jpeg_decoder(source);
            const auto& info = decoder->info();
            // One row of the decoder's output, sized by its pixel mode; rows are read and
            // discarded, so the measured cost is decoding alone.
            std::vector<std::uint8_t> row(info.width * quorvane::image::bytes_per_pixel(info.mode));
            for (std::uint32_t y = 0; y < info.height; ++y) {
                decoder->read_row(row.data());
            }
        } else if (name == "jpeg") {
            quorvane::pdf_from_images({(data_dir / "photo-24mp.jpg").string()},
                                      (out_dir / "photo.pdf").string());
        } else if (name == "pixel") {
            quorvane::pdf_from_images({(data_dir / "pixel.png").string()},
                                      (out_dir / "pixel.pdf").string());
        } else if (name == "png") {
            quorvane::pdf_from_images({(data_dir / "rgba-8000.png").string()},
                                      (out_dir / "rgba.pdf").string());
        } else if (name == "tiff") {
            quorvane::pdf_from_images({(data_dir / "pages-20.tif").string()},
                                      (out_dir / "pages.pdf").string());
        } else if (name == "folder") {
            // directory_iterator yields entries in no fixed order, so the paths are sorted to
            // convert files in the same order on every run; each becomes out_dir/<stem>.pdf, and
            // the stems differ because they carry the index.
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(data_dir / "folder")) {
                files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                quorvane::convert_one(file.string(), (out_dir / file.stem()).string() + ".pdf");
            }
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << quorvane::failure_summary(error) << "\n";
        return 1;
    }
}

// The result of one child run; ok is true only when the child exited normally with status 0.
struct Measure {
    double seconds = 0;
    double cpu_seconds = 0;  // user + system: what the work costs when the machine is shared
    double peak_mb = 0;
    bool ok = false;
};

// Runs a program with its arguments in a child process and measures it.
Measure measure(const std::vector<std::string>& command) {
    // The char pointers point into `command`, which outlives the exec; execvp needs the list to
    // end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Timing starts before fork, so wall time includes starting the process.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        // Reached only when exec fails; status 127 makes the parent record a failure.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the resource use of this one child, so the peak is the child's own and not the
    // generator's.
    wait4(child, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes: 2048 becomes 2.0.
    m.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Runs this same program as a child in its --run mode, which main recognises by exactly four
// arguments.
Measure measure(const char* self, const std::string& name, const fs::path& out_dir) {
    return measure({self, "--run", name, out_dir.string()});
}

std::vector<std::string> shell(const std::string& script) {
    return {"/bin/sh", "-c", script};
}

// command -v exits with 0 only when the shell finds the program, so system returns 0 exactly then.
bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Takes a copy, so the caller's order is kept; after sorting, three values give the middle one and
// four give the mean of the second and third, for example {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One comparison: our command and the peer's, run in turn.
struct Pair {
    std::string name, label, peer_label;
    std::vector<std::string> ours, peer;
    bool by_memory = false;  // compare the peaks (a difference), not the times (a ratio)
    std::string skipped;     // why the peer cannot run here, if it cannot
};

// Each round runs ours and then the peer, so slow spells on a shared machine fall on both sides;
// the printed ratio is the median of each round's ratio, not the ratio of the medians, so one
// disturbed round moves it little.
void run_pair(const Pair& pair, int rounds) {
    if (!pair.skipped.empty()) {
        std::printf("%-34s skipped: %s\n", pair.label.c_str(), pair.skipped.c_str());
        return;
    }
    std::vector<double> ours_s, peer_s, ratios, ours_mb, peer_mb, differences;
    for (int round = 0; round < rounds; ++round) {
        const Measure a = measure(pair.ours);
        const Measure b = measure(pair.peer);
        // A single failed run on either side abandons the whole pair without printing figures; the
        // message names the side that failed, and it names the peer whenever ours succeeded.
        if (!a.ok || !b.ok) {
            std::printf("%-34s failed (%s)\n", pair.label.c_str(), a.ok ? "peer" : "ours");
            return;
        }
        ours_s.push_back(a.seconds);
        peer_s.push_back(b.seconds);
        ratios.push_back(a.seconds / b.seconds);
        ours_mb.push_back(a.peak_mb);
        peer_mb.push_back(b.peak_mb);
        differences.push_back(a.peak_mb - b.peak_mb);
    }
    if (pair.by_memory) {
        std::printf("%-34s %8.1f MB  %-36s %8.1f MB  difference %+.1f MB\n", pair.label.c_str(),
                    median(ours_mb), pair.peer_label.c_str(), median(peer_mb), median(differences));
    } else {
        std::printf("%-34s %7.2f s %6.1f MB  %-36s %7.2f s %6.1f MB  ratio %.2f\n",
                    pair.label.c_str(), median(ours_s), median(ours_mb), pair.peer_label.c_str(),
                    median(peer_s), median(peer_mb), median(ratios));
    }
}

// Debian's ImageMagick policy forbids writing PDF; the peer runs only where that was lifted.
std::string imagemagick_cannot_write_pdf(const fs::path& out_dir) {
    // The probe converts a 1 × 1 white image to PDF; an empty result means the peer may run, and
    // any other text becomes Pair::skipped and is printed in place of figures.
    if (!installed("convert")) {
        return "ImageMagick is not installed";
    }
    const fs::path probe = out_dir / "probe.pdf";
    const std::string command =
        "convert -size 1x1 xc:white '" + probe.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(probe)) {
        return "ImageMagick may not write PDF here (its policy.xml forbids it; "
               "docs/benchmarks.md shows the line to change)";
    }
    return "";
}

// Each Pair is given in field order: name, label, peer label, our command, the peer's command,
// by_memory, and the reason to skip. Except for the extract loop, our side reruns this program in
// --run mode, so it is measured exactly as in the case table.
std::vector<Pair> peer_pairs(const char* self, const fs::path& out_dir) {
    const std::string jpeg = (data_dir / "photo-24mp.jpg").string();
    const std::string png = (data_dir / "rgba-8000.png").string();
    const auto ours = [self, &out_dir](const std::string& name) {
        return std::vector<std::string>{self, "--run", name, out_dir.string()};
    };
    std::vector<Pair> pairs;
    pairs.push_back({"png-vs-imagemagick",
                     "8000 x 8000 RGBA PNG",
                     "convert -density 150 -units PixelsPerInch",
                     ours("png"),
                     {"convert", "-density", "150", "-units", "PixelsPerInch", png,
                      (out_dir / "imagemagick.pdf").string()},
                     false,
                     imagemagick_cannot_write_pdf(out_dir)});
    // The peer decodes the JPEG at an eighth of its size to check its data, then copies the bytes
    // and syncs the copy to disk; && makes a failure at any step fail the pair.
    const std::string copy = (out_dir / "copy.jpg").string();
    pairs.push_back({"jpeg-vs-copy", "24-megapixel JPEG (embedded)",
                     "djpeg -scale 1/8, cp and sync", ours("jpeg"),
                     shell("djpeg -scale 1/8 -outfile /dev/null '" + jpeg + "' && cp '" + jpeg +
                           "' '" + copy + "' && sync '" + copy + "'"),
                     false,
                     installed("djpeg") ? "" : "djpeg (libjpeg-turbo-progs) is not installed"});
    pairs.push_back({"jpeg-vs-img2pdf",
                     "24-megapixel JPEG (embedded)",
                     "img2pdf",
                     ours("jpeg"),
                     {"img2pdf", jpeg, "-o", (out_dir / "img2pdf.pdf").string()},
                     false,
                     installed("img2pdf") ? "" : "img2pdf is not installed"});
    // Both sides are our own converter, so the difference of their peaks leaves what the
    // 24-megapixel image adds beyond converting a single pixel.
    pairs.push_back({"jpeg-memory", "24-megapixel JPEG (embedded)", "a 1-pixel PNG, converted",
                     ours("jpeg"), ours("pixel"), true, ""});
    // How scripts call converters: one process per file, so the start counts.
    std::string ours_loop = "for f in '" QUORVANE_SHARED_DIR "'/corpus/pdf/*.pdf; do '" QUORVANE_CLI
                            "' extract \"$f\" >/dev/null 2>&1; done; true";
    // The macros are string literals joined to the text at compile time. Each loop ends in `true`,
    // so it exits with 0 even when single files fail, and only a failure to run the shell counts
    // as a failure.
    std::string mutool_loop = "for f in '" QUORVANE_SHARED_DIR
                              "'/corpus/pdf/*.pdf; do mutool draw -F txt -o /dev/null \"$f\" "
                              ">/dev/null 2>&1; done; true";
    pairs.push_back({"extract-loop", "extract, once per corpus PDF", "mutool draw -F txt, the same",
                     shell(ours_loop), shell(mutool_loop), false,
                     installed("mutool") ? "" : "mutool (mupdf-tools) is not installed"});
    return pairs;
}

// A directory counts as the sum of the entries directly inside it, not of subfolders; sizes are in
// decimal megabytes (1e6 bytes), while peak memory is in units of 1024 KB.
double megabytes(const fs::path& path) {
    if (fs::is_directory(path)) {
        double total = 0;
        for (const auto& entry : fs::directory_iterator(path)) {
            total += static_cast<double>(entry.file_size());
        }
        return total / 1e6;
    }
    return static_cast<double>(fs::file_size(path)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // The child mode: exactly three arguments after the program name, as measure(self, name,
    // out_dir) passes them.
    if (argc == 4 && std::string(argv[1]) == "--run") {
        return run_case(argv[2], argv[3]);
    }
    int rounds = 3;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
            // A count below 1, or text that atoi reads as 0, still gives one round.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            names.emplace_back(argv[i]);
        }
    }
    // With no names every case and pair runs; names select from both lists, and a name that
    // matches neither is ignored.
    const auto selected = [&names](const std::string& name) {
        return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
    };
    generate_inputs();
    const fs::path out_dir = data_dir / "out";
    // Outputs of earlier runs are removed first, so the output sizes printed below belong to this
    // run.
    fs::remove_all(out_dir);
    fs::create_directories(out_dir / "folder");
    struct Case {
        std::string name, label;
        fs::path input, output;
    };
    // Inputs are relative to data_dir and outputs to the case's output folder; an empty output
    // prints 0 MB, and the folder case's "." names its whole output directory, which megabytes
    // then sums.
    const std::vector<Case> all_cases = {
        {"copy-jpeg", "copy of the JPEG's bytes (baseline)", "photo-24mp.jpg", "copy.jpg"},
        {"check-jpeg", "check of the JPEG's scan data alone", "photo-24mp.jpg", ""},
        {"decode-jpeg", "full decode of the JPEG, row by row", "photo-24mp.jpg", ""},
        {"jpeg", "24-megapixel JPEG (embedded as is)", "photo-24mp.jpg", "photo.pdf"},
        {"png", "8000 x 8000 RGBA PNG", "rgba-8000.png", "rgba.pdf"},
        {"tiff", "20-page TIFF (first page, 2400 x 1600)", "pages-20.tif", "pages.pdf"},
        {"folder", "folder of 200 small mixed images", "folder", "."},
    };
    std::vector<Case> cases;
    for (const Case& c : all_cases) {
        if (selected(c.name)) {
            cases.push_back(c);
        }
    }
    std::printf("Images to PDF (command: %s, from %s)\n", argv[0], fs::current_path().c_str());
    std::printf("%-42s %10s %10s %9s %9s %10s\n", "case", "input MB", "output MB", "wall s",
                "CPU s", "peak MB");
    int failures = 0;
    for (const Case& c : cases) {
        // The folder case writes into its own subfolder, so its 200 PDFs are summed apart from the
        // other cases' files.
        const fs::path out = c.name == "folder" ? out_dir / "folder" : out_dir;
        const Measure m = measure(argv[0], c.name, out);
        if (!m.ok) {
            ++failures;
            std::printf("%-42s failed\n", c.label.c_str());
            continue;
        }
        const double output_mb = c.output.empty() ? 0 : megabytes(out / c.output);
        std::printf("%-42s %10.1f %10.1f %9.2f %9.2f %10.1f\n", c.label.c_str(),
                    megabytes(data_dir / c.input), output_mb, m.seconds, m.cpu_seconds, m.peak_mb);
    }
    std::printf("\nBeside the peers (medians of %d paired runs)\n", rounds);
    for (const Pair& pair : peer_pairs(argv[0], out_dir)) {
        if (selected(pair.name)) {
            run_pair(pair, rounds);
        }
    }
    // Only the cases decide the exit status; a failed or skipped peer pair is printed but does not
    // change it to 1.
    return failures == 0 ? 0 : 1;
}
