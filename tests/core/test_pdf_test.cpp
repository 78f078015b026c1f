/*
 * Checks the writer of test PDFs with one text page, one ruled table and one full-page image. The
 * file must start with the PDF header and, when pdfinfo is installed, report three pages and no
 * syntax complaint.
 */
#include "test_pdf.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_dir.hpp"

namespace quorvane::testing {
namespace {

// The fixture writer itself: its files must be PDFs that poppler reads without complaint.
TEST(TestPdf, WritesAReadablePdf) {
    TempDir dir;
    TestPage text_page(400, 200);
    // The text holds parentheses, which delimit PDF strings, and a two-byte UTF-8 character.
    text_page.text(72, 72, 12, "Hello (world) \xC3\xA9");
    TestPage table_page;
    ruled_table(table_page, 50, 50, 100, 20, {{"a", "b"}, {"c", ""}});
    TestPage scan(792, 612);
    scan.image(0, 0, 792, 612);
    write_test_pdf(dir.file("t.pdf"), {text_page, table_page, scan});
    const std::string head = read_file(dir.file("t.pdf")).substr(0, 5);
    EXPECT_EQ(head, "%PDF-");
    // The pdfinfo checks are skipped silently where the tool is absent.
    if (std::system("command -v pdfinfo >/dev/null 2>&1") == 0) {
        const std::string command =
            "pdfinfo " + dir.file("t.pdf") + " > " + dir.file("i.txt") + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string info = read_file(dir.file("i.txt"));
        EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
        EXPECT_EQ(info.find("Syntax"), std::string::npos) << info;
    }
}

}  // namespace
}  // namespace quorvane::testing
