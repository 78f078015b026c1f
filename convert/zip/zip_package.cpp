/*
 * Writes a ZIP package with libarchive's streaming writer, one entry at a time: start_entry sets
 * the compression and writes the header, write passes the bytes on, and end finishes the entry.
 * add does all three for content in memory and declares its size; begin leaves the size unset.
 * Each failure goes through fail, which throws WriteError naming output_, not the path being
 * written.
 */
#include "zip_package.hpp"

#include <cerrno>

#include "core/errors.hpp"
#include "libarchive_api.hpp"
#include "zip_time.hpp"

namespace quorvane::docx {

namespace {

// Frees the entry that start_entry makes, even when fail throws after it.
struct EntryFree {
    void operator()(archive_entry* entry) const noexcept { libarchive().archive_entry_free(entry); }
};

}  // namespace

void ZipPackage::Free::operator()(archive* handle) const noexcept {
    libarchive().archive_write_free(handle);
}

// lib_ comes before archive_ in declaration order, so it is bound when archive_'s initializer
// calls through it.
ZipPackage::ZipPackage(const std::string& path, std::string output)
    : output_(std::move(output)), lib_(libarchive()), archive_(lib_.archive_write_new()) {
    if (!archive_) {
        throw std::bad_alloc();
    }
    archive* a = archive_.get();
    // Without ZIP64 records, which some Office readers reject; no part of a document comes
    // near the 4 GB that would need them.
    if (lib_.archive_write_set_format_zip(a) != ARCHIVE_OK ||
        lib_.archive_write_set_format_option(a, "zip", "zip64", nullptr) < ARCHIVE_OK ||
        lib_.archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK) {
        fail("cannot set up the ZIP writer");
    }
    // libarchive needs the format and its options set before the file opens. If this throws,
    // archive_'s deleter still frees the handle.
    if (lib_.archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
        fail("cannot create the file");
    }
}

ZipPackage::~ZipPackage() = default;

void ZipPackage::fail(const std::string& what) const {
    // A write that the system refused (a full disk, a quota, a read-only file system) is told
    // in the system's words; libarchive's own text for it is a bare "Write error".
    const int error = archive_ ? lib_.archive_errno(archive_.get()) : 0;
    // (EINVAL and EILSEQ are libarchive's own: a wrong call, a bad format.)
    if (error > 0 && error != EINVAL && error != EILSEQ) {
        throw WriteError(cannot_write(output_, system_reason(error)));
    }
    // Otherwise the step's words, plus libarchive's message in parentheses when it has one:
    // "cannot add a.xml" with message M gives "cannot add a.xml (M)".
    const char* detail = archive_ ? lib_.archive_error_string(archive_.get()) : nullptr;
    throw WriteError(
        cannot_write(output_, what + (detail ? std::string(" (") + detail + ")" : std::string())));
}

void ZipPackage::start_entry(std::string_view name, Compression compression,
                             const std::int64_t* size) {
    archive* a = archive_.get();
    // Compression is a writer setting that the next header takes, so it is set for every entry.
    const int set = compression == Compression::store
                        ? lib_.archive_write_zip_set_compression_store(a)
                        : lib_.archive_write_zip_set_compression_deflate(a);
    if (set != ARCHIVE_OK) {
        fail("cannot choose the compression of " + std::string(name));
    }
    std::unique_ptr<archive_entry, EntryFree> entry(lib_.archive_entry_new());
    if (!entry) {
        throw std::bad_alloc();
    }
    // A string_view need not end in a null; the copy lasts until the call returns.
    lib_.archive_entry_set_pathname(entry.get(), std::string(name).c_str());
    lib_.archive_entry_set_filetype(entry.get(), AE_IFREG);
    lib_.archive_entry_set_perm(entry.get(), 0644);
    lib_.archive_entry_set_mtime(entry.get(), zip::zip_epoch, 0);
    if (size) {
        lib_.archive_entry_set_size(entry.get(), *size);
    }
    if (lib_.archive_write_header(a, entry.get()) != ARCHIVE_OK) {
        fail("cannot add " + std::string(name));
    }
}

void ZipPackage::add(std::string_view name, std::string_view content, Compression compression) {
    const auto size = static_cast<std::int64_t>(content.size());
    start_entry(name, compression, &size);
    write(content);
    end();
}

void ZipPackage::begin(std::string_view name, Compression compression) {
    start_entry(name, compression, nullptr);
}

// archive_write_data may take fewer bytes than offered: with 70 000 bytes and 65 536 taken, the
// other 4 464 go in the next round. A result of 0 or less would never finish, so it fails.
void ZipPackage::write(std::string_view piece) {
    while (!piece.empty()) {
        const la_ssize_t written =
            lib_.archive_write_data(archive_.get(), piece.data(), piece.size());
        if (written <= 0) {
            fail("the package cannot be written");
        }
        piece.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ZipPackage::end() {
    if (lib_.archive_write_finish_entry(archive_.get()) != ARCHIVE_OK) {
        fail("the package cannot be written");
    }
}

void ZipPackage::close() {
    if (lib_.archive_write_close(archive_.get()) != ARCHIVE_OK) {
        fail("the package cannot be completed");
    }
}

}  // namespace quorvane::docx
