/*
 * Tests the text-layout steps on hand-made glyphs: reading_order sorts glyphs into lines,
 * make_words joins glyphs into words by gap, direction and line, and page_text joins words into
 * lines of text. The expectations use a tolerance of 3 points throughout. They show upright glyphs
 * ordered before rotated ones, and white space separating words without becoming part of them.
 */
#include "extract/text_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyphs.hpp"

namespace quorvane::extract {
namespace {

using testing::glyph;
using testing::rotated;
using testing::run;

// Concatenates glyph texts so a whole order can be compared as one string.
std::string texts(const std::vector<Glyph>& glyphs) {
    std::string out;
    for (const Glyph& g : glyphs) {
        out += g.text;
    }
    return out;
}

std::vector<std::string> texts(const std::vector<Word>& words) {
    std::vector<std::string> out;
    for (const Word& w : words) {
        out.push_back(w.text);
    }
    return out;
}

// Builds a page from several runs in the given order, which is the drawing order the tests rely
// on.
std::vector<Glyph> concat(std::initializer_list<std::vector<Glyph>> parts) {
    std::vector<Glyph> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(ReadingOrder, LinesTopToBottomThenLeftToRight) {
    // The second line is drawn first; the first line's glyphs are shown right to left and sit
    // up to 3 points apart vertically, which still makes one line.
    const std::vector<Glyph> glyphs = {
        glyph("d", 0, 30), glyph("e", 5, 31),  glyph("c", 10, 2),
        glyph("b", 5, 0),  glyph("a", 0, 2.5), glyph("f", 10, 30),
    };
    // Tops 2.5, 0 and 2 cluster into one line and 30, 31, 30 into another; inside each line the
    // glyphs sort by x0, giving a, b, c at 0, 5, 10.
    EXPECT_EQ(texts(reading_order(glyphs)), "abcdef");
}

TEST(ReadingOrder, ChainedTopsMakeOneLineAndEqualX0KeepsContentOrder) {
    // Tops 0, 2.5, 5 chain into one cluster although 0 and 5 are more than 3 apart.
    const std::vector<Glyph> glyphs = {glyph("z", 20, 5), glyph("x", 0, 0), glyph("y", 10, 2.5),
                                       glyph("2", 0, 0), glyph("1", 0, 1)};
    // Tops 0, 0, 1, 2.5 and 5 form one line. x, 2 and 1 all start at x0 = 0 and keep their input
    // order ahead of y at 10 and z at 20.
    EXPECT_EQ(texts(reading_order(glyphs)), "x21yz");
}

TEST(ReadingOrder, RotatedGlyphsComeAfterUprightOnesClusteredByX) {
    const std::vector<Glyph> glyphs = {rotated("q", 100, 20), glyph("a", 0, 50),
                                       rotated("p", 101, 10), rotated("r", 50, 90),
                                       glyph("b", 5, 50)};
    // The upright a and b come first. Among the rotated glyphs, r at x 50 forms its own cluster,
    // while p at 101 and q at 100 fall within 3 and form one cluster, ordered by top: p at 10,
    // then q at 20.
    EXPECT_EQ(texts(reading_order(glyphs)), "abrpq");
}

struct WordCase {
    const char* name;
    std::vector<Glyph> glyphs;
    std::vector<std::string> words;
};

TEST(MakeWords, SplitsByGapsStepsAndLines) {
    // With width 5, "a" at 0 ends at 5, so "b" at 8 leaves a gap of exactly 3 and at 8.01 a larger
    // one. For rotated glyphs the box runs 5 along y, so "b" at top 5 touches "a", and "c" at 13
    // leaves a gap of 3.
    const std::vector<WordCase> cases = {
        {"touching glyphs join", run("abc", 0, 0), {"abc"}},
        {"gap of exactly 3 joins", {glyph("a", 0, 0), glyph("b", 8, 0)}, {"ab"}},
        {"gap past 3 splits", {glyph("a", 0, 0), glyph("b", 8.01, 0)}, {"a", "b"}},
        {"stepping back left splits", {glyph("a", 10, 0), glyph("b", 9, 0)}, {"a", "b"}},
        {"overlapping to the right joins", {glyph("a", 10, 0), glyph("b", 11, 0)}, {"ab"}},
        {"more than 3 lower splits", {glyph("a", 0, 0), glyph("b", 5, 3.5)}, {"a", "b"}},
        {"up to 3 lower joins", {glyph("a", 0, 0), glyph("b", 5, 3)}, {"ab"}},
        {"higher joins", {glyph("a", 0, 10), glyph("b", 5, 0)}, {"ab"}},
        {"white space ends a word and is dropped",
         {glyph("a", 0, 0), glyph(" ", 5, 0), glyph("b", 10, 0), glyph("\u00a0", 15, 0),
          glyph("\t", 15, 0), glyph("c", 15, 0)},
         {"a", "b", "c"}},
        {"a glyph of several characters is one glyph",
         {glyph("ffi", 0, 0), glyph("x", 5, 0)},
         {"ffix"}},
        {"only white space gives no words", {glyph(" ", 0, 0), glyph("\u3000", 5, 0)}, {}},
        {"upright to rotated splits", {glyph("a", 0, 0), rotated("b", 5, 0)}, {"a", "b"}},
        {"rotated glyphs join down the page",
         {rotated("a", 0, 0), rotated("b", 0, 5), rotated("c", 0, 13)},
         {"abc"}},
        {"rotated: gap past 3 splits", {rotated("a", 0, 0), rotated("b", 0, 8.5)}, {"a", "b"}},
        {"rotated: stepping back up splits", {rotated("a", 0, 10), rotated("b", 0, 5)}, {"a", "b"}},
        {"rotated: more than 3 right splits",
         {rotated("a", 0, 0), rotated("b", 3.5, 5)},
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts(make_words(c.glyphs)), c.words) << c.name;
    }
}

TEST(MakeWords, WordBoxIsTheUnionOfItsGlyphs) {
    // "a" spans x 10 to 15 and top 2 to 12; "g" spans 15 to 21 and 0 to 14; the union is 10 to 21
    // by 0 to 14.
    const std::vector<Glyph> glyphs = {glyph("a", 10, 2, 5, 10), glyph("g", 15, 0, 6, 14)};
    const std::vector<Word> words = make_words(glyphs);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].x0, 10);
    EXPECT_EQ(words[0].x1, 21);
    EXPECT_EQ(words[0].top, 0);
    EXPECT_EQ(words[0].bottom, 14);
    EXPECT_TRUE(words[0].upright);
    EXPECT_FALSE(make_words(std::vector{rotated("a", 0, 0)})[0].upright);
}

TEST(PageText, WordsJoinedBySpaceLinesByLineFeed) {
    PageContent page;
    // "lines" is drawn first but sits lower. "words" at top 1 joins "Two" at top 0, and "two" at
    // top 21.5 joins "lines" at top 20; the blank at x 15 adds no word.
    page.glyphs = concat({run("lines", 0, 20),
                          run("Two", 0, 0),
                          run("words", 30, 1),
                          {glyph(" ", 15, 0)},
                          run("two", 40, 21.5)});
    EXPECT_EQ(page_text(page), "Two words\nlines two");
}

TEST(PageText, EmptyForNoGlyphsOrOnlyWhiteSpace) {
    // A page with no glyphs at all gives the empty string.
    EXPECT_EQ(page_text(PageContent{}), "");
    PageContent blank;
    blank.glyphs = {glyph(" ", 0, 0), glyph("\u00a0", 10, 40)};
    EXPECT_EQ(page_text(blank), "");
}

TEST(PageText, ALineIsARunOfConsecutiveWordsNotResorted) {
    // The glyph tops 0, 2.5 and 5 chain into one line for the ordering, but the words' tops 0
    // and 5 (the blank at 2.5 belongs to no word) fall into two clusters: each change of
    // cluster in the word sequence starts a line, so "W" does not move up beside "X".
    PageContent page;
    // In reading order the one chained line sorts by x: X at 0, Y at 20, the blank at 40 and W at
    // 60. So the word sequence X, Y, W has word tops 0, 5, 0, which changes cluster twice.
    page.glyphs = {glyph("W", 60, 0), glyph(" ", 40, 2.5), glyph("Y", 20, 5), glyph("X", 0, 0)};
    EXPECT_EQ(page_text(page), "X\nY\nW");
}

}  // namespace
}  // namespace quorvane::extract
