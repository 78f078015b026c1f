#include "docx/pdf_to_docx.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "ooxml_checks.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane {
namespace {

using testing::TempDir;
using testing::TestPage;

const std::string letter_template = "page=12240x15840 margins=1440,1440,1440,1440\n";

std::string read_with_python_docx(const std::string& file) {
    const auto result = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/docx/read_docx.py") +
        " " + testing::shell_quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

TestPage scan(double width = 612, double height = 792) {
    TestPage page(width, height);
    page.image(0, 0, width, height);
    return page;
}

TEST(PdfToDocx, ThreePageExample) {
    TempDir dir;
    const std::string pdf = dir.file("invoice.pdf");
    TestPage first;
    first.text(72, 100, 12, "Invoice 42").text(72, 160, 12, "Total:  10");
    TestPage last;
    last.text(72, 100, 12, "Thank you");
    testing::write_test_pdf(pdf, {first, scan(), last});
    const std::string docx = dir.file("invoice.docx");
    pdf_to_docx(pdf, docx);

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
    blank_text.text(72, 100, 12, "   ");
    TestPage invisible_layer = scan();
    invisible_layer.invisible_text(72, 100, 12, "scanned words");
    TestPage text_and_picture;
    text_and_picture.image(72, 200, 300, 400).text(72, 100, 12, "caption");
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
    EXPECT_THROW(pdf_to_docx(dir.file("broken.pdf"), dir.file("broken.docx")), PdfError);
    EXPECT_EQ(testing::read_file(dir.file("broken.docx")), "old document");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"broken.docx", "broken.pdf"}));
}

}  // namespace
}  // namespace quorvane
