#pragma once
// White space, trimming and line splitting on UTF-8 text. Bytes that are not valid UTF-8 are
// kept as they are and count as ordinary (non-white-space) characters.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

bool is_white_space(char32_t c) noexcept;

// Removes white space from both ends; the inside is left unchanged.
std::string trim(std::string_view text);

// The hexadecimal digit of the low four bits of `value`, in upper case or in lower case.
constexpr char hex_digit(unsigned value, bool lower_case = false) {
    constexpr std::string_view digits = "0123456789ABCDEF0123456789abcdef";
    return digits[(value & 15u) + (lower_case ? 16u : 0u)];
}

// Breaks at LF, CR, CR LF (one break), VT, FF, U+001C..U+001E, U+0085, U+2028 and U+2029.
// The breaks belong to no line; a break at the very end adds no empty line after it.
std::vector<std::string> split_lines(std::string_view text);

// Decodes one code point at `pos` and advances `pos`. An invalid or truncated sequence yields
// U+FFFD and advances by one byte, so every byte is visited and none is lost.
char32_t decode_utf8(std::string_view text, std::size_t& pos) noexcept;

// Appends the UTF-8 bytes of `c`; a surrogate or a value past U+10FFFF is written as U+FFFD, so
// the result is always valid UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace quorvane
