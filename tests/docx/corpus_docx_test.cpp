// Every PDF of the real-PDF corpus converts to a DOCX that passes the schema check and that
// python-docx opens.

#include <gtest/gtest.h>

#include <filesystem>

#include "docx/pdf_to_docx.hpp"
#include "ooxml_checks.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

// The parameter is a file name in the corpus's pdf folder.
class CorpusDocx : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDocx, PassesTheSchemaCheckAndOpensInPythonDocx) {
    testing::TempDir dir;
    const std::string docx = dir.file("out.docx");
    // Converts the corpus file with the plain pdf_to_docx, not the layout variant.
    pdf_to_docx((testing::shared_dir() / "corpus" / "pdf" / GetParam()).string(), docx);
    const auto schema = testing::check_ooxml_schema(docx);
    // The schema check must report no failure and must have validated the main document part.
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
    EXPECT_NE(schema.output.find("word/document.xml validates"), std::string::npos)
        << schema.output;
    // The python-docx reader script must open the result and exit with 0.
    const auto opened = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/docx/read_docx.py") +
        " " + testing::shell_quote(docx));
    EXPECT_EQ(opened.status, 0) << opened.output;
}

INSTANTIATE_TEST_SUITE_P(Pdf, CorpusDocx, ::testing::ValuesIn(testing::corpus_pdf_names()),
                         [](const auto& test_case) {
                             // Turns each file name into a name gtest accepts for a parameterised
                             // test.
                             return testing::test_name_of(test_case.param);
                         });

}  // namespace
}  // namespace quorvane
