// LibreOffice opens our DOCX and converts it to PDF with the text and the picture's page intact.

#include <gtest/gtest.h>

#include <filesystem>

#include "docx/docx_writer.hpp"
#include "ooxml_checks.hpp"
#include "temp_dir.hpp"

namespace quorvane::docx {
namespace {

using testing::run_command;
using testing::shell_quote;

TEST(DocxInLibreOffice, ConvertsToPdfWithTheTextAndPageBreaks) {
    testing::TempDir dir;
    const std::string file = dir.file("letter.docx");
    {
        // The writer gets the same path twice; finish() is called and the writer's scope ends
        // before soffice reads the file.
        DocxWriter writer(file, file);
        writer.text_paragraph("Invoice 42", 3);
        // A tab plus escaped UTF-8 bytes; the same bytes are looked for in the PDF's text below.
        writer.text_paragraph("Total:\t10 \xe2\x82\xac", 3);
        writer.page_break();
        // 918 by 1188 pixels is 1.5 times 612 by 792, the page size in points used elsewhere in
        // these tests; every byte is set to 200.
        RgbImage image{918, 1188, {}};
        image.pixels.assign(image.row_bytes() * 1188, 200);
        writer.picture_paragraph(image, 5'943'600);
        writer.page_break();
        writer.text_paragraph("Thank you", 3);
        writer.finish();
    }
    // A private profile, so that the run neither needs nor touches the user's.
    const std::string profile = "file://" + dir.file("profile");
    const auto converted = run_command("soffice -env:UserInstallation=" + shell_quote(profile) +
                                       " --headless --norestore --convert-to pdf --outdir " +
                                       shell_quote(dir.path().string()) + " " + shell_quote(file));
    ASSERT_EQ(converted.status, 0) << converted.output;
    const std::string pdf = dir.file("letter.pdf");
    ASSERT_TRUE(std::filesystem::exists(pdf)) << converted.output;

    const auto info = run_command("pdfinfo " + shell_quote(pdf));
    // Two page breaks give three pages; the run of spaces matches the aligned columns of pdfinfo's
    // output.
    EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
    const auto text = run_command("pdftotext -layout " + shell_quote(pdf) + " -");
    EXPECT_NE(text.output.find("Invoice 42"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("10 \xe2\x82\xac"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Thank you"), std::string::npos) << text.output;
}

}  // namespace
}  // namespace quorvane::docx
