// Writing that fails after N bytes while LibreOffice exports an Office document: LibreOffice
// inherits the file size limit of the forked child, and starts anew for every run, so only a
// handful of limits are tried. An export that fails leaves the older output and no temporary.

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/batch.hpp"
#include "batch/convert_one.hpp"
#include "hardening_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

class OfficeFailureInjectionTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OfficeFailureInjectionTest, FailedExportLeavesTheOlderOutputAndNoTemporary) {
    const TempDir dir;
    fs::create_directory(dir.path() / "out");
    const std::string input = dir.file("input" + GetParam());
    write_file(input, valid_input(GetParam()));
    const std::string output = output_path_for(input, "pdf", (dir.path() / "out").string());
    const std::string old_output = "an older output, to be kept as it is";
    for (const unsigned long limit : {0UL, 20000UL, 200000UL, 2000000UL}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        write_file(output, old_output);
        const ChildOutcome outcome =
            run_in_child([&] { convert_one(input, output); }, {.file_size = limit});
        ASSERT_TRUE(outcome.completed) << "the conversion ended with signal " << outcome.signal;
        if (outcome.failed) {
            EXPECT_TRUE(outcome.engine_error) << outcome.summary;
            EXPECT_EQ(read_file(output), old_output) << outcome.summary;
        } else {
            EXPECT_TRUE(is_valid_output(output));
        }
        EXPECT_EQ(temporaries_in((dir.path() / "out").string()), std::vector<std::string>{});
        EXPECT_EQ(
            std::distance(fs::directory_iterator(dir.path() / "out"), fs::directory_iterator()), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, OfficeFailureInjectionTest, ::testing::Values(".docx", ".xlsx"),
                         [](const auto& test_case) { return test_case.param.substr(1); });

}  // namespace
}  // namespace quorvane::testing
