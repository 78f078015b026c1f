/*
 * Gives the run one temporary folder, made on first use and removed with its contents when static
 * objects are destroyed at a normal exit, plus helpers built on it. scratch_file joins a name to
 * that folder, write_bytes replaces a file there with an input, and fuzz_fault prints a message
 * and aborts, so libFuzzer keeps the input as a crash.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fuzz_entries.hpp"

namespace quorvane::fuzz {

namespace fs = std::filesystem;

namespace {

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the folder's real name.
        if (!mkdtemp(pattern.data())) {
            fuzz_fault("cannot make a scratch folder");
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

void fuzz_fault(const std::string& what) {
    std::fprintf(stderr, "fuzz fault: %s\n", what.c_str());
    // abort runs no static destructors, so after a fault the scratch folder stays behind.
    std::abort();
}

const std::string& scratch_dir() {
    static const ScratchDir dir;
    return dir.path();
}

std::string scratch_file(std::string_view name) {
    return (fs::path(scratch_dir()) / name).string();
}

void write_bytes(const std::string& path, Bytes bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fuzz_fault("cannot write " + path);
    }
}

bool holds_other_than(const std::string& folder, std::string_view keep) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != keep) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvane::fuzz
