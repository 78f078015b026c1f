#pragma once
// Reads a ZIP file entry by entry: the names, and each entry's bytes as a stream, so that no
// entry needs to fit in memory. The only unit that reads with the ZIP library; its callers see
// no libarchive type.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct archive;

namespace quorvane {
struct LibarchiveApi;
}

namespace quorvane::zip {

class ZipReader {
  public:
    // How the entries are found: from the central directory at the end of the file (a file cut
    // short is refused at once), or from the local header before each entry, in file order (a
    // file cut short is found when the reading reaches the cut).
    enum class Directory { central, local };

    // Throws FileError with the reason alone (the caller names the file in its own words) when
    // `path` cannot be opened as a ZIP file; WriteError when libarchive cannot be loaded.
    ZipReader(const std::string& path, Directory directory);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The name of the next entry; nothing after the last. Throws FileError with the reason
    // alone when the file is damaged.
    std::optional<std::string> next_entry();

    // Up to `size` more bytes of the current entry into `data`; 0 at its end. Throws FileError
    // with the reason alone when the entry cannot be read whole.
    std::size_t read(char* data, std::size_t size);

  private:
    [[noreturn]] void fail(const char* fallback) const;

    struct Free {
        void operator()(archive* handle) const noexcept;
    };
    const LibarchiveApi& lib_;
    std::unique_ptr<archive, Free> archive_;
};

}  // namespace quorvane::zip
