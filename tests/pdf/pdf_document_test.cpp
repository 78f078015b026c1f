/*
 * Tests PdfDocument: the PdfError message for each way opening can fail, counting pages and
 * refusing indices outside them, and page_content, which turns a page into glyph boxes and
 * classified path objects in page space. Each test writes a small PDF into a TempDir, using
 * TestPage or the fixtures, then opens it. Glyph positions are checked against numbers worked out
 * from Helvetica's widths and the operators written. The extractor's page_text is checked on
 * turned labels, and the last test reads the same file from four threads at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "extract/text_lines.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf_fixtures.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::pdf {
namespace {

using extract::Glyph;
using extract::PathObject;
using extract::Point;
using quorvane::testing::TempDir;
using quorvane::testing::TestPage;
using quorvane::testing::write_test_pdf;
using ::testing::AllOf;
using ::testing::HasSubstr;

// The name lets one TempDir hold several files at once, as the open-failure test needs.
std::string page_pdf(const TempDir& dir, const TestPage& page, const std::string& name = "p.pdf") {
    const std::string path = dir.file(name);
    write_test_pdf(path, {page});
    return path;
}

// The directory and the document are gone when this returns, so only the PageContent value
// outlives them.
PageContent content_of(const TestPage& page) {
    TempDir dir;
    return PdfDocument(page_pdf(dir, page)).page_content(0);
}

// Returns the PdfError message, or "opened" when construction succeeds; exceptions of other types
// pass through.
std::string open_error(const std::string& path) {
    try {
        PdfDocument document(path);
    } catch (const PdfError& error) {
        return error.what();
    }
    return "opened";
}

TEST(PdfDocumentOpen, EachFailureNamesTheFileAndTheCause) {
    TempDir dir;
    const std::string missing = dir.file("missing.pdf");
    const std::string text = dir.file("notes.pdf");
    quorvane::testing::write_file(text, "just some notes\n");
    const std::string damaged = dir.file("damaged.pdf");
    // A valid header followed by bytes that parse as no objects at all.
    quorvane::testing::write_file(damaged, "%PDF-1.7\n\x01\x02 nothing that reads as objects\n");
    // Cut off after the catalog: MuPDF rebuilds the structure, but no page is left.
    const std::string truncated = dir.file("cut.pdf");
    quorvane::testing::write_file(truncated,
                                  "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    // Encrypted with a non-empty user password, so opening without one must fail.
    const std::string locked = page_pdf(dir, TestPage().text(72, 72, 12, "secret"), "locked.pdf");
    quorvane::testing::encrypt_pdf(locked, "user-secret");

    struct Case {
        std::string path;
        std::string cause;
    };
    for (const Case& c :
         {Case{missing, "does not exist"}, Case{text, "not a PDF"},
          Case{damaged, "damaged beyond repair"}, Case{truncated, "no pages could be recovered"},
          Case{locked, "protected by a password"}, Case{dir.path().string(), "folder"}}) {
        // Each message must contain both the path and its cause. The last case passes the
        // directory itself as the path.
        EXPECT_THAT(open_error(c.path), AllOf(HasSubstr(c.path), HasSubstr(c.cause))) << c.path;
    }
}

TEST(PdfDocumentOpen, OpensAFileEncryptedWithoutAUserPassword) {
    TempDir dir;
    const std::string path = page_pdf(dir, TestPage().text(72, 72, 12, "open"));
    // An empty user password lets the file open with none given; "open" then yields its four
    // glyphs.
    quorvane::testing::encrypt_pdf(path, "");
    const PdfDocument document(path);
    EXPECT_EQ(document.page_content(0).glyphs.size(), 4u);
}

TEST(PdfDocumentOpen, CountsPagesAndRefusesIndicesOutsideThem) {
    TempDir dir;
    const std::string path = dir.file("two.pdf");
    write_test_pdf(path, {TestPage(), TestPage(300, 300)});
    const PdfDocument document(path);
    EXPECT_EQ(document.page_count(), 2);
    EXPECT_EQ(document.page_content(1).width, 300);
    // One index below the first page and one past the last of the two.
    for (int index : {-1, 2}) {
        EXPECT_THROW(document.page_content(index), PdfError) << index;
    }
    const std::string empty = dir.file("empty.pdf");
    // A file written with no pages opens and counts 0, whereas the truncated file above fails to
    // open because no page can be recovered.
    write_test_pdf(empty, {});
    EXPECT_EQ(PdfDocument(empty).page_count(), 0);
}

// Helvetica's widths (H 722, e 556, l 222, o 556 per 1000) at 10 points from x = 72.
TEST(PageContentGlyphs, BoxesComeFromTheFontWidthsAndSize) {
    const PageContent page = content_of(TestPage(400, 200).text(72, 100, 10, "Hello"));
    ASSERT_EQ(page.glyphs.size(), 5u);
    // Each edge adds width / 1000 x 10 to the previous one: 72 + 7.22 = 79.22 for H, then + 5.56
    // for e, + 2.22 for each l, and + 5.56 for o, ending at 94.78.
    const double edges[] = {72, 79.22, 84.78, 87.0, 89.22, 94.78};
    std::string text;
    for (std::size_t i = 0; i < page.glyphs.size(); ++i) {
        const Glyph& g = page.glyphs[i];
        text += g.text;
        EXPECT_NEAR(g.x0, edges[i], 1e-3) << i;
        EXPECT_NEAR(g.x1, edges[i + 1], 1e-3) << i;
        EXPECT_NEAR(g.bottom - g.top, 10, 1e-3);
        // The box hangs below the baseline by the font's descent, a fraction of the size.
        EXPECT_GE(g.bottom, 100 - 1e-3);
        // At size 10, a bottom less than 3 points under the baseline means the descent is under
        // 0.3 em.
        EXPECT_LT(g.bottom, 103);
        EXPECT_TRUE(g.upright);
    }
    EXPECT_EQ(text, "Hello");
    EXPECT_EQ(page.width, 400);
    EXPECT_EQ(page.height, 200);
}

TEST(PageContentGlyphs, TextStateShapesTheBoxes) {
    // With 3 Tc the o starts 3 points later (107.22 + 3 = 110.22) and keeps its 5.56 width. With
    // 50 Tz the H's advance halves to 3.61, so the o spans 103.61 to 106.39. With 4 Ts the box
    // moves up by 4, which is -4 in page space, where y grows downwards.
    struct Case {
        const char* name;
        const char* operators;  // shows "Ho" at 10 points from (100, 100) in user space
        double second_x0, second_x1, bottom_shift;
    };
    // Character spacing moves the next glyph but does not widen boxes; horizontal scaling
    // narrows both; rise lifts the box.
    for (const Case& c :
         {Case{"plain", "", 107.22, 112.78, 0}, Case{"char spacing", "3 Tc", 110.22, 115.78, 0},
          Case{"scaling", "50 Tz", 103.61, 106.39, 0}, Case{"rise", "4 Ts", 107.22, 112.78, -4}}) {
        // The unmodified run is the reference that the rise case's bottom shift is measured from.
        const PageContent plain =
            content_of(TestPage(400, 200).raw("BT /F1 10 Tf 100 100 Td (Ho) Tj ET"));
        const PageContent page = content_of(TestPage(400, 200).raw(
            std::string("BT /F1 10 Tf ") + c.operators + " 100 100 Td (Ho) Tj ET"));
        ASSERT_EQ(page.glyphs.size(), 2u) << c.name;
        EXPECT_NEAR(page.glyphs[0].x0, 100, 1e-3) << c.name;
        EXPECT_NEAR(page.glyphs[1].x0, c.second_x0, 1e-2) << c.name;
        EXPECT_NEAR(page.glyphs[1].x1, c.second_x1, 1e-2) << c.name;
        EXPECT_NEAR(page.glyphs[1].bottom - plain.glyphs[1].bottom, c.bottom_shift, 1e-3) << c.name;
    }
}

// Modes 0 to 7 cover fill, stroke, both, invisible and their clipping variants. A mode that both
// fills and strokes must not give a glyph twice, and invisible text must still count.
TEST(PageContentGlyphs, EveryRenderModeCountsEachGlyphOnce) {
    for (int mode = 0; mode <= 7; ++mode) {
        const PageContent page = content_of(TestPage(400, 200).raw(
            "BT " + std::to_string(mode) + " Tr /F1 10 Tf 100 100 Td (AB) Tj ET"));
        ASSERT_EQ(page.glyphs.size(), 2u) << "mode " << mode;
        EXPECT_EQ(page.glyphs[0].text + page.glyphs[1].text, "AB") << "mode " << mode;
    }
    const PageContent invisible = content_of(TestPage().invisible_text(72, 72, 12, "scan text"));
    EXPECT_EQ(invisible.glyphs.size(), 9u);  // spaces are glyphs too
}

TEST(PageContentGlyphs, RotatedTextIsNotUpright) {
    // Text running upwards: the box's long side lies along y.
    const PageContent page =
        content_of(TestPage(400, 200).raw("BT /F1 10 Tf 0 1 -1 0 100 50 Tm (H) Tj ET"));
    ASSERT_EQ(page.glyphs.size(), 1u);
    const Glyph& g = page.glyphs[0];
    EXPECT_FALSE(g.upright);
    // The text origin at user y 50 on a 200-point page sits at page y 150. Because the text runs
    // upward, the H's 7.22 advance becomes the box's height and the 10-point size becomes its
    // width.
    EXPECT_NEAR(g.bottom, 150, 1e-3);
    EXPECT_NEAR(g.bottom - g.top, 7.22, 1e-3);
    EXPECT_NEAR(g.x1 - g.x0, 10, 1e-3);
}

TEST(PageText, TurnedLabelsInTwoRowsGiveTwoLines) {
    // Chart labels such as "Sep 10", turned to read downwards: the words come label by label,
    // so the months' row and the years' row would alternate word by word.
    TestPage page(400, 200);
    page.text(100, 30, 10, "Sales");
    const char* labels[] = {"Sep 10", "Oct 10", "Nov 10", "Dec 10"};
    for (int i = 0; i < 4; ++i) {
        // 0 -1 1 0 turns each label to read downwards, with the labels in columns 40 points apart
        // from x = 100. The expected text puts the months on one line and the years on the next.
        page.raw("BT /F1 10 Tf 0 -1 1 0 " + std::to_string(100 + 40 * i) + " 150 Tm (" + labels[i] +
                 ") Tj ET");
    }
    EXPECT_EQ(extract::page_text(content_of(page)), "Sales\nSep Oct Nov Dec\n10 10 10 10");
}

TEST(PageContentGlyphs, AnnotationsAreNotPageContent) {
    TempDir dir;
    const std::string path =
        page_pdf(dir, TestPage(400, 200).text(10, 20, 10, "A").line(0, 0, 5, 5));
    // The appearance draws three glyphs, a line and a filled rectangle. None of them may show up,
    // leaving only the page's own glyph and line.
    quorvane::testing::add_annotation(
        path, "BT /Helv 10 Tf 50 50 Td (ZZZ) Tj ET 10 10 m 90 90 l S 0 0 50 50 re f");
    const PageContent page = PdfDocument(path).page_content(0);
    EXPECT_EQ(page.glyphs.size(), 1u);
    EXPECT_EQ(page.paths.size(), 1u);
}

using Kind = PathObject::Kind;

TEST(PageContentPaths, PaintedSubpathsAreClassified) {
    struct Case {
        const char* name;
        const char* operators;  // PDF user space on a 400 x 200 page
        std::vector<Kind> kinds;
    };
    // A two-point segment is a line even when closed. A re, or four axis-aligned sides closed by
    // hand or by h, is a rect. A slanted quadrilateral, a triangle or a Bezier is a curve. Each
    // subpath is classified separately, B gives one object rather than two, and a clip ended by n
    // paints nothing.
    for (const Case& c : {
             Case{"stroked line", "10 190 m 110 190 l S", {Kind::line}},
             Case{"closed line", "10 190 m 110 190 l h S", {Kind::line}},
             Case{"re stroked", "10 10 100 50 re S", {Kind::rect}},
             Case{"re filled white", "1 g 10 10 100 50 re f", {Kind::rect}},
             Case{"four lines closed by hand",
                  "10 10 m 110 10 l 110 60 l 10 60 l 10 10 l S",
                  {Kind::rect}},
             Case{"three lines and a close", "10 10 m 110 10 l 110 60 l 10 60 l h f", {Kind::rect}},
             Case{"slanted quadrilateral", "10 10 m 110 20 l 110 60 l 10 60 l h S", {Kind::curve}},
             Case{"triangle", "10 10 m 110 10 l 60 60 l h S", {Kind::curve}},
             Case{"bezier", "10 10 m 20 40 40 40 50 10 c S", {Kind::curve}},
             Case{"two subpaths", "10 10 m 50 10 l 10 20 m 50 20 l S", {Kind::line, Kind::line}},
             Case{"fill and stroke once", "10 10 100 50 re B", {Kind::rect}},
             Case{"clip only", "10 10 100 50 re W n", {}},
             Case{"clip then paint", "10 10 100 50 re W n 0 0 20 20 re f", {Kind::rect}},
         }) {
        const PageContent page = content_of(TestPage(400, 200).raw(c.operators));
        std::vector<Kind> kinds;
        for (const PathObject& path : page.paths) {
            kinds.push_back(path.kind);
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

TEST(PageContentPaths, PointsAreInPageSpace) {
    const PageContent page = content_of(TestPage(400, 200)
                                            .line(10.1, 20.3, 110.7, 20.3)
                                            .rect(10, 30, 60, 80)
                                            .raw("200 100 m 220 150 240 150 260 100 c h S"));
    ASSERT_EQ(page.paths.size(), 3u);
    // Exact to the thousandth of a point, without single-precision noise: gaps that sit on the
    // extractor's tolerances must compare as written.
    EXPECT_EQ(page.paths[0].points, (std::vector<Point>{{10.1, 20.3}, {110.7, 20.3}}));
    // The helpers' coordinates come back unchanged in page space. The rectangle comes back as its
    // four corners, starting at (10, 80), with the first corner repeated to close it.
    EXPECT_EQ(page.paths[1].points,
              (std::vector<Point>{{10, 80}, {60, 80}, {60, 30}, {10, 30}, {10, 80}}));
    // A curve keeps the end points of its segments; the close adds the start point.
    EXPECT_EQ(page.paths[2].points, (std::vector<Point>{{200, 100}, {260, 100}, {200, 100}}));
}

// Page space has its origin at the top-left of the MediaBox after /Rotate, whatever the
// CropBox says.
TEST(PageContentPaths, PageSpaceFollowsTheMediaBoxAndRotation) {
    struct Case {
        const char* key;
        const char* value;
        double width, height;
        Point start;  // of the line from (10, 20) to (110, 20) in unrotated page space
    };
    // After a 90-degree /Rotate the page is 200 x 400 and (10, 20) maps to (200 - 20, 10) = (180,
    // 10). After 180 degrees it maps to (400 - 10, 200 - 20) = (390, 180). A CropBox changes
    // neither the size nor the points.
    for (const Case& c : {Case{"/CropBox", "[50 50 300 150]", 400, 200, {10, 20}},
                          Case{"/Rotate", "90", 200, 400, {180, 10}},
                          Case{"/Rotate", "180", 400, 200, {390, 180}}}) {
        TempDir dir;
        const std::string path = page_pdf(dir, TestPage(400, 200).line(10, 20, 110, 20));
        // The key is set on the page after the file is written, so the drawing itself stays the
        // same in every case.
        quorvane::testing::set_first_page_key(path, c.key, c.value);
        const PageContent page = PdfDocument(path).page_content(0);
        EXPECT_NEAR(page.width, c.width, 1e-3) << c.key << c.value;
        EXPECT_NEAR(page.height, c.height, 1e-3) << c.key << c.value;
        ASSERT_EQ(page.paths.size(), 1u);
        EXPECT_NEAR(page.paths[0].points[0].x, c.start.x, 1e-3) << c.key << c.value;
        EXPECT_NEAR(page.paths[0].points[0].y, c.start.y, 1e-3) << c.key << c.value;
    }
}

// Four threads each open their own PdfDocument 20 times. The counts each thread records last must
// equal those from a single-threaded read.
TEST(PdfDocumentThreads, DocumentsOnSeveralThreadsAtOnceAgree) {
    TempDir dir;
    TestPage page(400, 200);
    quorvane::testing::ruled_table(page, 20, 20, 80, 20, {{"a", "b"}, {"c", "d"}, {"e", "f"}});
    const std::string path = page_pdf(dir, page);
    const PageContent expected = PdfDocument(path).page_content(0);
    std::vector<std::size_t> glyphs(4), paths(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        // t is captured by value so each thread writes only its own slot, and the shared vectors
        // need no lock.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const PageContent content = PdfDocument(path).page_content(0);
                glyphs[t] = content.glyphs.size();
                paths[t] = content.paths.size();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(glyphs, std::vector<std::size_t>(4, expected.glyphs.size()));
    EXPECT_EQ(paths, std::vector<std::size_t>(4, expected.paths.size()));
}

}  // namespace
}  // namespace quorvane::pdf
