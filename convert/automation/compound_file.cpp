/*
 * Reads just enough of a compound file to return the opening bytes of one named stream. The
 * constructor checks the header, collects the sector numbers of the sector table from the header
 * and its extension chain, and loads every directory entry; any inconsistency throws
 * AutomationError through damaged. After that, stream_start looks an entry up with find and walks
 * either the ordinary sector chain or the 64-byte mini chain inside the root's stream. Every chain
 * walk is bounded by the number of sectors in the file, so a looping or out-of-range chain fails
 * instead of running on.
 */
#include "compound_file.hpp"

#include <algorithm>
#include <cstring>

#include "core/errors.hpp"
#include "core/little_endian.hpp"

namespace quorvane::automation {

namespace {

constexpr char SIGNATURE[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::size_t HEADER_SIZE = 512;
constexpr std::size_t HEADER_FAT_SECTORS = 109;
constexpr std::uint32_t LAST_REGULAR_SECTOR = 0xFFFFFFFA;
constexpr std::uint32_t NO_ENTRY = 0xFFFFFFFF;
constexpr std::size_t ENTRY_SIZE = 128;
constexpr std::size_t MINI_SECTOR_SIZE = 64;
constexpr std::uint8_t STREAM = 2;
constexpr std::uint8_t ROOT = 5;

[[noreturn]] void damaged(const std::string& reason) {
    throw AutomationError(reason);
}

// Directory names compare without regard to case (ASCII is all the names looked up here use).
bool same_name(const std::u16string& entry, std::string_view name) {
    const auto upper = [](char16_t c) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    };
    return entry.size() == name.size() &&
           std::equal(entry.begin(), entry.end(), name.begin(), [&](char16_t a, char b) {
               return upper(a) == upper(static_cast<unsigned char>(b));
           });
}

}  // namespace

CompoundFile::CompoundFile(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    if (!in_) {
        damaged("it cannot be read");
    }
    std::error_code error;
    file_size_ = std::filesystem::file_size(path, error);
    if (error || file_size_ < HEADER_SIZE) {
        damaged("it is too short for a compound file");
    }
    const std::string header = read_at(0, HEADER_SIZE);
    if (header.compare(0, 8, SIGNATURE, 8) != 0 || little_endian_16(header, 0x1C) != 0xFFFE) {
        damaged("it is not a compound file");
    }
    const std::uint16_t major = little_endian_16(header, 0x1A);
    sector_shift_ = little_endian_16(header, 0x1E);
    // Only two pairings pass: major 3 with 512-byte sectors (shift 9) and major 4 with 4096-byte
    // sectors (shift 12).
    if (!((major == 3 && sector_shift_ == 9) || (major == 4 && sector_shift_ == 12)) ||
        little_endian_16(header, 0x20) != 6) {
        damaged("its compound file header is damaged");
    }
    const std::uint64_t sector_size = std::uint64_t{1} << sector_shift_;
    // The header takes the first sector-sized slot, so it is not counted: a 2048-byte file with
    // 512-byte sectors rounds to 4 slots and has 3 sectors, numbered 0 to 2.
    sector_count_ = (file_size_ + sector_size - 1) / sector_size - 1;
    mini_cutoff_ = little_endian_32(header, 0x38);
    first_mini_fat_ = little_endian_32(header, 0x3C);

    const std::uint32_t fat_count = little_endian_32(header, 0x2C);
    // Each sector table sector lies in the file, so a count above sector_count_ can never be met;
    // zero would leave next_sector nothing to look in.
    if (fat_count == 0 || fat_count > sector_count_) {
        damaged("its sector table is damaged");
    }
    // The header holds up to 109 of the table's sector numbers; more are read only when fat_count
    // is larger.
    for (std::size_t i = 0; i < HEADER_FAT_SECTORS && fat_sectors_.size() < fat_count; ++i) {
        fat_sectors_.push_back(little_endian_32(header, 0x4C + 4 * i));
    }
    // The rest of the sector table's sectors are listed in a chain of their own, whose sectors
    // end with the number of the next one.
    const std::size_t per_sector = sector_size / 4;
    std::uint32_t extension = little_endian_32(header, 0x44);
    // steps is capped at sector_count_ so that an extension chain that loops back on itself throws
    // rather than reading forever.
    for (std::uint64_t steps = 0; fat_sectors_.size() < fat_count; ++steps) {
        if (extension > LAST_REGULAR_SECTOR || extension >= sector_count_ ||
            steps >= sector_count_) {
            damaged("its sector table is damaged");
        }
        const std::string sector = read_at(sector_offset(extension), sector_size);
        // The last four bytes of each extension sector are the link read below, so only per_sector
        // - 1 slots hold table sector numbers.
        for (std::size_t i = 0; i + 1 < per_sector && fat_sectors_.size() < fat_count; ++i) {
            fat_sectors_.push_back(little_endian_32(sector, 4 * i));
        }
        extension = little_endian_32(sector, sector_size - 4);
    }
    for (const std::uint32_t sector : fat_sectors_) {
        if (sector >= sector_count_) {
            damaged("its sector table is damaged");
        }
    }
    read_directory(little_endian_32(header, 0x30));
}

// Sector n starts one slot past the header: with shift 9, sector 2 starts at 3 * 512 = 1536.
std::uint64_t CompoundFile::sector_offset(std::uint32_t sector) const {
    return (std::uint64_t{sector} + 1) << sector_shift_;
}

std::string CompoundFile::read_at(std::uint64_t offset, std::size_t count) {
    // offset is checked first so that file_size_ - offset cannot wrap below zero when count is
    // compared.
    if (offset > file_size_ || count > file_size_ - offset) {
        damaged("it is cut short");
    }
    std::string bytes(count, '\0');
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(bytes.data(), static_cast<std::streamsize>(count));
    if (!in_ || static_cast<std::size_t>(in_.gcount()) != count) {
        damaged("it cannot be read");
    }
    return bytes;
}

std::uint32_t CompoundFile::read_u32_at(std::uint64_t offset) {
    return little_endian_32(read_at(offset, 4), 0);
}

// With 512-byte sectors each table sector holds 128 links, so sector 300's link is entry 44 of
// table sector 2.
std::uint32_t CompoundFile::next_sector(std::uint32_t sector) {
    const std::size_t per_sector = (std::size_t{1} << sector_shift_) / 4;
    const std::size_t table_sector = sector / per_sector;
    if (table_sector >= fat_sectors_.size()) {
        damaged("a sector chain runs outside its table");
    }
    return read_u32_at(sector_offset(fat_sectors_[table_sector]) + 4 * (sector % per_sector));
}

// Returns the sector reached after steps links from start, checking every sector on the way, the
// last one included; follow(x, 0) only checks that x is a regular sector inside the file.
std::uint32_t CompoundFile::follow(std::uint32_t start, std::uint64_t steps) {
    if (steps >= sector_count_) {
        damaged("a sector chain is longer than the file");
    }
    std::uint32_t sector = start;
    for (std::uint64_t step = 0;; ++step) {
        if (sector > LAST_REGULAR_SECTOR || sector >= sector_count_) {
            damaged("a sector chain ends early");
        }
        if (step == steps) {
            return sector;
        }
        sector = next_sector(sector);
    }
}

// The mini table lies in an ordinary chain that starts at first_mini_fat_; the link of mini sector
// m is in that chain's m / per_sector-th sector.
std::uint32_t CompoundFile::next_mini_sector(std::uint32_t sector) {
    const std::size_t per_sector = (std::size_t{1} << sector_shift_) / 4;
    const std::uint32_t table_sector = follow(first_mini_fat_, sector / per_sector);
    return read_u32_at(sector_offset(table_sector) + 4 * (sector % per_sector));
}

void CompoundFile::read_directory(std::uint32_t first_sector) {
    const std::size_t sector_size = std::size_t{1} << sector_shift_;
    std::uint32_t sector = first_sector;
    // Numbers above LAST_REGULAR_SECTOR end the chain; steps caps a looping directory chain at the
    // file's sector count.
    for (std::uint64_t steps = 0; sector <= LAST_REGULAR_SECTOR; ++steps) {
        if (sector >= sector_count_ || steps >= sector_count_) {
            damaged("its directory is damaged");
        }
        const std::string bytes = read_at(sector_offset(sector), sector_size);
        // Each sector holds sector_size / 128 entries, 4 or 32, and every slot is kept so that an
        // entry's index matches the ids in left, right and child.
        for (std::size_t at = 0; at < sector_size; at += ENTRY_SIZE) {
            Entry entry;
            // The name's length counts bytes, with the closing null.
            const std::size_t name_bytes =
                std::min<std::size_t>(little_endian_16(bytes, at + 0x40), 64);
            for (std::size_t i = 0; i + 1 < name_bytes; i += 2) {
                entry.name.push_back(static_cast<char16_t>(little_endian_16(bytes, at + i)));
            }
            if (!entry.name.empty() && entry.name.back() == u'\0') {
                entry.name.pop_back();
            }
            entry.type = static_cast<std::uint8_t>(bytes[at + 0x42]);
            entry.left = little_endian_32(bytes, at + 0x44);
            entry.right = little_endian_32(bytes, at + 0x48);
            entry.child = little_endian_32(bytes, at + 0x4C);
            entry.start = little_endian_32(bytes, at + 0x74);
            entry.size = little_endian_32(bytes, at + 0x78);
            // The high half of the size is read only for 4096-byte sectors; with 512-byte sectors
            // just the low 32 bits count.
            if (sector_shift_ == 12) {
                entry.size |= std::uint64_t{little_endian_32(bytes, at + 0x7C)} << 32;
            }
            entries_.push_back(std::move(entry));
        }
        sector = next_sector(sector);
    }
    // find starts from entries_[0].child, so entry 0 has to be the root.
    if (entries_.empty() || entries_[0].type != ROOT) {
        damaged("its directory has no root");
    }
}

std::optional<CompoundFile::Entry> CompoundFile::find(std::string_view name) const {
    // The root's children form a tree through their left and right links; a damaged file may
    // link in a cycle, so no more entries are visited than there are.
    std::vector<std::uint32_t> pending{entries_[0].child};
    // Only the root's direct children are searched: child links of nested entries are never
    // followed, and only stream entries match.
    for (std::size_t visited = 0; !pending.empty() && visited <= entries_.size(); ++visited) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        // Empty or out-of-range links are skipped, and they still count toward the visit limit.
        if (id == NO_ENTRY || id >= entries_.size()) {
            continue;
        }
        const Entry& entry = entries_[id];
        if (entry.type == STREAM && same_name(entry.name, name)) {
            return entry;
        }
        pending.push_back(entry.left);
        pending.push_back(entry.right);
    }
    return std::nullopt;
}

std::string CompoundFile::stream_start(std::string_view name, std::size_t count) {
    const std::optional<Entry> entry = find(name);
    if (!entry) {
        damaged("it has no " + std::string(name) + " stream");
    }
    // Fewer bytes than count come back when the stream is shorter.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, entry->size));
    std::string bytes;
    // A stream smaller than the header's cutoff is read through the mini chain, a larger one
    // through ordinary sectors.
    if (entry->size < mini_cutoff_) {
        // A small stream lies in 64-byte pieces inside the root's stream.
        const std::uint32_t root_start = entries_[0].start;
        std::uint32_t mini = entry->start;
        while (bytes.size() < wanted) {
            if (mini > LAST_REGULAR_SECTOR) {
                damaged("its " + std::string(name) + " stream ends early");
            }
            // Mini sector 10 sits 640 bytes into the root's stream; with shift 9 that is one link
            // along the root's chain, 128 bytes into that sector.
            const std::uint64_t position = std::uint64_t{mini} * MINI_SECTOR_SIZE;
            const std::uint32_t sector = follow(root_start, position >> sector_shift_);
            const std::uint64_t within = position & ((std::uint64_t{1} << sector_shift_) - 1);
            // The final piece is cut to what is still wanted, so reading stops short of the end of
            // a mini sector.
            const std::size_t piece = std::min(MINI_SECTOR_SIZE, wanted - bytes.size());
            bytes += read_at(sector_offset(sector) + within, piece);
            mini = next_mini_sector(mini);
        }
        return bytes;
    }
    const std::size_t sector_size = std::size_t{1} << sector_shift_;
    std::uint32_t sector = entry->start;
    while (bytes.size() < wanted) {
        // Checks the sector number before it is read, so an end-of-chain number reached before
        // wanted bytes throws here.
        sector = follow(sector, 0);
        const std::size_t piece = std::min(sector_size, wanted - bytes.size());
        bytes += read_at(sector_offset(sector), piece);
        sector = next_sector(sector);
    }
    return bytes;
}

}  // namespace quorvane::automation
