#include "chunked_deflate.hpp"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace quorvane {

namespace {

// Chosen by measurement on the converter's rows (deflate_level_bench, docs/images.md): ISA-L's
// level 1 is some twenty times as fast as zlib's default level 6 on one core, and no larger; zlib
// at level 1 is still five times slower and a twentieth larger.
constexpr std::uint32_t level = 1;
constexpr std::size_t level_buffer_size = ISAL_DEF_LVL1_DEFAULT;

// zlib's header for a deflate stream with a 32 KiB window made by its fastest compressor.
constexpr std::uint8_t zlib_header[2] = {0x78, 0x01};

// Raw deflate of one chunk with a fresh dictionary, ending in a full flush (or, for the last
// chunk, the final block), so that the chunks can be joined as they are.
std::vector<std::uint8_t> compress_chunk(const std::vector<std::uint8_t>& input, bool last) {
    const auto level_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(level_buffer_size);
    // Enough for data that does not compress at all: stored blocks add 5 bytes in 64 KiB.
    std::vector<std::uint8_t> output(input.size() + input.size() / 8 + 1024);
    isal_zstream stream{};
    isal_deflate_init(&stream);
    stream.level = level;
    stream.level_buf = level_buffer.get();
    stream.level_buf_size = static_cast<std::uint32_t>(level_buffer_size);
    // ISA-L reads the input without changing it, but its interface does not say const.
    stream.next_in = const_cast<std::uint8_t*>(input.data());
    stream.avail_in = static_cast<std::uint32_t>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<std::uint32_t>(output.size());
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    const int result = isal_deflate(&stream);
    const bool complete = stream.avail_in == 0 && stream.avail_out > 0 &&
                          (!last || stream.internal_state.state == ZSTATE_END);
    if (result != COMP_OK || !complete) {
        throw std::logic_error("ISA-L did not compress a whole chunk");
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
        chunk.adler = isal_adler32(1, input.data(), static_cast<std::uint64_t>(input.size()));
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
