/*
 * Test helpers over the filesystem. A TempDir makes a uniquely named folder under the system
 * temporary path and deletes it, with its contents, when destroyed. Free functions read and write
 * whole files in binary mode, find the shared corpus folder and list the corpus PDFs in sorted
 * order, so parameterised tests come out in a stable order.
 */
#include "temp_dir.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {

// Tries random names until create_directory reports a new folder; it returns false for a name that
// already exists, so a taken name is retried rather than reused, and the constructor throws after
// 100 such collisions.
TempDir::TempDir() {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            std::filesystem::temp_directory_path() / ("quorvane-test-" + std::to_string(device()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // A destructor must not throw, so errors go into an ignored error_code; owner permissions are
    // added first so a folder a test made read-only can still be emptied by remove_all.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no specified order; sorting lets callers compare
    // against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& content) {
    // trunc drops earlier content; the state is checked after the write, so both a failed open and
    // a failed write throw.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::filesystem::path shared_dir() {
    // The path is the QUORVANE_SHARED_DIR macro, fixed when the build is configured, so every
    // corpus lookup fails the same way when the folder is absent.
    const std::filesystem::path dir = QUORVANE_SHARED_DIR;
    if (!std::filesystem::is_directory(dir)) {
        throw std::runtime_error(missing_shared_dir_message(dir.string()));
    }
    return dir;
}

std::string missing_shared_dir_message(const std::string& dir) {
    return "the shared folder " + dir +
           " (corpus, tools, schemas) is missing: put it beside the project as ../shared, or "
           "configure with -DQUORVANE_SHARED_DIR=FOLDER";
}

std::vector<std::string> corpus_pdf_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shared_dir() / "corpus" / "pdf")) {
        // The comparison is case-sensitive, so a file ending in ".PDF" is not listed.
        if (entry.path().extension() == ".pdf") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string test_name_of(std::string text) {
    // Casting to unsigned char keeps isalnum defined for bytes above 0x7F; for example "a-b.pdf"
    // becomes "a_b_pdf".
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return text;
}

}  // namespace quorvane::testing
