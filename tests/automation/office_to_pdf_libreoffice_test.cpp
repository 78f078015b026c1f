// office_to_pdf end to end with the real LibreOffice: each kind of Office file becomes a PDF
// with the document's text, the input stays byte for byte as it was, and a damaged file fails
// cleanly. Each case starts LibreOffice once (a few seconds).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>

#include "errors.hpp"
#include "office_to_pdf.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string fixture(const std::string& name) {
    return read_file(QUORVANE_SOURCE_DIR "/tests/automation/fixtures/" + name);
}

// The PDF's text as poppler's pdftotext reads it; empty when it cannot read the file.
std::string pdf_text(const std::string& pdf) {
    struct Closer {
        void operator()(FILE* pipe) const { pclose(pipe); }
    };
    const std::string command = "pdftotext -q '" + pdf + "' -";
    std::unique_ptr<FILE, Closer> pipe(popen(command.c_str(), "r"));
    std::string text;
    char buffer[4096];
    for (std::size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

struct Case {
    const char* fixture;
    const char* input_name;
    const char* text;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.input_name;
}

class OfficeToPdfWithLibreOffice : public ::testing::TestWithParam<Case> {};

TEST_P(OfficeToPdfWithLibreOffice, WritesAPdfWithTheDocumentsTextAndLeavesTheInputAlone) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string original = fixture(c.fixture);
    write_file(dir.file(c.input_name), original);
    office_to_pdf(dir.file(c.input_name), dir.file("out.pdf"));

    EXPECT_TRUE(read_file(dir.file("out.pdf")).starts_with("%PDF-"));
    EXPECT_NE(pdf_text(dir.file("out.pdf")).find(c.text), std::string::npos);
    EXPECT_EQ(read_file(dir.file(c.input_name)), original);
    // No lock file, no temporary, nothing else beside the input and the output.
    EXPECT_EQ(dir.entries().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, OfficeToPdfWithLibreOffice,
    ::testing::Values(Case{"word.doc", "word.doc", "Quorvane word fixture"},
                      Case{"word.docx", "Word Report.DOCX", "Quorvane word fixture"},
                      Case{"excel.xls", "excel.xls", "Quorvane excel fixture"},
                      Case{"excel.xlsx", "excel.xlsx", "Quorvane excel fixture"},
                      Case{"excel.xlsm", "Budget.XLSM", "Quorvane excel fixture"}),
    [](const auto& info) {
        return std::string(fs::path(info.param.fixture).extension()).substr(1);
    });

// A file that looks like a Word document but cannot be loaded: LibreOffice exits 0 and writes
// nothing; the error names the file and the output stays as it was.
TEST(OfficeToPdfWithLibreOfficeFailure, ADamagedDocumentFailsCleanly) {
    TempDir dir;
    const std::string damaged =
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\x5a');
    write_file(dir.file("broken.doc"), damaged);
    write_file(dir.file("broken.pdf"), "old");
    try {
        office_to_pdf(dir.file("broken.doc"), dir.file("broken.pdf"));
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& error) {
        EXPECT_TRUE(
            std::string(error.what()).starts_with("Cannot convert " + dir.file("broken.doc")))
            << error.what();
    }
    EXPECT_EQ(read_file(dir.file("broken.doc")), damaged);
    EXPECT_EQ(read_file(dir.file("broken.pdf")), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"broken.doc", "broken.pdf"}));
}

}  // namespace
}  // namespace quorvane
