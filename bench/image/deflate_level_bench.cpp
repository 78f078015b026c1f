// The choice of compressor level for image pages, by measurement: the rows of an image as the
// converter stores them (RGB after the PNG Paeth filter) compressed by zlib at each level, whole
// and on one core, and at the chosen level in the converter's chunks of about 1 MiB, each with a
// fresh dictionary ending in a full flush; and ISA-L's streaming deflate at each of its levels in
// the same chunks; and the converter's choice: ISA-L's level 1, with zlib's level 6 for a chunk
// that ISA-L shrinks below a quarter. Prints size and time beside zlib's default level 6.
//
//   deflate_level_bench [IMAGE [ROWS]]   (image-bench-data/rgba-8000.png, its first 1000 rows;
//   a screenshot: ../../../docs/window.png from build/bench/image)

#include <isa-l/igzip_lib.h>
#define ZLIB_CONST
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/byte_source.hpp"
#include "image/image_format.hpp"
#include "image/image_mode.hpp"
#include "image_pdf/paeth_filter.hpp"

namespace {

using quorvane::image::PixelMode;

// The first `rows` rows of the image, in RGB, each led by the Paeth filter byte.
std::vector<std::uint8_t> filtered_rows(const std::string& path, std::uint32_t rows,
                                        std::size_t& row_size) {
    quorvane::image::FileSource source(path);
    const auto decoder = quorvane::image::open_image(source);
    const auto& info = decoder->info();
    const std::size_t rgb_bytes = std::size_t{info.width} * 3;
    row_size = rgb_bytes + 1;
    std::vector<std::uint8_t> raw(info.width * quorvane::image::bytes_per_pixel(info.mode));
    std::vector<std::uint8_t> row(rgb_bytes), previous(rgb_bytes, 0), out;
    for (std::uint32_t y = 0; y < std::min(rows, info.height); ++y) {
        decoder->read_row(raw.data());
        quorvane::image::row_to_rgb(info, raw.data(), row.data());
        out.push_back(4);
        out.resize(out.size() + rgb_bytes);
        quorvane::image::paeth_filter_rgb_row(row.data(), previous.data(), rgb_bytes,
                                              out.data() + out.size() - rgb_bytes);
        row.swap(previous);
    }
    return out;
}

// Raw deflate of `size` bytes at `level`, ending in `flush`; returns the compressed size.
std::size_t deflate_size(const std::uint8_t* data, std::size_t size, int level, int flush) {
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(size)) + 16);
    stream.next_in = data;
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    const std::size_t written = out.size() - stream.avail_out;
    deflateEnd(&stream);
    return written;
}

// The same with ISA-L's streaming deflate at `level` (0 to 3), ending in `flush` or the end of
// the stream.
std::size_t isal_size(const std::uint8_t* data, std::size_t size, int level, bool last) {
    constexpr std::array<std::size_t, 4> level_buffer = {
        ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
    std::vector<std::uint8_t> buffer(level_buffer[level]);
    std::vector<std::uint8_t> out(size + size / 8 + 1024);
    isal_zstream stream{};
    isal_deflate_init(&stream);
    stream.level = static_cast<std::uint32_t>(level);
    stream.level_buf = buffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(buffer.size());
    stream.next_in = const_cast<std::uint8_t*>(data);
    stream.avail_in = static_cast<std::uint32_t>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<std::uint32_t>(out.size());
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    isal_deflate(&stream);
    return out.size() - stream.avail_out;
}

struct Result {
    double seconds = 0;
    std::size_t bytes = 0;
};

template <class Work>
Result timed(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    Result result;
    result.bytes = work();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "image-bench-data/rgba-8000.png";
    const auto rows = static_cast<std::uint32_t>(argc > 2 ? std::atoi(argv[2]) : 1000);
    std::size_t row_size = 0;
    const std::vector<std::uint8_t> data = filtered_rows(path, rows, row_size);
    std::printf("zlib on %zu filtered rows of %s (%.1f MB), one core (command: %s)\n",
                data.size() / row_size, path.c_str(), static_cast<double>(data.size()) / 1e6,
                argv[0]);
    std::printf("%-34s %10s %8s %10s %10s\n", "setting", "output MB", "time s", "size/l6",
                "time/l6");
    const Result six =
        timed([&data] { return deflate_size(data.data(), data.size(), 6, Z_FINISH); });
    const auto report = [&six](const std::string& name, const Result& r) {
        std::printf("%-34s %10.2f %8.2f %10.3f %10.3f\n", name.c_str(),
                    static_cast<double>(r.bytes) / 1e6, r.seconds,
                    static_cast<double>(r.bytes) / static_cast<double>(six.bytes),
                    r.seconds / six.seconds);
    };
    for (const int level : {1, 2, 3, 4, 5}) {
        report("level " + std::to_string(level) + ", whole", timed([&data, level] {
                   return deflate_size(data.data(), data.size(), level, Z_FINISH);
               }));
    }
    report("level 6, whole (the default)", six);
    // The converter's chunks: whole rows up to at least 1 MiB each.
    const std::size_t rows_per_chunk = ((std::size_t{1} << 20) + row_size - 1) / row_size;
    const std::size_t chunk = rows_per_chunk * row_size;
    for (const int level : {1, 3}) {
        report("level " + std::to_string(level) + ", 1 MiB chunks", timed([&data, chunk, level] {
                   std::size_t total = 0;
                   for (std::size_t at = 0; at < data.size(); at += chunk) {
                       const std::size_t size = std::min(chunk, data.size() - at);
                       total += deflate_size(data.data() + at, size, level,
                                             at + size == data.size() ? Z_FINISH : Z_FULL_FLUSH);
                   }
                   return total;
               }));
    }
    for (const int level : {0, 1, 2, 3}) {
        report("ISA-L level " + std::to_string(level) + ", 1 MiB chunks",
               timed([&data, chunk, level] {
                   std::size_t total = 0;
                   for (std::size_t at = 0; at < data.size(); at += chunk) {
                       const std::size_t size = std::min(chunk, data.size() - at);
                       total += isal_size(data.data() + at, size, level, at + size == data.size());
                   }
                   return total;
               }));
    }
    report("ISA-L 1, zlib 6 below a quarter", timed([&data, chunk] {
               std::size_t total = 0;
               for (std::size_t at = 0; at < data.size(); at += chunk) {
                   const std::size_t size = std::min(chunk, data.size() - at);
                   const bool last = at + size == data.size();
                   std::size_t bytes = isal_size(data.data() + at, size, 1, last);
                   if (bytes * 4 < size) {
                       bytes =
                           deflate_size(data.data() + at, size, 6, last ? Z_FINISH : Z_FULL_FLUSH);
                   }
                   total += bytes;
               }
               return total;
           }));
    return 0;
}
