// Inputs that ask for absurd resources: images whose declared size would overflow or exhaust
// memory, PDF pages of absurd size, content nested deeper than any real document, and PDFs
// whose extraction exceeds what a worksheet holds. Each ends in a clear error (or, where the
// content is merely strange, a valid output) in bounded time, never a crash; each runs in a
// forked child so that a crash is reported as such.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "batch/batch.hpp"
#include "batch/convert_one.hpp"
#include "hardening_support.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

void put_be32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        s += static_cast<char>(v >> shift & 0xFF);
    }
}

void put_le16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8 & 0xFF);
}

void put_le32(std::string& s, std::uint32_t v) {
    put_le16(s, v & 0xFFFF);
    put_le16(s, v >> 16);
}

std::uint32_t crc32_of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

std::string png_chunk(const std::string& type, const std::string& data) {
    std::string chunk;
    put_be32(chunk, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    chunk += body;
    put_be32(chunk, crc32_of(body));
    return chunk;
}

// A PNG declaring `width` x `height` RGBA, with a few bytes of image data.
std::string png_header(std::uint32_t width, std::uint32_t height, bool interlaced) {
    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr += std::string("\x08\x06\x00\x00", 4) + static_cast<char>(interlaced ? 1 : 0);
    // A zlib stream of a few stored zero bytes: valid, and far too short for the image.
    const std::string idat("\x78\x01\x01\x04\x00\xFB\xFF\x00\x00\x00\x00", 11);
    return std::string("\x89PNG\r\n\x1A\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat) +
           png_chunk("IEND", "");
}

std::string bmp_header(std::int32_t width, std::int32_t height, int bits,
                       std::uint32_t compression) {
    std::string info;
    put_le32(info, 40);
    put_le32(info, static_cast<std::uint32_t>(width));
    put_le32(info, static_cast<std::uint32_t>(height));
    put_le16(info, 1);
    put_le16(info, static_cast<std::uint32_t>(bits));
    put_le32(info, compression);
    info += std::string(20, '\0');
    const std::string palette = bits <= 8 ? std::string(4u << bits, '\x7F') : "";
    const std::string pixels("\x02\x01\x00\x01", 4);  // a run of two, then end of bitmap
    std::string file = "BM";
    put_le32(file, static_cast<std::uint32_t>(14 + info.size() + palette.size() + pixels.size()));
    put_le32(file, 0);
    put_le32(file, static_cast<std::uint32_t>(14 + info.size() + palette.size()));
    return file + info + palette + pixels;
}

// A little-endian TIFF of one strip, RGB, declaring `width` x `height`.
std::string tiff_header(std::uint32_t width, std::uint32_t height) {
    struct Tag {
        std::uint16_t id, type;
        std::uint32_t value;
    };
    const std::vector<Tag> tags = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                   {259, 3, 1},     {262, 3, 2},      {273, 4, 8},
                                   {277, 3, 3},     {278, 4, height}, {279, 4, 16}};
    std::string file("II*\0", 4);
    put_le32(file, 8 + 16);  // the directory follows sixteen bytes of pixels
    file += std::string(16, '\x40');
    put_le16(file, static_cast<std::uint32_t>(tags.size()));
    for (const Tag& tag : tags) {
        put_le16(file, tag.id);
        put_le16(file, tag.type);
        put_le32(file, 1);
        if (tag.type == 3) {
            put_le16(file, tag.value);
            put_le16(file, 0);
        } else {
            put_le32(file, tag.value);
        }
    }
    put_le32(file, 0);
    return file;
}

// A PDF written by hand, for structures no generator writes: one page with the given extra
// page dictionary entries and content, and any further objects (numbered from 5).
std::string handmade_pdf(const std::string& media_box, const std::string& page_extra,
                         const std::string& content, const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box + " /Contents 4 0 R " + page_extra +
            " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return assemble_pdf(objects);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::string pdf_of(const std::vector<TestPage>& pages) {
    const TempDir dir;
    write_test_pdf(dir.file("input.pdf"), pages);
    return read_file(dir.file("input.pdf"));
}

struct LimitCase {
    std::string label;
    std::string input_name;
    std::function<std::string()> bytes;
    std::string target;
    std::string kind;  // the error expected, empty where a valid output is just as sound
    std::string message_part{};
};

std::vector<LimitCase> limit_cases() {
    // A ruled table with one more column than a worksheet has, each column 4 points wide.
    const auto widest_table = [] {
        TestPage page(16'386 * 4 + 20, 60);
        page.line(10, 10, 10 + 16'385 * 4, 10).line(10, 30, 10 + 16'385 * 4, 30);
        for (int i = 0; i <= 16'385; ++i) {
            page.line(10 + i * 4, 10, 10 + i * 4, 30);
        }
        return pdf_of({page});
    };
    const auto longest_line = [] {
        return pdf_of({TestPage(20'000, 40).text(10, 20, 1, std::string(33'000, 'x'))});
    };
    const std::string empty_content = "";
    return {
        {"png_of_a_million_squared", "big.png",
         [] { return png_header(1'000'000, 1'000'000, false); }, "pdf", "ImageError"},
        {"interlaced_png_of_a_million_squared", "big.png",
         [] { return png_header(1'000'000, 1'000'000, true); }, "pdf", "ImageError"},
        {"interlaced_png_of_gigabytes", "big.png", [] { return png_header(30'000, 30'000, true); },
         "pdf", "ImageError"},
        {"png_overflowing_sizes", "big.png",
         [] { return png_header(0x7FFFFFFF, 0x7FFFFFFF, false); }, "pdf", "ImageError"},
        {"bmp_overflowing_sizes", "big.bmp",
         [] { return bmp_header(0x7FFFFFFF, 0x7FFFFFFF, 24, 0); }, "pdf", "ImageError"},
        {"rle_bmp_of_gigabytes", "big.bmp", [] { return bmp_header(60'000, 60'000, 8, 1); }, "pdf",
         "ImageError"},
        // Rows of gigabytes each, refused before they are made rather than after.
        {"rle_bmp_a_billion_pixels_wide", "wide.bmp",
         [] { return bmp_header(709'191'682, 6'320'128, 8, 1); }, "pdf", "ImageError", "too wide"},
        {"tiff_of_a_million_squared", "big.tif", [] { return tiff_header(1'000'000, 1'000'000); },
         "pdf", "ImageError"},
        {"page_of_absurd_size_to_docx", "huge.pdf",
         [] { return handmade_pdf("[0 0 1e9 1e9]", "", ""); }, "docx", ""},
        {"page_of_absurd_size_to_xlsx", "huge.pdf",
         [] { return handmade_pdf("[0 0 1e9 1e9]", "", "0 0 m 1e9 1e9 l S"); }, "xlsx", ""},
        {"negative_page_box_to_docx", "odd.pdf",
         [] { return handmade_pdf("[0 0 -1e30 3.4e38]", "", ""); }, "docx", ""},
        {"deeply_nested_states_to_docx", "nested.pdf",
         [] {
             return handmade_pdf("[0 0 200 200]", "",
                                 repeated("q ", 200'000) + repeated("Q ", 200'000));
         },
         "docx", ""},
        {"deeply_nested_arrays_to_xlsx", "nested.pdf",
         [] {
             return handmade_pdf("[0 0 200 200]",
                                 "/Nested " + repeated("[", 100'000) + repeated("]", 100'000),
                                 "BT ET");
         },
         "xlsx", ""},
        {"form_drawing_itself_to_docx", "cycle.pdf",
         [] {
             return handmade_pdf(
                 "[0 0 200 200]", "/Resources << /XObject << /X 5 0 R >> >>", "/X Do",
                 {"<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources "
                  "<< /XObject << /X 5 0 R >> >> /Length 4 >>\nstream\n/X Do\nendstream"});
         },
         "docx", ""},
        {"table_wider_than_a_worksheet", "wide.pdf", widest_table, "xlsx", "WriteError", "16384"},
        {"line_longer_than_a_cell", "long.pdf", longest_line, "xlsx", "WriteError", "32767"},
    };
}

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.label;
}

class ResourceLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ResourceLimitTest, ClearErrorNotACrash) {
    const LimitCase& c = GetParam();
    const TempDir dir;
    fs::create_directory(dir.path() / "out");
    const std::string input = dir.file(c.input_name);
    write_file(input, c.bytes());
    const std::string output = output_path_for(input, c.target, dir.file("out"));

    const ChildOutcome outcome = run_in_child([&] { convert_one(input, output); });
    ASSERT_TRUE(outcome.completed) << "ended with signal " << outcome.signal;
    if (outcome.failed) {
        EXPECT_TRUE(outcome.engine_error) << outcome.summary;
        const bool names_file =
            outcome.summary.find(c.input_name) != std::string::npos ||
            outcome.summary.find(fs::path(output).filename().string()) != std::string::npos;
        EXPECT_TRUE(names_file) << outcome.summary;
        if (!c.kind.empty()) {
            EXPECT_EQ(outcome.summary.substr(0, c.kind.size() + 1), c.kind + ":")
                << outcome.summary;
            EXPECT_NE(outcome.summary.find(c.message_part), std::string::npos) << outcome.summary;
        }
        EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    } else {
        EXPECT_TRUE(c.kind.empty()) << "converted, but should have failed with " << c.kind;
        EXPECT_TRUE(is_valid_output(output));
        EXPECT_EQ(temporaries_in(dir.file("out")), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResourceLimitTest, ::testing::ValuesIn(limit_cases()),
                         [](const auto& test_case) { return test_case.param.label; });

}  // namespace
}  // namespace quorvane::testing
