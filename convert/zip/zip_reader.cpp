/*
 * Reads a ZIP file with libarchive: the constructor chooses the seekable or the streaming ZIP
 * reader and opens the file, next_entry moves to each entry's header, and read takes that entry's
 * bytes. Every error becomes FileError with libarchive's message, or a fixed fallback when it has
 * none.
 */
#include "zip_reader.hpp"

#include <new>

#include "core/errors.hpp"
#include "libarchive_api.hpp"

namespace quorvane::zip {

namespace {

// Size of the blocks that libarchive reads from the file.
constexpr std::size_t read_block = 64 * 1024;

}  // namespace

void ZipReader::Free::operator()(archive* handle) const noexcept {
    libarchive().archive_read_free(handle);
}

ZipReader::ZipReader(const std::string& path, Directory directory)
    : lib_(libarchive()), archive_(lib_.archive_read_new()) {
    if (!archive_) {
        throw std::bad_alloc();
    }
    if (directory == Directory::central) {
        lib_.archive_read_support_format_zip_seekable(archive_.get());
    } else {
        lib_.archive_read_support_format_zip(archive_.get());
    }
    if (lib_.archive_read_open_filename(archive_.get(), path.c_str(), read_block) != ARCHIVE_OK) {
        fail("not a ZIP package");
    }
}

ZipReader::~ZipReader() = default;

void ZipReader::fail(const char* fallback) const {
    const char* reason = lib_.archive_error_string(archive_.get());
    throw FileError(reason ? reason : fallback);
}

std::optional<std::string> ZipReader::next_entry() {
    archive_entry* entry = nullptr;
    const int status = lib_.archive_read_next_header(archive_.get(), &entry);
    if (status == ARCHIVE_EOF) {
        return std::nullopt;
    }
    // A warning is about an entry's details (such as the encoding of its name), not its bytes.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        fail("damaged ZIP package");
    }
    // A nameless entry gives an empty name, not nothing, so a caller's loop goes on.
    const char* name = lib_.archive_entry_pathname(entry);
    return std::string(name ? name : "");
}

std::size_t ZipReader::read(char* data, std::size_t size) {
    const la_ssize_t got = lib_.archive_read_data(archive_.get(), data, size);
    // Only a negative result is an error; 0 is the entry's end.
    if (got < 0) {
        fail("damaged ZIP entry");
    }
    return static_cast<std::size_t>(got);
}

}  // namespace quorvane::zip
