/*
 * Tests DocxWriter in its plain mode, which takes text paragraphs, pictures and page breaks in
 * order and writes a DOCX package on finish. The second constructor argument is the name used in
 * error messages, so a writer aimed at a SafeOutput temporary still reports the real output.
 * Results are checked three ways: a python-docx script that prints each paragraph, the raw package
 * entries, and an OOXML schema check.
 */
#include "docx/docx_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "ooxml_checks.hpp"
#include "package_reader.hpp"
#include "temp_dir.hpp"

namespace quorvane::docx {
namespace {

using testing::read_file;
using testing::TempDir;

// Picture width in EMU: 914400 per inch times 6.5.
constexpr std::int64_t six_and_a_half_inches = 5'943'600;

// Fills the pixels with i*7/3 truncated to a byte, so the image isn't uniform; the buffer holds
// row_bytes() times height bytes.
RgbImage grey_image(int width, int height) {
    RgbImage image{width, height, {}};
    image.pixels.resize(image.row_bytes() * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<std::uint8_t>(i * 7 / 3);
    }
    return image;
}

// Runs the reader script and returns what it prints; a non-zero exit is recorded as a failure, but
// the output is still returned for comparison.
std::string read_with_python_docx(const std::string& file) {
    const auto result = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/docx/read_docx.py") +
        " " + testing::shell_quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// Three pages: text with blank and padded lines (already trimmed by the converter), a scan of
// a US Letter page rendered at 1.5, and one line.
void write_three_page_example(const std::string& path) {
    DocxWriter writer(path, path);
    writer.text_paragraph("Invoice 42", 3);
    writer.text_paragraph("Total: 10", 3);
    writer.page_break();
    // The picture's height keeps its proportions: 5943600 * 1188 / 918 = 7691717.6, which reads
    // back as 7691718.
    writer.picture_paragraph(grey_image(918, 1188), six_and_a_half_inches);
    writer.page_break();
    writer.text_paragraph("Thank you", 3);
    writer.finish();
}

TEST(DocxWriter, ThreePageExampleReadsBackInPythonDocx) {
    TempDir dir;
    const std::string file = dir.file("example.docx");
    write_three_page_example(file);
    // Page 12240x15840 and margins of 1440 are twips, an 8.5 x 11 in page with one-inch margins,
    // present although the test sets no page.
    EXPECT_EQ(read_with_python_docx(file),
              "text:Invoice 42|after=3\n"
              "text:Total: 10|after=3\n"
              "break\n"
              "picture:5943600x7691718\n"
              "break\n"
              "text:Thank you|after=3\n"
              "pictures=1 page=12240x15840 margins=1440,1440,1440,1440\n");
}

TEST(DocxWriter, PackageHoldsEveryPartAndThePictureAsPng) {
    TempDir dir;
    const std::string file = dir.file("example.docx");
    write_three_page_example(file);
    // Maps each entry name in the package to its content.
    const auto entries = testing::read_package(file);
    std::set<std::string> names;
    for (const auto& [name, content] : entries) {
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{
                         "[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                         "docProps/core.xml", "word/_rels/document.xml.rels", "word/document.xml",
                         "word/media/image1.png", "word/settings.xml", "word/styles.xml"}));
    // The single picture is stored as PNG, checked by its signature and by the IHDR bytes.
    const std::string& png = entries.at("word/media/image1.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: width and height, big-endian, right after the chunk header.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x96\0\0\x04\xa4", 8));
    // The relationship must target the stored media file.
    EXPECT_NE(entries.at("word/_rels/document.xml.rels").find("Target=\"media/image1.png\""),
              std::string::npos);
}

TEST(DocxWriter, PassesTheSchemaCheck) {
    TempDir dir;
    const std::string file = dir.file("example.docx");
    write_three_page_example(file);
    const auto result = testing::check_ooxml_schema(file);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("fails to validate"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("word/document.xml validates"), std::string::npos)
        << result.output;
}

TEST(DocxWriter, PictureHeightFollowsTheImagesProportions) {
    struct Case {
        int width;
        int height;
        const char* expected;
    };
    // A landscape Letter page (792 x 612 pt) is about 5.02 in high; 200 x 800 pt is 26 in.
    for (const Case& c : {Case{1188, 918, "picture:5943600x4592782"},
                          Case{300, 1200, "picture:5943600x23774400"}}) {
        TempDir dir;
        const std::string file = dir.file("picture.docx");
        DocxWriter writer(file, file);
        // 1188 x 918: 5943600 * 918 / 1188 = 4592781.8, read back as 4592782. 300 x 1200 gives
        // exactly four times the width, 23774400.
        writer.picture_paragraph(grey_image(c.width, c.height), six_and_a_half_inches);
        writer.finish();
        EXPECT_EQ(read_with_python_docx(file), std::string(c.expected) +
                                                   "\npictures=1 page=12240x15840 "
                                                   "margins=1440,1440,1440,1440\n");
    }
}

TEST(DocxWriter, PicturesGetUniqueIdsAndRelationships) {
    TempDir dir;
    const std::string file = dir.file("pictures.docx");
    {
        DocxWriter writer(file, file);
        for (int i = 0; i < 3; ++i) {
            writer.picture_paragraph(grey_image(4, 2), six_and_a_half_inches);
        }
        writer.finish();
    }
    const auto entries = testing::read_package(file);
    const std::string& document = entries.at("word/document.xml");
    std::set<std::string> drawing_ids;
    std::set<std::string> embeds;
    const std::regex doc_pr("<wp:docPr id=\"([0-9]+)\"");
    const std::regex embed("r:embed=\"(rId[0-9]+)\"");
    // Collects every docPr id and every r:embed target. Three pictures must give three distinct
    // ids of each kind, each embed must have its relationship, and the media must run to
    // image3.png.
    for (std::sregex_iterator it(document.begin(), document.end(), doc_pr), end; it != end; ++it) {
        drawing_ids.insert((*it)[1]);
    }
    for (std::sregex_iterator it(document.begin(), document.end(), embed), end; it != end; ++it) {
        embeds.insert((*it)[1]);
    }
    EXPECT_EQ(drawing_ids.size(), 3u);
    EXPECT_EQ(embeds.size(), 3u);
    const std::string& rels = entries.at("word/_rels/document.xml.rels");
    for (const std::string& id : embeds) {
        EXPECT_NE(rels.find("Id=\"" + id + "\""), std::string::npos) << id;
    }
    EXPECT_EQ(entries.count("word/media/image3.png"), 1u);
}

TEST(DocxWriter, DocumentWithoutContentHasOnlyTheTemplateBody) {
    TempDir dir;
    const std::string file = dir.file("empty.docx");
    {
        DocxWriter writer(file, file);
        writer.finish();
    }
    EXPECT_EQ(read_with_python_docx(file),
              "pictures=0 page=12240x15840 margins=1440,1440,1440,1440\n");
    const std::string document = testing::read_package(file).at("word/document.xml");
    // With no content, the body holds only the section properties.
    EXPECT_NE(document.find("<w:body><w:sectPr>"), std::string::npos) << document;
}

TEST(DocxWriter, TextIsKeptExceptWhatXmlCannotHold) {
    struct Case {
        std::string text;
        std::string read_back;
    };
    // Tabs are kept (the reader prints them as \t), and so are spaces and markup characters.
    // Control characters and two characters XML cannot hold are dropped, an invalid byte becomes
    // the replacement character, and multi-byte text, including a four-byte character, passes
    // through unchanged.
    const std::vector<Case> cases = {
        {"a\tb\t\tc", "a\\tb\\t\\tc"},
        {"  inner  spaces ", "  inner  spaces "},
        {"<tag> & \"quotes\" 'x'", "<tag> & \"quotes\" 'x'"},
        {"bell\x07 nul\x1b end", "bell nul end"},
        {"\xef\xbf\xbe"
         "ff\xef\xbf\xbf",
         "ff"},
        {"bad\xff byte", "bad\xef\xbf\xbd byte"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    };
    TempDir dir;
    const std::string file = dir.file("text.docx");
    std::string expected;
    {
        DocxWriter writer(file, file);
        for (const Case& c : cases) {
            writer.text_paragraph(c.text, 3);
            expected += "text:" + c.read_back + "|after=3\n";
        }
        writer.finish();
    }
    EXPECT_EQ(read_with_python_docx(file),
              expected + "pictures=0 page=12240x15840 margins=1440,1440,1440,1440\n");
}

TEST(DocxWriter, FailureMidDocumentLeavesTheExistingOutputAndNoTemporary) {
    TempDir dir;
    const std::string output = dir.file("report.docx");
    testing::write_file(output, "old document");
    try {
        SafeOutput safe(output);
        // The writer is declared after safe, so it is destroyed first during unwinding, before
        // SafeOutput discards the temporary.
        DocxWriter writer(safe.temp_path(), output);
        writer.text_paragraph("page 1", 3);
        writer.page_break();
        // Width and height but no pixels must throw WriteError naming the output, not the
        // temporary path.
        writer.picture_paragraph(RgbImage{10, 10, {}}, six_and_a_half_inches);  // no pixels
        FAIL() << "a picture without pixels was accepted";
    } catch (const WriteError& error) {
        EXPECT_NE(std::string(error.what()).find(output), std::string::npos) << error.what();
    }
    EXPECT_EQ(read_file(output), "old document");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"report.docx"});
}

// A picture without width or height has no proportions to scale; it is refused before anything
// is stored for it (the height would otherwise be a division by zero).
TEST(DocxWriter, PictureWithoutWidthOrHeightIsAWriteError) {
    for (const RgbImage& image : {RgbImage{0, 10, {}}, RgbImage{10, 0, {}}}) {
        TempDir dir;
        const std::string file = dir.file("empty.docx");
        DocxWriter writer(file, file);
        try {
            writer.picture_paragraph(image, six_and_a_half_inches);
            FAIL() << image.width << " x " << image.height << " was accepted";
        } catch (const WriteError& error) {
            EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
        }
    }
}

TEST(DocxWriter, UnwritablePlaceIsAWriteErrorNamingTheDocument) {
    TempDir dir;
    try {
        // The error must name the second argument, not the path that failed.
        DocxWriter writer(dir.file("missing/x.docx"), "wanted.docx");
        FAIL();
    } catch (const WriteError& error) {
        EXPECT_NE(std::string(error.what()).find("wanted.docx"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorvane::docx
