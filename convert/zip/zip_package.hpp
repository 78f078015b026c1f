#pragma once
// The ZIP container of a package, written as a stream: each entry is compressed and written out
// as it is added, so nothing of an earlier entry stays in memory. The only unit that writes
// with the ZIP library.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct archive;

namespace quorvane {
struct LibarchiveApi;
}

namespace quorvane::docx {

class ZipPackage {
  public:
    enum class Compression { store, deflate };

    // Creates (or truncates) the file at `path`. Errors are WriteError naming `output`, the
    // document that the package becomes.
    ZipPackage(const std::string& path, std::string output);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    void add(std::string_view name, std::string_view content, Compression compression);

    // An entry whose size is not known in advance: begin, write any number of pieces, end.
    void begin(std::string_view name, Compression compression);
    void write(std::string_view piece);
    void end();

    // Writes the central directory and closes the file; nothing can be added afterwards.
    void close();

  private:
    void start_entry(std::string_view name, Compression compression, const std::int64_t* size);
    [[noreturn]] void fail(const std::string& what) const;

    struct Free {
        void operator()(archive* handle) const noexcept;
    };
    std::string output_;
    const LibarchiveApi& lib_;
    std::unique_ptr<archive, Free> archive_;
};

}  // namespace quorvane::docx
