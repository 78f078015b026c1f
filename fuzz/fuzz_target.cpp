// One libFuzzer target; QUORVANE_FUZZ_TARGET names its entry point. With the environment
// variable QUORVANE_FUZZ_WRITE_SEEDS set to a folder, the program writes its seed inputs there
// and ends instead of fuzzing.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "fuzz_entries.hpp"
#include "seeds.hpp"

namespace {

const quorvane::fuzz::Target& target() {
    static const quorvane::fuzz::Target* found = quorvane::fuzz::find_target(QUORVANE_FUZZ_TARGET);
    if (!found) {
        quorvane::fuzz::fuzz_fault("unknown target " QUORVANE_FUZZ_TARGET);
    }
    return *found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("QUORVANE_FUZZ_WRITE_SEEDS")) {
        int n = 0;
        for (const std::string& seed : quorvane::fuzz::seeds_for(target().name)) {
            std::ofstream(std::string(folder) + "/seed-" + std::to_string(++n), std::ios::binary)
                << seed;
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    target().run({data, size});
    return 0;
}
