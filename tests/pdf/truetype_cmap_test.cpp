// A font program's cmap read backwards, glyph to code point: what a CID font without a ToUnicode
// map is read by. The program comes from the PDF, so a damaged one must give what it can.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_pdf.hpp"
#include "pdf/truetype_cmap.hpp"
#include "temp_dir.hpp"

namespace quorvane::pdf {
namespace {

std::vector<unsigned char> dejavu_program() {
    const std::string bytes = quorvane::testing::read_file(quorvane::testing::dejavu_sans_path());
    return {bytes.begin(), bytes.end()};
}

TEST(TrueTypeCmap, GivesEachGlyphItsCodePoint) {
    const auto names = unicode_by_glyph(dejavu_program());
    EXPECT_EQ(names.at(3), U' ');
    EXPECT_EQ(names.at(86), U's');
    EXPECT_EQ(names.at(5041), U'\uFB00');
    EXPECT_FALSE(names.contains(0));
}

TEST(TrueTypeCmap, ADamagedProgramGivesWhatLiesWithinItsBounds) {
    const std::vector<unsigned char> program = dejavu_program();
    for (std::size_t size = 0; size < program.size(); size += program.size() / 97 + 1) {
        SCOPED_TRACE(size);
        const auto names = unicode_by_glyph({program.data(), size});
        for (const auto& [gid, code_point] : names) {
            ASSERT_GT(gid, 0);
            ASSERT_LE(code_point, U'\U0010FFFF');
        }
    }
    EXPECT_TRUE(unicode_by_glyph({}).empty());
    const std::vector<unsigned char> not_a_font(64, 0xFF);
    EXPECT_TRUE(unicode_by_glyph(not_a_font).empty());
}

}  // namespace
}  // namespace quorvane::pdf
