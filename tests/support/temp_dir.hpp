#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// The shared folder with the PDF corpus, the checking tools and the schemas. Throws
// std::runtime_error with missing_shared_dir_message when it is not there.
std::filesystem::path shared_dir();
std::string missing_shared_dir_message(const std::string& dir);

// The file names of the corpus's PDFs, sorted.
std::vector<std::string> corpus_pdf_names();

// A text made fit for a test's name: every character but letters and digits becomes '_'.
std::string test_name_of(std::string text);

}  // namespace quorvane::testing
