/*
 * Supplies bytes to the image decoders from a file opened by its UTF-8 path or from a span in
 * memory. Each source keeps its own offset, which tell reports. FileSource measures the file's
 * size once when it opens it and refuses seeks beyond that size. read_rest, shared by both, sizes
 * its buffer from size minus tell and then trims it to what read delivers.
 */
#include "image/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/errors.hpp"
#include "core/paths.hpp"

#ifdef _WIN32
#include <cwchar>
#endif

namespace quorvane::image {

namespace {

// On Windows the UTF-8 path becomes a wide path for _wfopen; elsewhere fopen takes it as given.
std::FILE* open_for_reading(const std::string& path) {
#ifdef _WIN32
    return _wfopen(native_path(path).c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

bool seek_file(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Seeks to the end to learn the size, then back to the start; a failed seek or a negative position
// gives 0.
std::uint64_t file_size(std::FILE* file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const auto end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const auto end = ftello(file);
#endif
    seek_file(file, 0);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

}  // namespace

std::vector<std::uint8_t> ByteSource::read_rest() {
    const std::uint64_t here = tell();
    const std::uint64_t rest = size() > here ? size() - here : 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(rest));
    // Trimmed so that a short read leaves no zero-filled tail.
    bytes.resize(read(bytes.data(), bytes.size()));
    return bytes;
}

FileSource::FileSource(const std::string& path) : ByteSource(path), file_(open_for_reading(path)) {
    if (!file_) {
        throw FileError(cannot_open(path, system_reason(errno)));
    }
    size_ = file_size(file_.get());
}

std::size_t FileSource::read(std::uint8_t* buffer, std::size_t size) {
    const std::size_t got = std::fread(buffer, 1, size, file_.get());
    // A short count without ferror is the end of the file, not an error.
    if (got < size && std::ferror(file_.get())) {
        throw FileError(cannot_read(name(), system_reason(errno)));
    }
    offset_ += got;
    return got;
}

bool FileSource::seek(std::uint64_t offset) {
    // An offset equal to size_ is accepted: it is the end, where read returns 0.
    if (offset > size_ || !seek_file(file_.get(), offset)) {
        return false;
    }
    offset_ = offset;
    return true;
}

std::size_t MemorySource::read(std::uint8_t* buffer, std::size_t size) {
    // offset_ never exceeds bytes_.size(), because seek rejects larger offsets and read advances
    // by at most what remains, so this subtraction cannot wrap.
    const std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - offset_));
    std::copy_n(bytes_.data() + offset_, got, buffer);
    offset_ += got;
    return got;
}

bool MemorySource::seek(std::uint64_t offset) {
    if (offset > bytes_.size()) {
        return false;
    }
    offset_ = offset;
    return true;
}

}  // namespace quorvane::image
