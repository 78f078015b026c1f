#pragma once
// Reads the streams of an OLE2 compound file's root storage, the container of Word 97 to 2003
// documents and Excel 5 to 2003 workbooks. Only what the content check needs: whether a stream
// is there, and its first bytes. Every read is bounds-checked against the file, and every chain
// of sectors is followed at most as many steps as the file has sectors, so a damaged file ends in
// an error, never in a loop.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::automation {

class CompoundFile {
  public:
    // Reads the header and the directory. Throws AutomationError with the reason alone (the
    // caller names the file) when it is not a readable compound file.
    explicit CompoundFile(const std::filesystem::path& path);

    bool has_stream(std::string_view name) const { return find(name).has_value(); }
    // The first `count` bytes of the root storage's stream `name` (fewer when the stream is
    // shorter). Throws AutomationError when there is no such stream or it cannot be read.
    std::string stream_start(std::string_view name, std::size_t count);

  private:
    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;
        std::uint32_t left = 0;
        std::uint32_t right = 0;
        std::uint32_t child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    std::optional<Entry> find(std::string_view name) const;
    std::string read_at(std::uint64_t offset, std::size_t count);
    std::uint32_t read_u32_at(std::uint64_t offset);
    std::uint32_t next_sector(std::uint32_t sector);
    std::uint32_t next_mini_sector(std::uint32_t sector);
    std::uint64_t sector_offset(std::uint32_t sector) const;
    // The chain from `start` followed `steps` links on.
    std::uint32_t follow(std::uint32_t start, std::uint64_t steps);
    void read_directory(std::uint32_t first_sector);

    std::ifstream in_;
    std::uint64_t file_size_ = 0;
    unsigned sector_shift_ = 9;
    std::uint64_t sector_count_ = 0;
    std::uint32_t mini_cutoff_ = 4096;
    std::uint32_t first_mini_fat_ = 0;
    std::vector<std::uint32_t> fat_sectors_;
    std::vector<Entry> entries_;
};

}  // namespace quorvane::automation
