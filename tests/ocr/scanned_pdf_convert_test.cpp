/*
 * Checks how pdf_to_docx and pdf_to_xlsx use an optional TextRecogniser passed as their fourth
 * argument. The input has two pages: a printed cover note, then a 200 dpi scan of a two-line
 * letter. It is converted once without recognition and once with an English recogniser. Python
 * helper scripts read the results back and print one line per paragraph, page break, picture or
 * cell. With recognition, the scan's lines follow its picture in DOCX and fill the page's text
 * rows in XLSX. Pages that already carry text, even invisible text, convert to the same bytes
 * either way.
 */
#include <gtest/gtest.h>

#include "docx/pdf_to_docx.hpp"
#include "ocr/text_recogniser.hpp"
#include "ooxml_checks.hpp"
#include "scanned_pdf.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"
#include "xlsx/pdf_to_xlsx.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

const std::vector<std::string> letter = {"Dear Madam,", "The parcel was shipped on 3 May 2024."};

// Runs a reader script from the source tree under python3, with both paths shell-quoted. The
// output is returned even when the status is non-zero, so the caller's comparison shows what the
// script printed.
std::string read_with(const char* script, const std::string& file) {
    const auto result = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(std::string(QUORVANE_SOURCE_DIR) + script) +
        " " + testing::shell_quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// A PDF of a printed page followed by a scan of the letter at 200 dpi.
std::string text_page_and_scan(const TempDir& dir) {
    testing::write_text_pdf(dir.file("letter.pdf"), letter);
    testing::write_scanned_pdf(dir.file("scan.pdf"),
                               {testing::scan_page(dir.file("letter.pdf"), 0, 200)});
    testing::TestPage printed;
    printed.text(72, 96, 12, "Cover note");
    testing::write_test_pdf(dir.file("cover.pdf"), {printed});
    const std::string both = dir.file("both.pdf");
    // The cover comes first, so the scan is page 2 in both formats.
    testing::join_pdfs({dir.file("cover.pdf"), dir.file("scan.pdf")}, both);
    return both;
}

TEST(ScannedPdf, DocxKeepsThePictureAndAddsTheRecognisedLinesAfterIt) {
    TempDir dir;
    const std::string pdf = text_page_and_scan(dir);
    // One recogniser is built once and passed by pointer. The plain conversions leave that
    // argument out and get no recognition.
    const ocr::TextRecogniser recogniser("eng");
    pdf_to_docx(pdf, dir.file("plain.docx"));
    pdf_to_docx(pdf, dir.file("read.docx"), {}, &recogniser);
    const std::string plain = read_with("/tests/docx/read_docx.py", dir.file("plain.docx"));
    const std::string read = read_with("/tests/docx/read_docx.py", dir.file("read.docx"));
    // Both DOCX files share this picture line, so recognition adds text after the scan without
    // replacing its image.
    const std::string picture = "picture:5943600x7691718\n";
    // Each document is cut at "pictures=" so that only the sequence of body items is compared.
    EXPECT_EQ(plain.substr(0, plain.find("pictures=")),
              "text:Cover note|after=3\nbreak\n" + picture);
    EXPECT_EQ(read.substr(0, read.find("pictures=")),
              "text:Cover note|after=3\nbreak\n" + picture + "text:" + letter[0] +
                  "|after=3\ntext:" + letter[1] + "|after=3\n");
    // The recognised DOCX must also pass the OOXML schema check, which is judged by the absence of
    // "fails to validate" in its output.
    const auto schema = testing::check_ooxml_schema(dir.file("read.docx"));
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
}

TEST(ScannedPdf, XlsxWritesTheRecognisedLinesAsTheTextLinesOfThePage) {
    TempDir dir;
    const std::string pdf = text_page_and_scan(dir);
    const ocr::TextRecogniser recogniser("eng");
    pdf_to_xlsx(pdf, dir.file("plain.xlsx"));
    pdf_to_xlsx(pdf, dir.file("read.xlsx"), {}, &recogniser);
    // Without recognition, page 2 has only its heading, in A4. Row 3 stays blank between the
    // pages, giving 4 rows in all.
    EXPECT_EQ(read_with("/tests/xlsx/read_xlsx.py", dir.file("plain.xlsx")),
              "sheets=PDF Extract rows=4\n"
              "A1|s|\"Page 1\"\nA2|s|\"Cover note\"\nA4|s|\"Page 2\"\n");
    // With recognition, the letter's two lines follow the page 2 heading in A5 and A6, giving 6
    // rows.
    EXPECT_EQ(read_with("/tests/xlsx/read_xlsx.py", dir.file("read.xlsx")),
              "sheets=PDF Extract rows=6\n"
              "A1|s|\"Page 1\"\nA2|s|\"Cover note\"\nA4|s|\"Page 2\"\n"
              "A5|s|\"" +
                  letter[0] + "\"\nA6|s|\"" + letter[1] + "\"\n");
}

// Pages with text, also when only an invisible layer carries it, are never recognised.
TEST(ScannedPdf, PagesWithTextAreTheSameWithRecognition) {
    TempDir dir;
    testing::TestPage visible;
    visible.text(72, 96, 12, "Printed text");
    testing::TestPage layered;
    // The second page is a full-page image with an invisible text layer over it, as a scan that
    // already carries recognised text looks.
    layered.image(0, 0, 612, 792).invisible_text(72, 96, 12, "Hidden layer");
    testing::write_test_pdf(dir.file("in.pdf"), {visible, layered});
    const ocr::TextRecogniser recogniser("eng");
    for (const char* suffix : {".docx", ".xlsx"}) {
        // The converter is chosen by suffix, and the output file's bytes are returned so that
        // whole files can be compared.
        const auto convert = [&](const std::string& output, const ocr::TextRecogniser* with) {
            if (std::string(suffix) == ".docx") {
                pdf_to_docx(dir.file("in.pdf"), output, {}, with);
            } else {
                pdf_to_xlsx(dir.file("in.pdf"), output, {}, with);
            }
            return testing::read_file(output);
        };
        // Equal bytes with and without the recogniser mean neither page's output changed.
        EXPECT_EQ(convert(dir.file(std::string("plain") + suffix), nullptr),
                  convert(dir.file(std::string("read") + suffix), &recogniser))
            << suffix;
    }
}

}  // namespace
}  // namespace quorvane
