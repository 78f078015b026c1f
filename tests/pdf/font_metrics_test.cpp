// Glyph boxes come from the PDF's font dictionaries: the advance from /Widths (/W and /DW for
// CID fonts), the descent from the FontDescriptor, the AFM metrics for a standard font without
// one; never from the font program where the dictionary says otherwise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/text_lines.hpp"
#include "font_pdf.hpp"
#include "pdf/pdf_document.hpp"
#include "temp_dir.hpp"

namespace quorvane::pdf {
namespace {

using quorvane::testing::TempDir;
using quorvane::testing::TestFont;

// A FontDescriptor for DejaVu Sans with the given /Descent entry ("" for none).
std::string descriptor(const std::string& descent) {
    return "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 "
           "1232] /ItalicAngle 0 /Ascent 760 " +
           descent + " /CapHeight 729 /StemV 80 >>";
}

std::string simple_dejavu(const std::string& widths, const std::string& descent) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 72 /LastChar 73 "
           "/Widths " +
           widths + " /Encoding /WinAnsiEncoding /FontDescriptor " + descriptor(descent) + " >>";
}

struct Expected {
    double width;    // of each glyph, in ems
    double descent;  // in ems
};

TEST(FontMetrics, GlyphBoxesFollowTheFontDictionary) {
    const std::string dejavu = quorvane::testing::dejavu_sans_path();
    struct Case {
        const char* name;
        TestFont font;
        std::string shown;  // a string operand of Tj
        std::vector<double> widths;
        double descent;
    };
    const Case cases[] = {
        // The built-in clone's FontBBox goes to -0.299 em; Helvetica's AFM descender is -207.
        {"standard font without a descriptor",
         {"/F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", ""},
         "(HI)",
         {0.722, 0.278},
         -0.207},
        // DejaVu's own advances are 0.752 and 0.295 em and its descender -0.236 em.
        {"embedded TrueType whose /Widths and /Descent differ from its program",
         {"/F1", simple_dejavu("[1000 400]", "/Descent -194"), dejavu},
         "(HI)",
         {1.0, 0.4},
         -0.194},
        {"a descriptor that declares a descent of 0",
         {"/F1", simple_dejavu("[1000 400]", "/Descent 0"), dejavu},
         "(HI)",
         {1.0, 0.4},
         0.0},
        {"CID font with /W for one glyph and /DW for the other",
         {"/F1",
          "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
          "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
          "/CIDToGIDMap /Identity /DW 600 /W [43 [800]] /FontDescriptor " +
              descriptor("/Descent -150") + " >>] >>",
          dejavu},
         "<002B002C>",
         {0.8, 0.6},
         -0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("font.pdf");
        // Size 10, baseline 100 points below the top of a 300-point page, from x = 100.
        quorvane::testing::write_font_pdf(
            path, 300, 300, "BT /F1 10 Tf 100 200 Td " + c.shown + " Tj ET", {c.font});
        const PageContent page = PdfDocument(path).page_content(0);
        ASSERT_EQ(page.glyphs.size(), c.widths.size());
        double x = 100;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            const extract::Glyph& glyph = page.glyphs[i];
            EXPECT_NEAR(glyph.x0, x, 0.01) << i;
            EXPECT_NEAR(glyph.x1 - glyph.x0, c.widths[i] * 10, 0.01) << i;
            EXPECT_NEAR(glyph.bottom, 100 - c.descent * 10, 0.01) << i;
            EXPECT_NEAR(glyph.bottom - glyph.top, 10, 0.01) << i;
            x = glyph.x1;
        }
    }
}

}  // namespace
}  // namespace quorvane::pdf
