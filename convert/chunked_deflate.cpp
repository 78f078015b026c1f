#include "chunked_deflate.hpp"

// Lets zlib take the input as const.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace quorvane {

namespace {

// Chosen by measurement on photographs and drawings after the PNG Paeth filter: level 3 is
// within a few per cent of the default level 6 in size at a fifth of its time; level 1 is twice
// as fast again but about a tenth larger (docs/images.md has the figures).
constexpr int level = 3;

// zlib's header for a deflate stream with a 32 KiB window at the levels 2 to 5.
constexpr std::uint8_t zlib_header[2] = {0x78, 0x5E};

// Raw deflate of one chunk with a fresh dictionary, ending in a full flush (or, for the last
// chunk, the final block), so that the chunks can be joined as they are.
std::vector<std::uint8_t> compress_chunk(const std::vector<std::uint8_t>& input, bool last) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&stream, deflateEnd);
    // The bound covers a finished stream; a full flush adds at most an empty stored block.
    std::vector<std::uint8_t> output;
    output.resize(deflateBound(&stream, static_cast<uLong>(input.size())) + 16);
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) {
        throw std::logic_error("deflate did not take a whole chunk");
    }
    output.resize(output.size() - stream.avail_out);
    return output;
}

}  // namespace

ChunkedDeflate::ChunkedDeflate(Sink sink, std::size_t chunk_bytes)
    : sink_(std::move(sink)),
      chunk_bytes_(chunk_bytes),
      in_flight_limit_(2 * std::max(1u, std::thread::hardware_concurrency())),
      adler_(static_cast<std::uint32_t>(adler32(0, nullptr, 0))) {
    chunk_.reserve(chunk_bytes_);
}

void ChunkedDeflate::write(const std::uint8_t* bytes, std::size_t size) {
    chunk_.insert(chunk_.end(), bytes, bytes + size);
    if (chunk_.size() >= chunk_bytes_) {
        submit(false);
    }
}

void ChunkedDeflate::finish() {
    submit(true);
    while (!in_flight_.empty()) {
        write_out(in_flight_.front().get());
        in_flight_.pop_front();
    }
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
        static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
    sink_(trailer, sizeof trailer);
}

void ChunkedDeflate::submit(bool last) {
    if (in_flight_.size() >= in_flight_limit_) {
        write_out(in_flight_.front().get());
        in_flight_.pop_front();
    }
    in_flight_.push_back(std::async(std::launch::async, [input = std::move(chunk_), last] {
        Compressed chunk;
        chunk.bytes = compress_chunk(input, last);
        chunk.adler = static_cast<std::uint32_t>(
            adler32(adler32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size())));
        chunk.input_size = input.size();
        return chunk;
    }));
    chunk_ = {};
    chunk_.reserve(chunk_bytes_);
}

void ChunkedDeflate::write_out(Compressed chunk) {
    if (!header_written_) {
        sink_(zlib_header, sizeof zlib_header);
        header_written_ = true;
    }
    sink_(chunk.bytes.data(), chunk.bytes.size());
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, chunk.adler, static_cast<z_off_t>(chunk.input_size)));
}

}  // namespace quorvane
