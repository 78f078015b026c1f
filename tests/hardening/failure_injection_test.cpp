// Writing that fails after N bytes, for every converter on a small input. The writers (qpdf,
// libarchive, libxlsxwriter, LibreOffice) write by path, so the failure comes from the system:
// each conversion runs in a forked child whose file size limit is N, with SIGXFSZ ignored so that
// every write past the limit fails with EFBIG. Looped over N from nothing to the whole output,
// every run either completes with a valid output or ends in a clear error, with no partial
// output, no temporary, and the older file at the output byte for byte as it was.

#include <gtest/gtest.h>

#include <filesystem>

#include "batch/batch.hpp"
#include "batch/convert_one.hpp"
#include "hardening_support.hpp"
#include "temp_dir.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

struct Conversion {
    std::string label;
    std::string extension;
    std::string target;
};

void PrintTo(const Conversion& c, std::ostream* out) {
    *out << c.label;
}

class FailureInjectionTest : public ::testing::TestWithParam<Conversion> {
  protected:
    void SetUp() override {
        fs::create_directory(dir.path() / "in");
        fs::create_directory(dir.path() / "out");
        input = (dir.path() / "in" / ("input" + GetParam().extension)).string();
        write_file(input, valid_input(GetParam().extension));
        output = output_path_for(input, GetParam().target, (dir.path() / "out").string());
    }

    ChildOutcome convert_with_limit(std::optional<unsigned long> limit) {
        return run_in_child([this] { convert_one(input, output); }, {.file_size = limit});
    }

    TempDir dir;
    std::string input;
    std::string output;
};

constexpr char old_output[] = "an older output, to be kept as it is";

// The limits to try: every byte of the first hundred, where headers and first entries are
// written, then steps through the rest and a little past the whole size.
std::vector<unsigned long> limits_up_to(unsigned long whole) {
    std::vector<unsigned long> limits;
    for (unsigned long n = 0; n < std::min(whole, 100UL); ++n) {
        limits.push_back(n);
    }
    const unsigned long step = std::max(1UL, whole / 60);
    for (unsigned long n = 100; n < whole + step * 3; n += step) {
        limits.push_back(n);
    }
    return limits;
}

TEST_P(FailureInjectionTest, EveryFailedWriteLeavesTheOlderOutputAndNoTemporary) {
    const ChildOutcome unlimited = convert_with_limit(std::nullopt);
    ASSERT_TRUE(unlimited.completed && !unlimited.failed) << unlimited.summary;
    ASSERT_TRUE(is_valid_output(output));
    const auto whole = static_cast<unsigned long>(fs::file_size(output));

    int failures = 0;
    for (const unsigned long limit : limits_up_to(whole)) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        write_file(output, old_output);
        const ChildOutcome outcome = convert_with_limit(limit);
        ASSERT_TRUE(outcome.completed) << "the conversion ended with signal " << outcome.signal;
        if (outcome.failed) {
            ++failures;
            EXPECT_TRUE(outcome.engine_error) << outcome.summary;
            EXPECT_NE(outcome.summary.find(fs::path(output).filename().string()), std::string::npos)
                << outcome.summary;
            EXPECT_EQ(read_file(output), old_output) << outcome.summary;
        } else {
            EXPECT_TRUE(is_valid_output(output)) << "a limit of " << limit << " bytes";
        }
        EXPECT_EQ(temporaries_in((dir.path() / "out").string()), std::vector<std::string>{});
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "out"}));
        EXPECT_EQ(fs::directory_iterator(dir.path() / "out")->path(), fs::path(output));
    }
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Converters, FailureInjectionTest,
                         ::testing::Values(Conversion{"png_to_pdf", ".png", "pdf"},
                                           Conversion{"jpeg_to_pdf", ".jpg", "pdf"},
                                           Conversion{"pdf_to_docx", ".pdf", "docx"},
                                           Conversion{"pdf_to_xlsx", ".pdf", "xlsx"}),
                         [](const auto& test_case) { return test_case.param.label; });

}  // namespace
}  // namespace quorvane::testing
