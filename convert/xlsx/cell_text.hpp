#pragma once
// What a worksheet cell can hold, and the escaped form for what it cannot.
//
// A cell text is XML, and spreadsheet applications read "_xHHHH_" in it as the character
// U+HHHH. libxlsxwriter writes most C0 control characters in that form itself, but not NUL
// (which a C string cannot carry), U+FFFE and U+FFFF, bytes that are not UTF-8, or text that
// merely looks like an escape: the first ones make the file unreadable, the last is read back
// as another character. Whether a literal "_xHHHH" reads as an escape depends on what follows
// it once written ("_x0041" before a control character becomes "_x0041_x0001_"), so
// escape_cell_text writes every escape itself and libxlsxwriter finds none left to make.
//
// White space at either end of a text is left to libxlsxwriter, which keeps it with
// xml:space="preserve", as Excel writes it and as every reader honours. (The transitional
// schema of a worksheet does not declare that attribute on a cell text; the escaped form
// "_x0020_" would satisfy it, but LibreOffice shows that form as it stands.)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::xlsx {

inline constexpr std::uint32_t max_rows = 1'048'576;
inline constexpr std::uint32_t max_columns = 16'384;
// Counted as the applications count it: in UTF-16 code units.
inline constexpr std::size_t max_cell_length = 32'767;

// The text's length in UTF-16 code units; a byte that is not UTF-8 counts as one (it is
// stored as U+FFFD).
std::size_t utf16_length(std::string_view utf8);

// The text to hand to libxlsxwriter so that the cell reads back as `utf8`: C0 controls but tab
// and line feed, U+FFFE and U+FFFF as "_xHHHH_", the underscore that would start an escape as
// "_x005F_", and a byte that is not UTF-8 as U+FFFD.
std::string escape_cell_text(std::string_view utf8);

}  // namespace quorvane::xlsx
