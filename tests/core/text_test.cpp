/*
 * Tests the text helpers: is_white_space over code points, trim over UTF-8 strings, and
 * split_lines. Each listed code point is encoded with utf8, so the same list drives both the
 * classifier and trim.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// Encodes a code point below 0x10000 as one to three UTF-8 bytes. For example, 0xA0 gives
// 0xC0|(0xA0>>6) = 0xC2, then 0x80|(0xA0&0x3F) = 0xA0. Larger code points aren't handled, and no
// listed one needs it.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The full set is_white_space must accept; the next test probes the code points just outside its
// ranges.
const std::vector<char32_t> white_space = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
    0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

TEST(WhiteSpace, EveryListedCharacterIsTrimmedFromBothEnds) {
    for (char32_t c : white_space) {
        const std::string w = utf8(c);
        EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
        // White space between the words stays; only the runs at both ends go.
        EXPECT_EQ(trim(w + "a" + w + "b" + w), "a" + w + "b")
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(WhiteSpace, NeighboursOfTheListAreNotWhiteSpace) {
    // Includes 0x200B and 0xFEFF, which are absent from the list and must be kept.
    for (char32_t c : {0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x200B, 0x2027, 0x202A,
                       0x2060, 0xFEFF, 0x3001}) {
        EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(trim(utf8(c)), utf8(c));
    }
}

TEST(Trim, EmptyAndAllBlank) {
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" \t\r\n\u3000"), "");
    EXPECT_EQ(trim("  inside  kept  "), "inside  kept");
}

// Bytes that aren't valid UTF-8, even a sequence cut short at the end, are left in place, and
// scanning them must not crash.
TEST(Trim, InvalidUtf8IsKeptAndDoesNotCrash) {
    EXPECT_EQ(trim(" \xFF\xFE "), "\xFF\xFE");
    EXPECT_EQ(trim("\xE2\x80"), "\xE2\x80");  // a truncated sequence at the end
    EXPECT_EQ(trim(" a\xC2"), "a\xC2");
    EXPECT_EQ(trim("\xC2\xA0x\xC2\xA0"), "x");
}

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
};

// Readable test names: the text with its breaks made visible.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class SplitLines : public ::testing::TestWithParam<LinesCase> {};

// Breaks come from \n, \r, \r\n taken as one, \v, \f, 0x1C to 0x1E, U+0085, U+2028 and U+2029.
// 0x1F is white space but no break. "\n\r" is two breaks, a final break adds no empty line, and
// empty text gives no lines.
TEST_P(SplitLines, BreaksWhereListed) {
    EXPECT_EQ(split_lines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, SplitLines,
    ::testing::Values(LinesCase{"", {}}, LinesCase{"one", {"one"}}, LinesCase{"a\nb", {"a", "b"}},
                      LinesCase{"a\rb", {"a", "b"}}, LinesCase{"a\r\nb", {"a", "b"}},
                      LinesCase{"a\n\rb", {"a", "", "b"}}, LinesCase{"a\vb", {"a", "b"}},
                      LinesCase{"a\fb", {"a", "b"}},
                      LinesCase{"a\x1c"
                                "b\x1d"
                                "c\x1e"
                                "d",
                                {"a", "b", "c", "d"}},
                      LinesCase{"a\x1f"
                                "b",
                                {"a\x1f"
                                 "b"}},
                      LinesCase{"a\u0085b", {"a", "b"}},
                      LinesCase{"a\u2028b\u2029c", {"a", "b", "c"}}, LinesCase{"a\n", {"a"}},
                      LinesCase{"a\r\n", {"a"}}, LinesCase{"a\n\n", {"a", ""}},
                      LinesCase{"\n", {""}}, LinesCase{"\na", {"", "a"}},
                      LinesCase{"a\tb\n", {"a\tb"}}, LinesCase{"\xFF\n\xC2", {"\xFF", "\xC2"}}));

}  // namespace
}  // namespace quorvane
