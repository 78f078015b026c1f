// Every PDF of the real-PDF corpus converts to an XLSX that passes the schema check and that
// openpyxl opens.

#include <gtest/gtest.h>

#include <filesystem>

#include "ooxml_checks.hpp"
#include "temp_dir.hpp"
#include "xlsx/pdf_to_xlsx.hpp"

namespace quorvane {
namespace {

// Each instance receives one corpus PDF's file name as its parameter.
class CorpusXlsx : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusXlsx, PassesTheSchemaCheckAndOpensInOpenpyxl) {
    testing::TempDir dir;
    const std::string xlsx = dir.file("out.xlsx");
    pdf_to_xlsx((testing::shared_dir() / "corpus" / "pdf" / GetParam()).string(), xlsx);
    const auto schema = testing::check_ooxml_schema(xlsx);
    // Both checks search the validator's text output: no failure line anywhere, and an explicit
    // pass line for the first worksheet.
    EXPECT_EQ(schema.output.find("fails to validate"), std::string::npos) << schema.output;
    EXPECT_NE(schema.output.find("xl/worksheets/sheet1.xml validates"), std::string::npos)
        << schema.output;
    // The Python script's exit status decides the result; its output is shown only when it fails.
    const auto opened = testing::run_command(
        "/usr/bin/python3 " + testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/xlsx/read_xlsx.py") +
        " " + testing::shell_quote(xlsx));
    EXPECT_EQ(opened.status, 0) << opened.output;
}

INSTANTIATE_TEST_SUITE_P(Pdf, CorpusXlsx, ::testing::ValuesIn(testing::corpus_pdf_names()),
                         [](const auto& test_case) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so file names go through test_name_of.
                             return testing::test_name_of(test_case.param);
                         });

}  // namespace
}  // namespace quorvane
