// Replays the kept fuzz inputs (tests/fuzz/<target>/<input>) through the fuzz entry points; an
// entry aborts on a fault, so a regression ends the test program with a crash that names the
// input. Every target also gets an empty input and a run of every byte value.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "fuzz_entries.hpp"

namespace quorvane::fuzz {
namespace {

namespace fs = std::filesystem;

struct KeptInput {
    std::string target;
    fs::path file;
};

void PrintTo(const KeptInput& input, std::ostream* out) {
    *out << input.file.string();
}

std::vector<KeptInput> kept_inputs() {
    std::vector<KeptInput> inputs;
    for (const Target& target : all_targets()) {
        const fs::path folder = fs::path(QUORVANE_FUZZ_INPUTS) / target.name;
        if (!fs::is_directory(folder)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            inputs.push_back({std::string(target.name), entry.path()});
        }
    }
    return inputs;
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeptInputTest : public ::testing::TestWithParam<KeptInput> {};

TEST_P(KeptInputTest, RunsWithoutFault) {
    const auto bytes = bytes_of(GetParam().file);
    find_target(GetParam().target)->run(bytes);
}

INSTANTIATE_TEST_SUITE_P(Kept, KeptInputTest, ::testing::ValuesIn(kept_inputs()),
                         [](const auto& test_case) {
                             std::string name = test_case.param.target + "_" +
                                                test_case.param.file.filename().string();
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeptInputTest);

TEST(FuzzEntries, TakeEmptyAndArbitraryInputs) {
    std::vector<std::uint8_t> every_byte(256);
    for (std::size_t i = 0; i < every_byte.size(); ++i) {
        every_byte[i] = static_cast<std::uint8_t>(i);
    }
    for (const Target& target : all_targets()) {
        SCOPED_TRACE(target.name);
        target.run({});
        target.run(every_byte);
    }
}

}  // namespace
}  // namespace quorvane::fuzz
