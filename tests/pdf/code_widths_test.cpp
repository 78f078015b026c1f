// A glyph's box is as wide as the width of the code that showed it, where several codes of a font
// show one glyph with different widths: MuPDF keeps the largest of them for the glyph, and a
// comma as wide as an em covers the space after it ("a,b" for "a, b").

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extract/text_lines.hpp"
#include "font_pdf.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/truetype_cmap.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"

namespace quorvane::pdf {
namespace {

using quorvane::testing::assemble_pdf;
using quorvane::testing::TempDir;

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// Helvetica whose code 200 shows the comma's glyph too, with a width of 1000 to the comma's 278;
// a and b are 556 wide, every other code 500.
std::string helvetica_with_a_second_comma() {
    std::string widths;
    for (int code = 44; code <= 200; ++code) {
        const int width = code == 44                 ? 278
                          : code == 97 || code == 98 ? 556
                          : code == 200              ? 1000
                                                     : 500;
        widths += std::to_string(width) + " ";
    }
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 44 /LastChar 200 "
           "/Widths [" +
           widths +
           "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [200 "
           "/comma] >> >>";
}

// Objects 1 to 5: the catalog, the page tree, one 200 x 200 page with `resources`, its content
// and the font above; then `more`.
std::string comma_pdf(const std::string& resources, const std::string& content,
                      const std::vector<std::string>& more = {},
                      const std::string& catalog_entries = "") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + ">>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
            resources + " >>",
        stream("", content),
        helvetica_with_a_second_comma(),
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return assemble_pdf(objects);
}

const std::string font_only = "<< /Font << /F1 5 0 R >> >>";

PageContent read_page(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("case.pdf");
    quorvane::testing::write_file(path, bytes);
    return PdfDocument(path).page_content(0);
}

// The width of the box of the first glyph whose text is a comma; 0 where there is none.
double comma_width(const PageContent& page) {
    const auto found = std::find_if(page.glyphs.begin(), page.glyphs.end(),
                                    [](const extract::Glyph& glyph) { return glyph.text == ","; });
    return found != page.glyphs.end() ? found->x1 - found->x0 : 0;
}

TEST(CodeWidths, AGlyphSharedByTwoCodesIsAsWideAsTheCodeThatShowedIt) {
    struct Case {
        const char* name;
        std::string bytes;
        double comma_width;  // in points, at 10 points
    };
    const std::string shown = "[(a,) -500 (b)] TJ";
    const Case cases[] = {
        {"a step of 5 points in TJ",
         comma_pdf(font_only, "BT /F1 10 Tf 20 150 Td " + shown + " ET"), 2.78},
        // a, 5.56 wide, and the comma, 2.78, end at 28.34; b starts 5 points further.
        {"a second text object 5 points on",
         comma_pdf(font_only,
                   "BT /F1 10 Tf 20 150 Td (a,) Tj ET BT /F1 10 Tf 33.34 150 Td (b) Tj ET"),
         2.78},
        // Code 200 is the one whose width MuPDF keeps for the glyph.
        {"the other code of the glyph",
         comma_pdf(font_only, "BT /F1 10 Tf 20 150 Td [(a\\310) -500 (b)] TJ ET"), 10},
        {"the font set in an earlier text object, kept through q",
         comma_pdf(font_only, "BT /F1 10 Tf ET q BT 20 150 Td " + shown + " ET Q"), 2.78},
        {"text that only clips",
         comma_pdf(font_only, "BT 7 Tr /F1 10 Tf 20 150 Td " + shown + " ET"), 2.78},
        {"inside a form",
         comma_pdf("<< /XObject << /Fm 6 0 R >> >>", "q 1 0 0 1 20 150 cm /Fm Do Q",
                   {stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font "
                           "<< /F1 5 0 R >> >>",
                           "BT /F1 10 Tf " + shown + " ET")}),
         2.78},
        // The soft mask's content runs while the text is painted and shows the same font's
        // shared glyphs first; none of it is the page's text.
        {"painted through a soft mask that shows text too",
         comma_pdf("<< /Font << /F1 5 0 R >> /ExtGState << /GS1 << /SMask << /S /Luminosity /G 6 "
                   "0 R >> >> >> >>",
                   "/GS1 gs BT /F1 10 Tf 20 150 Td " + shown + " ET",
                   {stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                           "/Transparency /CS /DeviceGray >> /Resources << /Font << /F1 5 0 R >> "
                           ">>",
                           "BT /F1 10 Tf 20 50 Td (\\310,) Tj ET")}),
         2.78},
        // Hidden optional content shows its glyphs but never paints them.
        {"after hidden text in the same font",
         comma_pdf("<< /Font << /F1 5 0 R >> /Properties << /oc1 6 0 R >> >>",
                   "/OC /oc1 BDC BT /F1 10 Tf 20 50 Td (\\310,) Tj ET EMC BT /F1 10 Tf 20 150 "
                   "Td " +
                       shown + " ET",
                   {"<< /Type /OCG /Name (hidden) >>"},
                   "/OCProperties << /OCGs [6 0 R] /D << /OFF [6 0 R] >> >> "),
         2.78},
        // The form sets its own font; the page's text after it is in the page's font again.
        {"after a form that changes the font",
         comma_pdf("<< /Font << /F1 5 0 R /F2 7 0 R >> /XObject << /Fm 6 0 R >> >>",
                   "BT /F1 10 Tf ET /Fm Do BT 20 150 Td " + shown + " ET",
                   {stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font "
                           "<< /F2 7 0 R >> >>",
                           "/F2 12 Tf"),
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}),
         2.78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const PageContent page = read_page(dir, c.bytes);
        EXPECT_EQ(extract::page_text(page), "a, b");
        EXPECT_NEAR(comma_width(page), c.comma_width, 0.01);
    }
}

// A pattern that fills text runs its content while the text is painted, inside no operator the
// interpreter can bracket; a font the content sets there leaves the text state's font unknown
// until the next Tf. The comma then keeps the width MuPDF has for its glyph.
TEST(CodeWidths, WhereTheFontCannotBeFollowedTheGlyphKeepsItsOwnWidth) {
    TempDir dir;
    const PageContent page = read_page(
        dir, comma_pdf("<< /Font << /F1 5 0 R >> /Pattern << /P1 6 0 R >> >>",
                       "/Pattern cs /P1 scn BT /F1 10 Tf 20 50 Td (x) Tj ET 0 g BT 20 150 Td "
                       "[(a,) -500 (b)] TJ ET BT /F1 10 Tf 20 100 Td [(a,) -500 (b)] TJ ET",
                       {stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1000 1000] "
                               "/XStep 1000 /YStep 1000 /Resources << /Font << /F2 7 0 R >> >>",
                               "BT /F2 12 Tf ET"),
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
    EXPECT_EQ(extract::page_text(page), "a,b\na, b\nx");
    EXPECT_NEAR(comma_width(page), 10, 0.01);
}

// The same in a CID font: CIDs 2 and 3 show DejaVu Sans's comma through the CIDToGIDMap, with
// widths of 278 and 1000; the first comma is CID 2.
TEST(CodeWidths, ACidFontsGlyphSharedByTwoCidsIsAsWideAsTheCidThatShowedIt) {
    const std::string program = quorvane::testing::read_file(quorvane::testing::dejavu_sans_path());
    int gid_a = 0;
    int gid_b = 0;
    int gid_comma = 0;
    for (const auto& [gid, code_point] : unicode_by_glyph(
             {reinterpret_cast<const unsigned char*>(program.data()), program.size()})) {
        if (code_point == U'a') {
            gid_a = gid;
        } else if (code_point == U'b') {
            gid_b = gid;
        } else if (code_point == U',') {
            gid_comma = gid;
        }
    }
    ASSERT_GT(gid_a, 0);
    ASSERT_GT(gid_b, 0);
    ASSERT_GT(gid_comma, 0);
    std::string map;
    for (const int gid : {0, gid_a, gid_comma, gid_comma, gid_b}) {
        map += static_cast<char>(gid >> 8);
        map += static_cast<char>(gid & 0xFF);
    }
    const std::string font =
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap "
        "7 0 R /DW 1000 /W [1 [556 278 1000 556]] /FontDescriptor << /Type /FontDescriptor "
        "/FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent "
        "760 /Descent -240 /CapHeight 729 /StemV 80 /FontFile2 8 0 R >> >>] >>";
    TempDir dir;
    const PageContent page =
        read_page(dir, comma_pdf("<< /Font << /F2 6 0 R >> >>",
                                 "BT /F2 10 Tf 20 150 Td [<00010002> -500 <0004>] TJ ET "
                                 "BT /F2 10 Tf 20 100 Td [<00010003> -500 <0004>] TJ ET",
                                 {font, stream("", map),
                                  stream("/Length1 " + std::to_string(program.size()), program)}));
    EXPECT_EQ(extract::page_text(page), "a, b\na, b");
    EXPECT_NEAR(comma_width(page), 2.78, 0.01);
}

}  // namespace
}  // namespace quorvane::pdf
