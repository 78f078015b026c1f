// The DOCX and XLSX writers on texts of any bytes and any length (control characters, invalid
// UTF-8, texts that look like escapes), with the package read back: every part must be
// well-formed, and every text must come back as the writer's rules promise.

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "byte_reader.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "docx/docx_writer.hpp"
#include "fuzz_entries.hpp"
#include "package_reader.hpp"
#include "xlsx/sheet_writer.hpp"

namespace quorvane::fuzz {

using testing::parse_xml;
using testing::read_package;
using testing::XmlEvents;

namespace {

bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Invalid bytes as U+FFFD; with `xml_only`, characters XML cannot hold left out.
std::string as_written(std::string_view text, bool xml_only) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decode_utf8(text, pos);
        if (!xml_only || is_xml_char(c)) {
            append_utf8(out, c);
        }
    }
    return out;
}

void check_all_parts(const std::map<std::string, std::string>& package) {
    for (const auto& [name, content] : package) {
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            parse_xml(name, content);
        }
    }
}

std::string text_of(ByteReader& in) {
    const std::uint8_t size = in.byte();
    // Now and then a long text, so that the writers' buffers fill and flush mid-text.
    return in.text(size == 0xFF ? in.u16() : size);
}

// A paragraph as read back: its text, or a page break, or a picture.
struct Paragraph {
    enum class Kind { text, page_break, picture } kind = Kind::text;
    std::string text;
    bool operator==(const Paragraph&) const = default;
};

std::vector<Paragraph> read_document(const std::string& xml) {
    std::vector<Paragraph> paragraphs;
    bool in_text = false;
    XmlEvents events;
    events.start = [&](std::string_view name,
                       const std::map<std::string, std::string>& attributes) {
        if (name == "w:p") {
            paragraphs.emplace_back();
        } else if (name == "w:t") {
            in_text = true;
        } else if (name == "w:tab") {
            paragraphs.back().text += '\t';
        } else if (name == "w:br" && attributes.count("w:type") &&
                   attributes.at("w:type") == "page") {
            paragraphs.back().kind = Paragraph::Kind::page_break;
        } else if (name == "w:drawing") {
            paragraphs.back().kind = Paragraph::Kind::picture;
        }
    };
    events.end = [&](std::string_view name) {
        if (name == "w:t") {
            in_text = false;
        }
    };
    events.text = [&](std::string_view text) {
        if (in_text) {
            paragraphs.back().text += text;
        }
    };
    parse_xml("word/document.xml", xml, events);
    return paragraphs;
}

RgbImage small_picture(ByteReader& in) {
    RgbImage image;
    image.width = 1 + in.byte() % 16;
    image.height = 1 + in.byte() % 16;
    image.pixels.resize(image.row_bytes() * static_cast<std::size_t>(image.height));
    for (std::uint8_t& p : image.pixels) {
        p = in.byte();
    }
    return image;
}

// Cell texts as an application reads them: "_xHHHH_" is the character U+HHHH.
std::string unescape_cell(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            text.substr(i + 2, 4).find_first_not_of("0123456789abcdefABCDEF") ==
                std::string_view::npos) {
            append_utf8(out, static_cast<char32_t>(
                                 std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16)));
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// "B3" -> the key row * 2^16 + column, 1-based.
std::uint64_t cell_key(std::string_view ref) {
    std::uint64_t column = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        column = column * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
    }
    return std::stoull(std::string(ref.substr(i))) << 16 | column;
}

std::map<std::uint64_t, std::string> read_cells(const std::string& xml) {
    std::map<std::uint64_t, std::string> cells;
    std::uint64_t current = 0;
    bool in_text = false;
    XmlEvents events;
    events.start = [&](std::string_view name,
                       const std::map<std::string, std::string>& attributes) {
        if (name == "c") {
            current = cell_key(attributes.at("r"));
            cells[current];
        } else if (name == "t") {
            in_text = true;
        }
    };
    events.end = [&](std::string_view name) {
        if (name == "t") {
            in_text = false;
        }
    };
    events.text = [&](std::string_view text) {
        if (in_text) {
            cells[current] += text;
        }
    };
    parse_xml("xl/worksheets/sheet1.xml", xml, events);
    for (auto& [key, text] : cells) {
        text = unescape_cell(text);
    }
    return cells;
}

}  // namespace

void fuzz_docx_writer(Bytes input) {
    ByteReader in(input);
    const std::string path = scratch_file("output.docx");
    std::vector<Paragraph> expected;
    {
        docx::DocxWriter writer(path, path);
        while (!in.empty()) {
            const std::uint8_t op = in.byte();
            if (op < 0x10) {
                writer.page_break();
                expected.push_back({Paragraph::Kind::page_break, {}});
            } else if (op < 0x18) {
                writer.picture_paragraph(small_picture(in), 914400);
                expected.push_back({Paragraph::Kind::picture, {}});
            } else {
                const std::string text = text_of(in);
                writer.text_paragraph(text, op % 13);
                expected.push_back({Paragraph::Kind::text, as_written(text, true)});
            }
        }
        writer.finish();
    }
    const auto package = read_package(path);
    check_all_parts(package);
    if (!package.count("word/document.xml")) {
        fuzz_fault("the package has no document part");
    }
    if (read_document(package.at("word/document.xml")) != expected) {
        fuzz_fault("the document does not read back as written");
    }
}

void fuzz_xlsx_writer(Bytes input) {
    ByteReader in(input);
    const std::string path = scratch_file("output.xlsx");
    std::map<std::uint64_t, std::string> expected;
    {
        xlsx::SheetWriter writer(path, path, "PDF Extract");
        std::uint32_t row = 1;
        while (!in.empty()) {
            row += in.byte() % 4;
            const std::uint32_t column = 1 + in.byte() % 40;
            const std::string text = text_of(in);
            try {
                writer.write_text(row, column, text);
                // An empty text leaves the cell as it was: libxlsxwriter writes no cell for it.
                if (!text.empty()) {
                    expected[std::uint64_t{row} << 16 | column] = as_written(text, false);
                }
            } catch (const WriteError&) {
                // A text beyond what a cell holds is refused with a clear error; the rest goes on.
            }
        }
        writer.close();
    }
    const auto package = read_package(path);
    check_all_parts(package);
    if (read_cells(package.at("xl/worksheets/sheet1.xml")) != expected) {
        fuzz_fault("the sheet does not read back as written");
    }
}

}  // namespace quorvane::fuzz
