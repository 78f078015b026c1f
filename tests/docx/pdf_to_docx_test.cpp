/*
 * End-to-end tests of pdf_to_docx and pdf_to_docx_layout: each builds a small PDF with the
 * test_pdf helpers, converts it in a temporary folder and reads the result back. The plain
 * conversion is checked through read_docx.py, whose one-line-per-element summary is compared
 * whole, and through the shared schema check. The layout conversion is checked by reading the
 * package's parts and searching the document XML and the media files. In the summaries, text pages
 * give text paragraphs, pages without visible text give full-width pictures, and a break separates
 * pages.
 */
#include "docx/pdf_to_docx.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "image_fixtures.hpp"
#include "ooxml_checks.hpp"
#include "package_reader.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::TestPage;

// Every expected summary ends with this line, so each case writes only what comes before it.
const std::string letter_template = "page=12240x15840 margins=1440,1440,1440,1440\n";

std::string read_with_python_docx(const std::string& file) {
    // QUORVANE_SOURCE_DIR is joined to the path by string-literal concatenation; a failing script
    // is reported, but its output is still returned.
    const auto result = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/docx/read_docx.py") +
        " " + testing::shell_quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

TestPage scan(double width = 612, double height = 792) {
    TestPage page(width, height);
    // One image over the whole page and no text makes a textless page, which becomes a picture.
    page.image(0, 0, width, height);
    return page;
}

TEST(PdfToDocx, ThreePageExample) {
    TempDir dir;
    const std::string pdf = dir.file("invoice.pdf");
    TestPage first;
    // The two spaces in "Total:  10" come back as one.
    first.text(72, 100, 12, "Invoice 42").text(72, 160, 12, "Total:  10");
    TestPage last;
    last.text(72, 100, 12, "Thank you");
    testing::write_test_pdf(pdf, {first, scan(), last});
    const std::string docx = dir.file("invoice.docx");
    pdf_to_docx(pdf, docx);

    // The picture's height follows the page: 5943600 × 792 / 612 = 7691717.6, rounded to 7691718.
    EXPECT_EQ(read_with_python_docx(docx),
              "text:Invoice 42|after=3\n"
              "text:Total: 10|after=3\n"
              "break\n"
              "picture:5943600x7691718\n"
              "break\n"
              "text:Thank you|after=3\n"
              "pictures=1 " +
                  letter_template);
    const auto schema = testing::check_ooxml_schema(docx);
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
    EXPECT_NE(schema.output.find("word/document.xml validates"), std::string::npos)
        << schema.output;
    // Only the input and output are left, so the conversion leaves no temporary files in the
    // folder.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"invoice.docx", "invoice.pdf"}));
}

TEST(PdfToDocx, TextPagesAndTextlessPages) {
    struct Case {
        const char* name;
        std::vector<TestPage> pages;
        std::string expected;
    };
    TestPage one;
    one.text(72, 100, 12, "one");
    TestPage two;
    two.text(72, 100, 12, "two a").text(72, 130, 12, "two b");
    TestPage blank_text;
    // Text of spaces only counts as no text.
    blank_text.text(72, 100, 12, "   ");
    TestPage invisible_layer = scan();
    // Invisible text over a full-page image still makes a text page.
    invisible_layer.invisible_text(72, 100, 12, "scanned words");
    TestPage text_and_picture;
    text_and_picture.image(72, 200, 300, 400).text(72, 100, 12, "caption");
    // The width is the same in each case. A landscape page gives 5943600 × 612 / 792 ≈ 4592782,
    // and a 200 by 800 page gives 5943600 × 4 = 23774400.
    const std::vector<Case> cases = {
        {"two text pages: one break between them",
         {one, two},
         "text:one|after=3\nbreak\ntext:two a|after=3\ntext:two b|after=3\npictures=0 "},
        {"one textless page: a picture and no break",
         {scan()},
         "picture:5943600x7691718\npictures=1 "},
        {"a landscape page is about 5.02 in high",
         {scan(792, 612)},
         "picture:5943600x4592782\npictures=1 "},
        {"a tall page keeps its proportions",
         {scan(200, 800)},
         "picture:5943600x23774400\npictures=1 "},
        {"a page of white space only is textless",
         {blank_text},
         "picture:5943600x7691718\npictures=1 "},
        {"an empty page is textless", {TestPage()}, "picture:5943600x7691718\npictures=1 "},
        {"an invisible text layer makes a text page",
         {invisible_layer},
         "text:scanned words|after=3\npictures=0 "},
        {"a page with text and pictures gives its text only",
         {text_and_picture},
         "text:caption|after=3\npictures=0 "},
        {"a PDF without pages gives the template's body only", {}, "pictures=0 "},
    };
    // Each case gets its own folder.
    for (const Case& c : cases) {
        TempDir dir;
        testing::write_test_pdf(dir.file("in.pdf"), c.pages);
        pdf_to_docx(dir.file("in.pdf"), dir.file("out.docx"));
        EXPECT_EQ(read_with_python_docx(dir.file("out.docx")), c.expected + letter_template)
            << c.name;
    }
}

TEST(PdfToDocx, UnreadablePdfLeavesTheOutputFolderAsItWas) {
    TempDir dir;
    testing::write_file(dir.file("broken.pdf"), "this is not a PDF");
    testing::write_file(dir.file("broken.docx"), "old document");
    // The existing output keeps its bytes, and no partial or temporary file appears beside it.
    EXPECT_THROW(pdf_to_docx(dir.file("broken.pdf"), dir.file("broken.docx")), PdfError);
    EXPECT_EQ(testing::read_file(dir.file("broken.docx")), "old document");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"broken.docx", "broken.pdf"}));
}

std::string pdf_stream(const std::string& entries, const std::string& data) {
    // /Length counts the data alone; the newline before endstream is outside it.
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// In layout mode a picture is the document's own image: a JPEG's bytes as they are; an image
// the page turns is cut from the page as drawn (144 pixels an inch), which shows it turned.
TEST(PdfToDocxLayout, PicturesAreTheDocumentsOwnImages) {
    TempDir dir;
    std::vector<std::uint8_t> samples(32 * 24 * 3);
    // The sample bytes wrap modulo 256 as i × 7 grows, so the image is not one flat colour.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::string jpeg = testing::jpeg_bytes(32, 24, 3, samples);
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 32 /Height 24 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode";
    testing::write_file(
        dir.file("in.pdf"),
        testing::assemble_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources "
            "<< /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
            pdf_stream("",
                       "BT /F1 12 Tf 72 720 Td (A page with two pictures.) Tj ET "
                       "q 160 0 0 120 72 500 cm /Im1 Do Q q 0 60 -60 0 400 300 cm /Im1 Do Q"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            pdf_stream(image, jpeg),
        }));
    pdf_to_docx_layout(dir.file("in.pdf"), dir.file("out.docx"));
    const auto package = testing::read_package(dir.file("out.docx"));
    std::vector<std::string> jpegs;
    std::vector<std::string> pngs;
    for (const auto& [name, bytes] : package) {
        if (name.starts_with("word/media/")) {
            (name.ends_with(".jpeg") ? jpegs : pngs).push_back(bytes);
        }
    }
    ASSERT_EQ(jpegs.size(), 1U);
    // The upright placement keeps the JPEG's bytes unchanged.
    EXPECT_EQ(jpegs[0], jpeg);
    ASSERT_EQ(pngs.size(), 1U);
    const auto be32 = [&](std::size_t at) {
        // Reads a big-endian 32-bit number. In a PNG, the IHDR width and height sit at bytes 16
        // and 20, after the 8-byte signature and the chunk's length and type.
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(pngs[0][at])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(pngs[0][at + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(pngs[0][at + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(pngs[0][at + 3]));
    };
    EXPECT_EQ(be32(16), 120U);  // 60 points at 144 pixels an inch
    EXPECT_EQ(be32(20), 120U);
}

// A table cut by the page end is one table in the document: its header row, repeated at the
// top of the next page, is there once and marked to repeat; its rows follow one another.
TEST(PdfToDocxLayout, ATableContinuedOnTheNextPageIsOneTable) {
    TempDir dir;
    // Both pages start with the same header row, which is to come out once.
    std::vector<std::vector<std::string>> first = {{"Region", "Sales", "Cost"}};
    std::vector<std::vector<std::string>> second = {{"Region", "Sales", "Cost"}};
    // Rows 1 to 24 go on the first page and 25 to 30 on the second, so the order across the page
    // break can be checked.
    for (int r = 1; r <= 24; ++r) {
        first.push_back({"North " + std::to_string(r), std::to_string(r * 100), "7"});
    }
    for (int r = 25; r <= 30; ++r) {
        second.push_back({"North " + std::to_string(r), std::to_string(r * 100), "7"});
    }
    TestPage one;
    one.text(72, 90, 12, "Sales by region for the whole of the year, as reported.");
    testing::ruled_table(one, 72, 110, 120, 24, first);
    TestPage two;
    testing::ruled_table(two, 72, 72, 120, 24, second);
    two.text(72, 300, 12, "Totals follow on the next page.");
    testing::write_test_pdf(dir.file("in.pdf"), {one, two});
    pdf_to_docx_layout(dir.file("in.pdf"), dir.file("out.docx"));
    const std::string body = testing::read_package(dir.file("out.docx")).at("word/document.xml");
    const auto occurrences = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = body.find(what); at != std::string::npos;
             at = body.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(occurrences("<w:tbl>"), 1U);
    // A single ">Region<" shows that the repeated header row was dropped.
    EXPECT_EQ(occurrences(">Region<"), 1U);
    EXPECT_EQ(occurrences("<w:tblHeader"), 1U);
    // North 24 before North 25 shows the rows continue across the page; North 30 before the
    // closing text keeps that paragraph after the table.
    EXPECT_LT(body.find(">North 24<"), body.find(">North 25<"));
    EXPECT_LT(body.find(">North 30<"), body.find(">Totals follow on the next page.<"));
}

// Underlines and cell fills are drawn as paths in a PDF: a thin bar or a stroke just below a
// word's baseline underlines that word (a table's rule under a cell's text does not), a filled
// rectangle over a cell shades it.
TEST(PdfToDocxLayout, DrawnUnderlinesAndCellFillsComeBack) {
    TempDir dir;
    TestPage page;
    // "Underlined" and "Stroked" are 58 and 41.4 points wide in 12 pt Helvetica.
    page.text(72, 100, 12, "Underlined plain tail words")
        .filled_rect(72, 101.2, 130, 102)
        .text(72, 140, 12, "Stroked words here.")
        .line(72, 141.5, 113.4, 141.5)
        .raw("0.85 g 192 544 120 24 re f 0 g");
    testing::ruled_table(
        page, 72, 200, 120, 24,
        {{"Region", "Sales", "Cost"}, {"North", "1,200", "300"}, {"South", "900", "250"}});
    testing::write_test_pdf(dir.file("in.pdf"), {page});
    pdf_to_docx_layout(dir.file("in.pdf"), dir.file("out.docx"));
    const std::string body = testing::read_package(dir.file("out.docx")).at("word/document.xml");
    // Returns the XML from the start of the run holding the text up to that text, which holds the
    // run's properties.
    const auto run_of = [&](const std::string& text) {
        const std::size_t at = body.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        const std::size_t start = body.rfind("<w:r>", at);
        return body.substr(start, at - start);
    };
    EXPECT_NE(run_of(">Underlined").find("<w:u "), std::string::npos);
    EXPECT_EQ(run_of("plain tail words").find("<w:u "), std::string::npos);
    EXPECT_NE(run_of(">Stroked").find("<w:u "), std::string::npos);
    // South's text lies just above a table rule, which is not taken as an underline.
    EXPECT_EQ(run_of(">South<").find("<w:u "), std::string::npos);
    const std::size_t fill = body.find("w:fill=\"D9D9D9\"");
    ASSERT_NE(fill, std::string::npos);
    // The fill lies after North and before 1,200, so it belongs to the 1,200 cell, and no second
    // fill follows.
    EXPECT_LT(fill, body.find(">1,200<"));
    EXPECT_GT(fill, body.find(">North<"));
    EXPECT_EQ(body.find("w:fill=", fill + 1), std::string::npos);
}

// A drawing made of paths, away from the text, becomes a picture of that area in its place in the
// flow; a frame drawn around text and a table's rules stay what they are.
TEST(PdfToDocxLayout, AVectorDrawingBecomesAPictureInItsPlace) {
    TempDir dir;
    TestPage page;
    page.text(72, 100, 12, "Above the drawing.")
        .raw("0.2 0.4 0.8 rg 72 600 m 132 600 l 102 660 l f 0 g")  // a triangle, 60 pt each way
        .raw("72 600 60 60 re S")
        .text(72, 250, 12, "Below the drawing, in a frame.")
        .rect(68, 236, 300, 256);
    testing::ruled_table(page, 72, 300, 120, 24,
                         {{"Region", "Sales", "Cost"}, {"North", "1", "2"}});
    testing::write_test_pdf(dir.file("in.pdf"), {page});
    pdf_to_docx_layout(dir.file("in.pdf"), dir.file("out.docx"));
    const auto package = testing::read_package(dir.file("out.docx"));
    std::vector<std::string> pictures;
    for (const auto& [name, bytes] : package) {
        if (name.starts_with("word/media/")) {
            pictures.push_back(bytes);
        }
    }
    // Neither the frame nor the table's rules add a media file, so the drawing is the only
    // picture.
    ASSERT_EQ(pictures.size(), 1U);
    const auto be32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value << 8 | static_cast<unsigned char>(pictures[0][at + i]);
        }
        return value;
    };
    EXPECT_EQ(be32(16), 120U);  // 60 points at 144 pixels an inch
    EXPECT_EQ(be32(20), 120U);
    const std::string& body = package.at("word/document.xml");
    const std::size_t drawing = body.find("<w:drawing>");
    // The drawing keeps its place in the flow, between the text above it and the text below it.
    EXPECT_LT(body.find(">Above the drawing.<"), drawing);
    EXPECT_LT(drawing, body.find(">Below the drawing, in a frame.<"));
    EXPECT_NE(body.find("<w:tbl>"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
