#pragma once
// A zlib stream compressed on several cores at once, the way parallel gzip tools do it: the data
// is cut into chunks, each compressed on its own as raw deflate ending in a full flush (byte
// aligned, no back references across it), the chunks written in order after one zlib header,
// and the trailer the Adler-32 of all the data, joined from the chunks' own. Chunks hold a fixed
// number of bytes, whatever the number of cores, so the output is the same on every machine.
// The compressor is ISA-L's streaming deflate, with zlib taking over the chunks that compress
// very well (drawings, flat areas), where it finds the longer matches. The chunks are compressed
// on a CompressionPool shared by every file in flight, within its bound on the chunks held.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <vector>

#include "compression_pool.hpp"
#include "isal_api.hpp"

namespace quorvane {

class ChunkedDeflate {
  public:
    using Sink = std::function<void(const std::uint8_t*, std::size_t)>;

    // Chunks close at the first write that takes them to `chunk_bytes` or more, so that callers
    // writing whole rows get chunks of whole rows. The compressed bytes go to `sink`, in order,
    // from the calling thread, which waits when the pool's chunks are all taken.
    // Destroyed without finish() (the data failed), it waits for the chunks still being
    // compressed and drops them.
    ChunkedDeflate(Sink sink, std::size_t chunk_bytes,
                   CompressionPool& pool = CompressionPool::shared());
    ~ChunkedDeflate();
    ChunkedDeflate(const ChunkedDeflate&) = delete;
    ChunkedDeflate& operator=(const ChunkedDeflate&) = delete;

    void write(const std::uint8_t* bytes, std::size_t size);
    // Compresses the last chunk as the end of the stream and writes the trailer.
    void finish();

  private:
    struct Compressed {
        std::vector<std::uint8_t> bytes;
        std::uint32_t adler = 0;
        std::size_t input_size = 0;
    };

    void submit(bool last);
    // Writes out the oldest chunk in flight once it is compressed; its slot is given back unless
    // `keep_slot` (it then passes to the next chunk).
    void write_out_oldest(bool keep_slot);
    void write_out(Compressed chunk);

    const IsalApi& isal_;
    Sink sink_;
    std::size_t chunk_bytes_;
    CompressionPool& pool_;
    std::uint64_t order_;
    std::size_t in_flight_limit_;
    std::vector<std::uint8_t> chunk_;
    std::deque<std::future<Compressed>> in_flight_;
    std::uint32_t adler_;
    bool header_written_ = false;
};

}  // namespace quorvane
