/*
 * Keeps the document body in an anonymous temporary file from std::tmpfile, so it can be written
 * first and read back later. The calls go in order: write appends, rewind flushes and seeks to the
 * start, and read_chunk then returns successive chunks. Every failure throws WriteError naming the
 * output document and the errno reason.
 */
#include <cerrno>

#include "byte_sink.hpp"
#include "core/errors.hpp"

namespace quorvane::docx {

namespace {

[[noreturn]] void fail(const std::string& output, const char* what, int error) {
    throw WriteError(cannot_write(output, std::string(what) + " (" + system_reason(error) + ")"));
}

}  // namespace

SpoolFile::SpoolFile(std::string output) : output_(std::move(output)), file_(std::tmpfile()) {
    if (!file_) {
        fail(output_, "no temporary space for the document body", errno);
    }
}

void SpoolFile::write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        fail(output_, "the temporary document body cannot be written", errno);
    }
}

void SpoolFile::rewind() {
    if (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0) {
        fail(output_, "the temporary document body cannot be read back", errno);
    }
}

std::size_t SpoolFile::read_chunk(char* buffer, std::size_t size) {
    const std::size_t got = std::fread(buffer, 1, size, file_.get());
    // A zero count without a stream error means end of file, and it is returned as 0.
    if (got == 0 && std::ferror(file_.get())) {
        fail(output_, "the temporary document body cannot be read back", errno);
    }
    return got;
}

}  // namespace quorvane::docx
