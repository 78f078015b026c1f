// The compression pool shared by the files in flight: each file's stream is the one it gets
// alone, whatever else shares the pool, and the bound on the chunks held makes a file without
// one wait, earlier files first.

#include "image_pdf/compression_pool.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "image_pdf/chunked_deflate.hpp"

namespace quorvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

constexpr std::size_t chunk_bytes = 64 << 10;
constexpr std::size_t row_bytes = 3001;

// Noise with flat runs, so that chunks go to both compressors.
Bytes sample_data(unsigned seed, std::size_t size) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = (i / 50000) % 2 == 0 ? static_cast<std::uint8_t>(random())
                                       : static_cast<std::uint8_t>(i / 7000);
    }
    return data;
}

// Compresses `data` in rows through `pool`; calls `on_write` on each write to the sink.
Bytes compress(
    const Bytes& data, CompressionPool& pool, const std::function<void()>& on_write = [] {}) {
    Bytes out;
    ChunkedDeflate deflate(
        [&](const std::uint8_t* bytes, std::size_t size) {
            on_write();
            out.insert(out.end(), bytes, bytes + size);
        },
        chunk_bytes, pool);
    for (std::size_t at = 0; at < data.size(); at += row_bytes) {
        deflate.write(data.data() + at, std::min(row_bytes, data.size() - at));
    }
    deflate.finish();
    return out;
}

Bytes inflate(const Bytes& stream, std::size_t size) {
    Bytes data(size);
    uLongf got = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(data.data(), &got, stream.data(), static_cast<uLong>(stream.size())),
              Z_OK);
    data.resize(got);
    return data;
}

TEST(CompressionPool, FilesSharingItGetTheStreamsTheyGetAlone) {
    std::vector<Bytes> inputs;
    std::vector<Bytes> alone;
    CompressionPool roomy(4, 8);
    for (unsigned i = 0; i < 6; ++i) {
        inputs.push_back(sample_data(i, (20 + 3 * i) * chunk_bytes + 123));
        alone.push_back(compress(inputs.back(), roomy));
        ASSERT_EQ(inflate(alone.back(), inputs.back().size()), inputs.back());
    }
    // Fewer slots than files: most of them wait for one at some point.
    CompressionPool shared(2, 3);
    std::vector<Bytes> together(inputs.size());
    {
        std::vector<std::jthread> files;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            files.emplace_back([&, i] { together[i] = compress(inputs[i], shared); });
        }
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(together[i], alone[i]) << "file " << i;
    }
}

// Feeds `data` in rows to `deflate` and finishes it.
void feed(ChunkedDeflate& deflate, const Bytes& data) {
    for (std::size_t at = 0; at < data.size(); at += row_bytes) {
        deflate.write(data.data() + at, std::min(row_bytes, data.size() - at));
    }
    deflate.finish();
}

TEST(CompressionPool, AFileWithoutASlotWaitsAndEarlierFilesFinishFirst) {
    const Bytes data = sample_data(7, 3 * chunk_bytes);
    Bytes alone;
    {
        CompressionPool roomy(2, 4);
        alone = compress(data, roomy);
    }
    CompressionPool pool(1, 1);
    // Holds the one slot, as a file being written would.
    pool.take_slot(pool.file_order());

    std::mutex lock;
    std::vector<char> writes;  // which file wrote, in order
    Bytes earlier_out;
    Bytes later_out;
    const auto sink = [&](char file, Bytes& out) {
        return [&, file](const std::uint8_t* bytes, std::size_t size) {
            const std::lock_guard guard(lock);
            writes.push_back(file);
            out.insert(out.end(), bytes, bytes + size);
        };
    };
    // The earlier file takes its place in line first, and asks for a slot last.
    ChunkedDeflate earlier(sink('E', earlier_out), chunk_bytes, pool);
    ChunkedDeflate later(sink('L', later_out), chunk_bytes, pool);
    std::atomic<int> finished = 0;
    std::jthread later_thread([&] {
        feed(later, data);
        ++finished;
    });
    std::this_thread::sleep_for(50ms);
    std::jthread earlier_thread([&] {
        feed(earlier, data);
        ++finished;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(finished, 0);
    {
        const std::lock_guard guard(lock);
        EXPECT_TRUE(writes.empty());
    }
    pool.give_back_slot();
    later_thread.join();
    earlier_thread.join();
    EXPECT_EQ(earlier_out, alone);
    EXPECT_EQ(later_out, alone);
    // The earlier file wrote all its chunks before the later one wrote anything; only its
    // trailer, written after its last slot went back, may come later.
    const auto first_later = std::find(writes.begin(), writes.end(), 'L');
    EXPECT_GE(std::count(writes.begin(), first_later, 'E'),
              std::count(writes.begin(), writes.end(), 'E') - 1);
}

}  // namespace
}  // namespace quorvane
