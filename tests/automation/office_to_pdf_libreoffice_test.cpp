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

// The real documents of Word and Excel versions that LibreOffice can no longer write.
std::string old_office_file(const std::string& name) {
    return read_file((testing::shared_dir() / "corpus/office" / name).string());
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
    std::string content;
    const char* input_name;
    std::vector<const char*> texts;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.input_name;
}

class OfficeToPdfWithLibreOffice : public ::testing::TestWithParam<Case> {};

TEST_P(OfficeToPdfWithLibreOffice, WritesAPdfWithTheDocumentsTextAndLeavesTheInputAlone) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string& original = c.content;
    write_file(dir.file(c.input_name), original);
    office_to_pdf(dir.file(c.input_name), dir.file("out.pdf"));

    EXPECT_TRUE(read_file(dir.file("out.pdf")).starts_with("%PDF-"));
    const std::string text = pdf_text(dir.file("out.pdf"));
    for (const char* expected : c.texts) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(read_file(dir.file(c.input_name)), original);
    // No lock file, no temporary, nothing else beside the input and the output.
    EXPECT_EQ(dir.entries().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, OfficeToPdfWithLibreOffice,
    ::testing::Values(Case{fixture("word.doc"), "word.doc", {"Quorvane word fixture"}},
                      Case{fixture("word.docx"), "Word Report.DOCX", {"Quorvane word fixture"}},
                      Case{fixture("excel.xls"), "excel.xls", {"Quorvane excel fixture"}},
                      Case{fixture("excel.xlsx"), "excel.xlsx", {"Quorvane excel fixture"}},
                      Case{fixture("excel.xlsm"), "Budget.XLSM", {"Quorvane excel fixture"}},
                      // Formats older than LibreOffice can write, each read with its own filter.
                      Case{old_office_file("Word95.doc"),
                           "word95.doc",
                           {"The quick brown fox jumps over the lazy dog"}},
                      Case{old_office_file("Word6_sections.doc"),
                           "word6.doc",
                           {"This is a test.", "This is a new section."}},
                      Case{old_office_file("testEXCEL_3.xls"),
                           "excel3.xls",
                           {"Table C-13--Lemons: Utilization of production, by State"}},
                      Case{old_office_file("testEXCEL_4.xls"),
                           "excel4.xls",
                           {"Table 10 -- Examination Coverage"}}),
    [](const auto& info) { return testing::test_name_of(info.param.input_name); });

// A file that is not what its name says fails cleanly whether the content check or LibreOffice
// finds it out: the error names the file and the output stays as it was.
TEST(OfficeToPdfWithLibreOfficeFailure, ADamagedDocumentFailsCleanly) {
    // A Word 97 document whose information block claims an encryption it does not have: it
    // passes the content check and LibreOffice cannot load it.
    std::string encrypted = fixture("word.doc");
    encrypted[encrypted.find("\xEC\xA5\x01\x01") + 0x0B] |= 0x01;
    struct Failure {
        std::string content;
        const char* message_start;
    };
    for (const Failure& failure :
         {Failure{std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\x5a'),
                  "Cannot open "},
          Failure{encrypted, "Cannot convert "}}) {
        SCOPED_TRACE(failure.message_start);
        TempDir dir;
        write_file(dir.file("broken.doc"), failure.content);
        write_file(dir.file("broken.pdf"), "old");
        try {
            office_to_pdf(dir.file("broken.doc"), dir.file("broken.pdf"));
            ADD_FAILURE() << "no error";
        } catch (const AutomationError& error) {
            EXPECT_TRUE(std::string(error.what())
                            .starts_with(failure.message_start + dir.file("broken.doc")))
                << error.what();
        }
        EXPECT_EQ(read_file(dir.file("broken.doc")), failure.content);
        EXPECT_EQ(read_file(dir.file("broken.pdf")), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"broken.doc", "broken.pdf"}));
    }
}

}  // namespace
}  // namespace quorvane
