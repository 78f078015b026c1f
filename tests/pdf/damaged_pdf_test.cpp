// Damaged or unusual PDFs whose text can still be read, and the page content that is not the
// page's own: clips that bound shadings, patterns' cells, Type 3 glyph procedures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "extract/table_finder.hpp"
#include "extract/text_lines.hpp"
#include "font_pdf.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"

namespace quorvane::pdf {
namespace {

using quorvane::testing::assemble_pdf;
using quorvane::testing::TempDir;
using ::testing::HasSubstr;

std::string stream(const std::string& entries, const std::string& data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

constexpr const char* helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Objects 1 to 5: the catalog, the page tree (`count` pages claimed), one 200 x 200 page with
// `resources`, its content and Helvetica as /F1; then `more`.
std::string one_page_pdf(const std::string& resources, const std::string& content,
                         const std::vector<std::string>& more = {},
                         const std::string& count = "1") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count " + count + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
            resources + " >>",
        stream("", content),
        helvetica,
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return assemble_pdf(objects);
}

const std::string text_content = "BT /F1 10 Tf 20 150 Td (TestString123) Tj ET";

std::string written(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("case.pdf");
    quorvane::testing::write_file(path, bytes);
    return path;
}

std::string first_page_text(const std::string& path) {
    const PdfDocument document(path);
    EXPECT_EQ(document.page_count(), 1);
    return extract::page_text(document.page_content(0));
}

TEST(DamagedPdf, TheTextOfPagesThatCanBeReadIsRead) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string with_text = "<< /Font << /F1 5 0 R >> >>";
    std::string no_header = one_page_pdf(with_text, text_content);
    no_header.replace(0, no_header.find('\n'), "%\x80\x81\x82\x83 made by a tool that forgot");
    const Case cases[] = {
        {"a page tree that claims 1.4 billion pages",
         one_page_pdf(with_text, text_content, {}, "1400000000")},
        {"a page tree that claims none", one_page_pdf(with_text, text_content, {}, "0")},
        {"no %PDF- header, but objects and a trailer MuPDF can read", no_header},
        {"an image of width 0",
         one_page_pdf("<< /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> >>",
                      "q 50 0 0 50 10 10 cm /Im Do Q " + text_content,
                      {stream("/Type /XObject /Subtype /Image /Width 0 /Height 8 /ColorSpace "
                              "/DeviceGray /BitsPerComponent 8",
                              std::string(8, '\0'))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        try {
            EXPECT_EQ(first_page_text(written(dir, c.bytes)), "TestString123");
        } catch (const PdfError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST(DamagedPdf, AFileOfAnotherFormatIsStillNotAPdf) {
    // Each ends as a PDF does, so only its start gives it away.
    const std::string pdf_end = "\ntrailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n";
    for (const std::string& start :
         {std::string("PK\x03\x04", 4), std::string("\x89PNG\r\n\x1a\n"), std::string("GIF89a")}) {
        TempDir dir;
        const std::string path = written(dir, start + std::string(2000, 'x') + pdf_end);
        try {
            PdfDocument document(path);
            ADD_FAILURE() << "opened " << start;
        } catch (const PdfError& error) {
            EXPECT_THAT(error.what(), HasSubstr("the file is not a PDF"));
        }
    }
}

// A page whose one image is a JBIG2 bitmap far past the memory budget: its text needs no image.
TEST(DamagedPdf, AnImagePastTheBudgetLeavesTheTextReadable) {
    TempDir dir;
    const std::string bomb = quorvane::testing::jbig2_bomb_pdf(100'000);
    // The bomb's page content is the JBIG2 stream itself; take that stream as an image.
    const std::size_t begin = bomb.find("4 0 obj\n") + 8;
    const std::size_t end = bomb.find("\nendobj", begin);
    std::string image = bomb.substr(begin, end - begin);
    image.replace(image.find("/Filter /JBIG2Decode"), 20,
                  "/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace "
                  "/DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode");
    const std::string path =
        written(dir, one_page_pdf("<< /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> >>",
                                  "q 200 0 0 200 0 0 cm /Im Do Q " + text_content, {image}));
    EXPECT_EQ(first_page_text(path), "TestString123");
}

// MuPDF's interpreter decodes every inline image into a pixmap, so one past the budget used to
// cost the page's text; the text reading leaves inline images out, each found to its end.
TEST(DamagedPdf, InlineImagesLeaveTheTextAroundThemReadable) {
    const std::string before = "BT /F1 10 Tf 20 150 Td (Before) Tj ET ";
    const std::string after = " BT /F1 10 Tf 20 50 Td (After) Tj ET";
    struct Case {
        const char* name;
        std::string image;
    };
    const Case cases[] = {
        // Three bytes of data for a 1.6 GB pixmap.
        {"an image far past the memory budget",
         "q 100 0 0 100 10 10 cm BI /W 40000 /H 40000 /CS /G /BPC 8 /F /AHx ID 00> EI Q"},
        // Samples that read like the end of the image: only their count says where it is.
        {"samples that spell EI", "q 100 0 0 100 10 10 cm BI /W 4 /H 1 /CS /G /BPC 8 ID EI /EI Q"},
        {"an indexed image", "BI /W 2 /H 1 /CS [/I /RGB 1 <000000FFFFFF>] /BPC 8 ID \x01\x01 EI"},
        // MuPDF refuses the page for these; the first EI that stands as a word ends the data.
        {"a negative width", "BI /W -5 /H 1 /CS /G /BPC 8 ID a EI"},
        {"a size past any count of bytes",
         "BI /W 2000000000 /H 2000000000 /CS /RGB /BPC 16 ID a EI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path =
            written(dir, one_page_pdf("<< /Font << /F1 5 0 R >> >>", before + c.image + after));
        try {
            EXPECT_EQ(first_page_text(path), "Before\nAfter");
        } catch (const PdfError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

TEST(PageContent, OnlyPaintedPathsAreRulesAndOnlyThePagesOwnTextIsText) {
    const std::string shading =
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType "
        "2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t paths;
        std::string text;
    };
    const Case cases[] = {
        // How chart tools draw bars: a clip, then the shading painted inside it.
        {"bars drawn as clips filled by sh",
         one_page_pdf("<< /Shading << /Sh 6 0 R >> >>",
                      "q 20 20 30 100 re W n /Sh sh Q q 60 20 30 140 re W n /Sh sh Q", {shading}),
         0, ""},
        {"a rectangle filled with a shading pattern",
         one_page_pdf("<< /Pattern << /P 6 0 R >> >>", "/Pattern cs /P scn 20 20 100 100 re f",
                      {"<< /PatternType 2 /Shading " + shading + " >>"}),
         1, ""},
        // One tile covers the fill, so MuPDF runs the cell's content in place.
        {"a rectangle filled with a one-tile pattern whose cell draws a grid",
         one_page_pdf("<< /Pattern << /P 6 0 R >> >>", "/Pattern cs /P scn 0 0 200 200 re f",
                      {stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] "
                              "/XStep 200 /YStep 200 /Resources << >>",
                              "0 50 m 200 50 l S 0 100 m 200 100 l S 50 0 m 50 200 l S 100 0 m "
                              "100 200 l S")}),
         1, ""},
        // A glyph that fills in the colour it is shown with is run through the device each time.
        {"a Type 3 glyph whose procedure shows text",
         one_page_pdf("<< /Font << /F1 5 0 R /T3 6 0 R >> >>",
                      "BT /T3 10 Tf 20 100 Td (a) Tj ET " + text_content,
                      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
                       "[0.001 0 0 0.001 0 0] /CharProcs << /a 7 0 R >> /Encoding << "
                       "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
                       "/Resources << /Font << /F1 5 0 R >> >> >>",
                       stream("",
                              "1000 0 d0 0 0 500 500 re f BT /F1 500 Tf 0 0 Td "
                              "(inner) Tj ET")}),
         0, "TestString123\na"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const PdfDocument document(written(dir, c.bytes));
        const PageContent page = document.page_content(0);
        EXPECT_EQ(page.paths.size(), c.paths);
        EXPECT_EQ(extract::page_text(page), c.text);
    }
}

// Glyphs that MuPDF finds no Unicode for (it gives U+FFFD) take it from the font's encoding.
TEST(PageContent, GlyphsWithoutUnicodeTakeTheirTextFromTheEncoding) {
    const std::string to_unicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Broken def "
        "1 begincodespacerange <00> <FF> endcodespacerange 3 beginbfchar <C8> <0000> <C9> <0000> "
        "<CA> <0000> "
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    struct Case {
        const char* name;
        std::string font;
        std::vector<std::string> more;
        std::string shown;
        std::string text;
    };
    const Case cases[] = {
        {"a space glyph whose name is not in the glyph list",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [32 "
         "/g3] >> >>",
         {},
         "(Words that should)",
         "Words that should"},
        // A ToUnicode entry of U+0000 is final for MuPDF; the glyph names still say.
        {"letters named by /Differences that the ToUnicode map gives no text",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [200 "
         "/Lslash /lslash /cacute] >> /ToUnicode 7 0 R >>",
         {stream("", to_unicode)},
         "(\310\311\312)",
         "\xC5\x81\xC5\x82\xC4\x87"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> more = {c.font};
        more.insert(more.end(), c.more.begin(), c.more.end());
        TempDir dir;
        const std::string path =
            written(dir, one_page_pdf("<< /Font << /F2 6 0 R >> >>",
                                      "BT /F2 10 Tf 20 100 Td " + c.shown + " Tj ET", more));
        EXPECT_EQ(extract::page_text(PdfDocument(path).page_content(0)), c.text);
    }
}

// MuPDF reads a /Differences glyph name as one 16-bit code point, so a ligature's name lost all
// but its first letter ("stuff" came out as "stuf"); the names' own rules give every letter.
TEST(PageContent, GlyphNamesGiveEveryLetterOfALigature) {
    const auto font = [](const std::string& name, const std::string& more = "") {
        return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
               "[128 /" +
               name + "] >> " + more + " >>";
    };
    const std::string to_unicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /F def "
        "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <80> <0066> "
        "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    struct Case {
        std::string font;
        std::vector<std::string> more;
        std::string text;
    };
    const Case cases[] = {
        {font("f_f"), {}, "stuff x"},
        {font("f_f_i.liga"), {}, "stuffi x"},
        {font("s_t"), {}, "stust x"},
        {font("uni00660066"), {}, "stuff x"},
        {font("u1D400"), {}, "stu\xF0\x9D\x90\x80 x"},
        // The producer's own ToUnicode map stands, whatever the glyph is called.
        {font("f_f", "/ToUnicode 7 0 R"), {stream("", to_unicode)}, "stuf x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        std::vector<std::string> more = {c.font};
        more.insert(more.end(), c.more.begin(), c.more.end());
        TempDir dir;
        const std::string path =
            written(dir, one_page_pdf("<< /Font << /F2 6 0 R >> >>",
                                      "BT /F2 10 Tf 20 100 Td (stu\\200 x) Tj ET", more));
        EXPECT_EQ(extract::page_text(PdfDocument(path).page_content(0)), c.text);
    }
}

// A CID font shown by glyph ids with no ToUnicode map: MuPDF gives U+FFFD for every glyph, and
// the embedded program's Unicode cmap says what each one is, its ligatures included.
TEST(PageContent, ACidFontWithoutToUnicodeIsReadByItsProgramsCmap) {
    const quorvane::testing::TestFont dejavu{
        "/F1",
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
        "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap "
        "/Identity /DW 600 /FontDescriptor << /Type /FontDescriptor /FontName /DejaVuSans /Flags "
        "32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 760 /Descent -240 /CapHeight "
        "729 /StemV 80 >> >>] >>",
        quorvane::testing::dejavu_sans_path()};
    TempDir dir;
    const std::string path = dir.file("cid.pdf");
    // DejaVu Sans's glyphs for s, t, u, U+FB00 (ff), space and x.
    quorvane::testing::write_font_pdf(
        path, 300, 200, "BT /F1 10 Tf 20 100 Td <00560057005813B10003005B> Tj ET", {dejavu});
    EXPECT_EQ(extract::page_text(PdfDocument(path).page_content(0)), "stuff x");
}

}  // namespace
}  // namespace quorvane::pdf
