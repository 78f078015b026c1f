#pragma once
// Where a decoder reads its bytes from: a file or a block of memory. Decoders see only this
// interface, so a fuzzer can hand them memory while the converter hands them files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/file_handle.hpp"

namespace quorvane::image {

class ByteSource {
  public:
    explicit ByteSource(std::string name) : name_(std::move(name)) {}
    virtual ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Reads up to `size` bytes; fewer only at the end of the data. Throws FileError when the
    // underlying file cannot be read.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
    // Moves to an absolute offset; returns false when the offset lies beyond the end.
    virtual bool seek(std::uint64_t offset) = 0;
    virtual std::uint64_t tell() const = 0;
    virtual std::uint64_t size() const = 0;

    // The file name that error messages carry.
    const std::string& name() const noexcept { return name_; }

    // Everything from the current offset to the end.
    std::vector<std::uint8_t> read_rest();

  private:
    std::string name_;
};

class FileSource final : public ByteSource {
  public:
    // Opens a file by its UTF-8 path. Throws FileError naming the file when it cannot be opened.
    explicit FileSource(const std::string& path);

    std::size_t read(std::uint8_t* buffer, std::size_t size) override;
    bool seek(std::uint64_t offset) override;
    std::uint64_t tell() const override { return offset_; }
    std::uint64_t size() const override { return size_; }

  private:
    FileHandle file_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
};

class MemorySource final : public ByteSource {
  public:
    // The bytes are not copied: they must outlive the source.
    MemorySource(std::span<const std::uint8_t> bytes, std::string name = "<memory>")
        : ByteSource(std::move(name)), bytes_(bytes) {}

    std::size_t read(std::uint8_t* buffer, std::size_t size) override;
    bool seek(std::uint64_t offset) override;
    std::uint64_t tell() const override { return offset_; }
    std::uint64_t size() const override { return bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t offset_ = 0;
};

}  // namespace quorvane::image
