#pragma once
// Little-endian integers read from bytes, as the binary formats the engine reads store them
// (BMP headers, compound files, Word and Excel records). The caller checks the bounds.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane {

inline std::uint16_t little_endian_16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t little_endian_32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The same at byte `at` of a string of bytes.
inline std::uint16_t little_endian_16(std::string_view bytes, std::size_t at) {
    return little_endian_16(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

inline std::uint32_t little_endian_32(std::string_view bytes, std::size_t at) {
    return little_endian_32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

}  // namespace quorvane
