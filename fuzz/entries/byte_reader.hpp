/*
 * One cursor moves forward through the bytes as each value is taken, and it never passes their
 * end.
 */
#pragma once
// Takes structured values from the front of a fuzz input; past its end every value is zero.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_entries.hpp"

namespace quorvane::fuzz {

class ByteReader {
  public:
    explicit ByteReader(Bytes bytes) : bytes_(bytes) {}

    bool empty() const { return pos_ >= bytes_.size(); }
    std::uint8_t byte() { return empty() ? 0 : bytes_[pos_++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::string text(std::size_t size) {
        // Clamped to what is left: with 5 bytes left, text(8) gives those 5, and an empty string
        // after that.
        size = std::min(size, bytes_.size() - std::min(pos_, bytes_.size()));
        std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), size);
        pos_ += size;
        return out;
    }
    // The first byte taken becomes the top of the 64 bits; any bit pattern, NaN and infinities
    // included, can come out.
    double raw_double() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = bits << 8 | byte();
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

  private:
    Bytes bytes_;
    std::size_t pos_ = 0;
};

}  // namespace quorvane::fuzz
