#include "chunked_deflate.hpp"

// Lets zlib take its input as const.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace quorvane {

namespace {

// Chosen by measurement on the converter's rows (deflate_level_bench, docs/images.md). On
// photographs ISA-L's level 1 is more than ten times as fast as zlib's default level 6 and a
// little smaller. On drawings and screenshots, where long matches pay, it comes out 15 to 20 %
// larger; such data is quick to compress anyway, and there zlib's level 6 is taken: on
// screenshots level 4 is within about 1 % of it at half its time, but on grey scans of print
// level 6 is 1 to 5 % smaller. So every chunk goes through ISA-L first, and one that shrinks
// below a quarter of its size is compressed again by zlib. Both make raw deflate ending in a
// full flush, so the chunks join whichever made them, and the choice depends on the data alone.
constexpr std::uint32_t isal_level = 1;
constexpr std::size_t isal_level_buffer_size = ISAL_DEF_LVL1_DEFAULT;
constexpr int zlib_level = 6;
constexpr std::size_t redundant_ratio = 4;

// zlib's header for a deflate stream with a 32 KiB window (its level field says "fastest").
constexpr std::uint8_t zlib_header[2] = {0x78, 0x01};

// Room for a chunk of `input_size` bytes in either compressor's worst case: ISA-L's stored
// blocks add 5 bytes in 64 KiB, and zlib's bound for a raw stream with these parameters is under
// an eighth plus a sixty-fourth more.
std::size_t output_room(std::size_t input_size) {
    return input_size + input_size / 8 + input_size / 64 + 1024;
}

// Each compressor writes into `output`, which holds output_room() bytes, and shrinks it to what
// it wrote.
void isal_chunk(const IsalApi& isal, const std::vector<std::uint8_t>& input, bool last,
                std::vector<std::uint8_t>& output) {
    const auto level_buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(isal_level_buffer_size);
    isal_zstream stream{};
    isal.isal_deflate_init(&stream);
    stream.level = isal_level;
    stream.level_buf = level_buffer.get();
    stream.level_buf_size = static_cast<std::uint32_t>(isal_level_buffer_size);
    // ISA-L reads the input without changing it, but its interface does not say const.
    stream.next_in = const_cast<std::uint8_t*>(input.data());
    stream.avail_in = static_cast<std::uint32_t>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<std::uint32_t>(output.size());
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    const int result = isal.isal_deflate(&stream);
    const bool complete = stream.avail_in == 0 && stream.avail_out > 0 &&
                          (!last || stream.internal_state.state == ZSTATE_END);
    if (result != COMP_OK || !complete) {
        throw std::logic_error("ISA-L did not compress a whole chunk");
    }
    output.resize(output.size() - stream.avail_out);
}

void zlib_chunk(const std::vector<std::uint8_t>& input, bool last,
                std::vector<std::uint8_t>& output) {
    z_stream stream{};
    if (deflateInit2(&stream, zlib_level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::bad_alloc();
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&stream, deflateEnd);
    // The bound covers a finished stream; a full flush adds at most an empty stored block.
    if (output.size() < deflateBound(&stream, static_cast<uLong>(input.size())) + 16) {
        throw std::logic_error("no room for a chunk compressed by zlib");
    }
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) {
        throw std::logic_error("zlib did not compress a whole chunk");
    }
    output.resize(output.size() - stream.avail_out);
}

// Raw deflate of one chunk with a fresh dictionary, ending in a full flush (or, for the last
// chunk, the final block), so that the chunks can be joined as they are. `output` holds
// output_room() bytes and is left holding the compressed ones.
void compress_chunk(const IsalApi& isal, const std::vector<std::uint8_t>& input, bool last,
                    std::vector<std::uint8_t>& output) {
    const std::size_t room = output.size();
    isal_chunk(isal, input, last, output);
    if (output.size() * redundant_ratio < input.size()) {
        output.resize(room);
        zlib_chunk(input, last, output);
    }
}

}  // namespace

ChunkedDeflate::ChunkedDeflate(Sink sink, std::size_t chunk_bytes, CompressionPool& pool)
    : isal_(libisal()),
      sink_(std::move(sink)),
      chunk_bytes_(chunk_bytes),
      pool_(pool),
      order_(pool.file_order()),
      // One file alone may keep every thread busy.
      in_flight_limit_(pool.chunk_limit()),
      adler_(static_cast<std::uint32_t>(adler32(0, nullptr, 0))) {
    chunk_.reserve(chunk_bytes_);
}

ChunkedDeflate::~ChunkedDeflate() {
    for (std::future<Compressed>& chunk : in_flight_) {
        chunk.wait();
        pool_.give_back_slot();
    }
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
        write_out_oldest(false);
    }
    const std::uint8_t trailer[4] = {
        static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
        static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
    sink_(trailer, sizeof trailer);
}

void ChunkedDeflate::submit(bool last) {
    // A file at its own limit, or finding every slot of the pool taken while it holds some,
    // passes the slot of its oldest chunk, once that is written, to the new one: only a file that
    // holds none waits for a slot, so the files under way always go on, and finish before new
    // ones take memory.
    if (in_flight_.size() >= in_flight_limit_) {
        write_out_oldest(true);
    } else if (!pool_.try_take_slot(order_)) {
        if (in_flight_.empty()) {
            pool_.take_slot(order_);
        } else {
            write_out_oldest(true);
        }
    }
    // The slot is this chunk's from here on.
    try {
        // The output buffer comes from the pool and goes back to it once written out: made and
        // freed anew on each compressing thread in turn, the allocator would keep what every
        // thread's arena once held, and a long batch's memory would grow with the threads.
        std::vector<std::uint8_t> output = pool_.take_buffer(output_room(chunk_.size()));
        auto task = std::make_shared<std::packaged_task<Compressed()>>(
            [&isal = isal_, input = std::move(chunk_), output = std::move(output), last]() mutable {
                Compressed chunk;
                compress_chunk(isal, input, last, output);
                chunk.bytes = std::move(output);
                chunk.adler =
                    isal.isal_adler32(1, input.data(), static_cast<std::uint64_t>(input.size()));
                chunk.input_size = input.size();
                return chunk;
            });
        in_flight_.push_back(task->get_future());
        try {
            pool_.run([task] { (*task)(); });
        } catch (...) {
            in_flight_.pop_back();
            throw;
        }
    } catch (...) {
        pool_.give_back_slot();
        throw;
    }
    chunk_ = {};
    chunk_.reserve(chunk_bytes_);
}

void ChunkedDeflate::write_out_oldest(bool keep_slot) {
    std::future<Compressed> oldest = std::move(in_flight_.front());
    in_flight_.pop_front();
    try {
        write_out(oldest.get());
    } catch (...) {
        pool_.give_back_slot();
        throw;
    }
    if (!keep_slot) {
        pool_.give_back_slot();
    }
}

void ChunkedDeflate::write_out(Compressed chunk) {
    if (!header_written_) {
        sink_(zlib_header, sizeof zlib_header);
        header_written_ = true;
    }
    sink_(chunk.bytes.data(), chunk.bytes.size());
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, chunk.adler, static_cast<z_off_t>(chunk.input_size)));
    pool_.give_back_buffer(std::move(chunk.bytes));
}

}  // namespace quorvane
