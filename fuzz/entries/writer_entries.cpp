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

// The Char production of XML 1.0: tab, line feed, carriage return and everything from U+0020 up,
// except surrogates, U+FFFE and U+FFFF.
bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Invalid bytes as U+FFFD; with `xml_only`, characters XML cannot hold left out.
std::string as_written(std::string_view text, bool xml_only) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        // decode_utf8 moves pos past the bytes it used, which is what ends the loop.
        const char32_t c = decode_utf8(text, pos);
        // The DOCX checks pass true and the sheet check false: there control characters are
        // expected back, through the _xHHHH_ form that unescape_cell turns back into them.
        if (!xml_only || is_xml_char(c)) {
            append_utf8(out, c);
        }
    }
    return out;
}

void check_all_parts(const std::map<std::string, std::string>& package) {
    for (const auto& [name, content] : package) {
        // Only XML parts are parsed; pictures and other binary parts of the package are left
        // alone.
        if (name.ends_with(".xml") || name.ends_with(".rels")) {
            parse_xml(name, content);
        }
    }
}

std::string text_of(ByteReader& in) {
    // A length byte below 0xFF is the length itself; 0xFF means a two-byte length follows.
    // Example: 05 then Hello gives the text Hello.
    const std::uint8_t size = in.byte();
    // Now and then a long text, so that the writers' buffers fill and flush mid-text.
    return in.text(size == 0xFF ? in.u16() : size);
}

// A paragraph as read back: its text, or a page break, or a picture.
struct Paragraph {
    // The defaulted comparison checks kind and text, so a read-back list equals the expected one
    // only with the same paragraphs in the same order.
    enum class Kind { text, page_break, picture } kind = Kind::text;
    std::string text;
    bool operator==(const Paragraph&) const = default;
};

std::vector<Paragraph> read_document(const std::string& xml) {
    std::vector<Paragraph> paragraphs;
    // Only characters inside w:t count as text, so whitespace between elements never reaches a
    // paragraph.
    bool in_text = false;
    XmlEvents events;
    events.start = [&](std::string_view name,
                       const std::map<std::string, std::string>& attributes) {
        if (name == "w:p") {
            paragraphs.emplace_back();
        } else if (name == "w:t") {
            in_text = true;
        } else if (name == "w:tab") {
            // A tab element stands for a tab character, so texts holding tabs still compare equal
            // to the expected text.
            paragraphs.back().text += '\t';
        } else if (name == "w:br" && attributes.count("w:type") &&
                   attributes.at("w:type") == "page") {
            // Only a break of type page marks the paragraph; other breaks are ignored.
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
            // Texts of every run in a paragraph are joined, so run boundaries do not show in the
            // comparison.
            paragraphs.back().text += text;
        }
    };
    parse_xml("word/document.xml", xml, events);
    return paragraphs;
}

RgbImage small_picture(ByteReader& in) {
    RgbImage image;
    // Width and height lie in 1..16, so each picture stays small whatever the input.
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
        // A match needs seven characters: underscore, x, four hex digits, underscore. Example:
        // _x0041_ becomes A, while _x41_ or _xZZZZ_ are copied as they are.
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
    // Example: B3 gives column 2 and row 3, so the key is 3 * 65536 + 2 = 196610; AA is column 27.
    // This is the key fuzz_xlsx_writer builds as row << 16 | column.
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
            // Each c element makes an entry even with no text inside, so an unexpected empty cell
            // also fails the comparison.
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
            // Text of t elements goes to the cell opened last.
            cells[current] += text;
        }
    };
    parse_xml("xl/worksheets/sheet1.xml", xml, events);
    for (auto& [key, text] : cells) {
        // Unescaping comes after joining, so an escape split across text events still reads as one
        // character.
        text = unescape_cell(text);
    }
    return cells;
}

// A length from the input: mostly ordinary, now and then anything a double can be.
double measure(ByteReader& in) {
    const std::uint8_t kind = in.byte();
    if (kind == 0xFF) {
        return in.raw_double();
    }
    // Bytes 0x00..0xFE map to (byte - 32) * 4, from -128 to 888, so negatives and zero come up
    // often; 0x20 gives 0.
    return (static_cast<double>(kind) - 32) * 4;
}

// The text of a run as the document holds it: line feeds become line breaks, which the reader
// does not count as text; a field shows its placeholder.
std::string run_as_written(const docx::Run& run) {
    if (run.kind != docx::Run::Kind::text) {
        return "1";
    }
    std::string text = as_written(run.text, true);
    std::erase(text, '\n');
    return text;
}

docx::RunStyle run_style(ByteReader& in) {
    const std::uint8_t flags = in.byte();
    docx::RunStyle style;
    // Flag bits: 0..2 bold, italic, underline; bit 3 asks for a position other than 0 and bit 4
    // then picks 1 or 2 (0x18 gives 2); bits 5..7 read a font, a size and a colour, in that order,
    // from the bytes that follow.
    style.bold = flags & 1;
    style.italic = flags & 2;
    style.underline = flags & 4;
    style.position =
        static_cast<docx::RunStyle::Position>(flags >> 3 & 1 ? 1 + (flags >> 4 & 1) : 0);
    if (flags & 0x20) {
        style.font = text_of(in);
    }
    if (flags & 0x40) {
        style.size_points = measure(in);
    }
    if (flags & 0x80) {
        // The colour takes 24 bits: a 16-bit value shifted up by 8, then one more byte.
        style.colour = static_cast<std::uint32_t>(in.u16()) << 8 | in.byte();
    }
    return style;
}

// A paragraph from the input and its text as it reads back.
docx::Paragraph layout_paragraph(ByteReader& in, std::string& read_back) {
    docx::Paragraph paragraph;
    const std::uint8_t shape = in.byte();
    // The shape byte: bits 0..2 heading level 0..7, bits 3..4 alignment, bit 5 page break before,
    // bit 6 a list from four more bytes, bit 7 five lengths.
    paragraph.heading_level = shape % 8;
    paragraph.alignment = static_cast<docx::Alignment>(shape >> 3 & 3);
    paragraph.page_break_before = shape & 0x20;
    if (shape & 0x40) {
        // The four reads sit in a braced list, whose elements are evaluated left to right, so the
        // input bytes are taken in order.
        paragraph.list = {static_cast<docx::ListKind>(in.byte() % 7), in.byte() % 12, in.byte() % 4,
                          in.byte()};
    }
    if (shape & 0x80) {
        paragraph.left_indent = measure(in);
        paragraph.first_line_indent = measure(in);
        paragraph.space_before = measure(in);
        paragraph.space_after = measure(in);
        paragraph.line_spacing = measure(in);
    }
    // Zero to four runs; a paragraph with none reads back as empty text.
    const std::uint8_t runs = in.byte() % 5;
    for (std::uint8_t i = 0; i < runs; ++i) {
        docx::Run run;
        const std::uint8_t kind = in.byte();
        // Kind bytes from 0xF0 up make a non-text run, kind 1 or 2 by parity; such runs read no
        // text.
        run.kind = kind < 0xF0 ? docx::Run::Kind::text : static_cast<docx::Run::Kind>(1 + kind % 2);
        if (run.kind == docx::Run::Kind::text) {
            run.text = text_of(in);
        }
        run.style = run_style(in);
        // read_back grows in the same order as the runs, so it ends as the whole paragraph's
        // expected text.
        read_back += run_as_written(run);
        paragraph.runs.push_back(std::move(run));
    }
    return paragraph;
}

docx::Table layout_table(ByteReader& in, std::vector<Paragraph>& expected) {
    docx::Table table;
    // Counts come from a byte modulo a small bound: up to 5 column widths, 4 rows, 4 cells a row
    // and 2 paragraphs a cell.
    const std::uint8_t columns = in.byte() % 6;
    for (std::uint8_t i = 0; i < columns; ++i) {
        table.column_widths.push_back(measure(in));
    }
    table.ruled = in.byte() & 1;
    const std::uint8_t rows = in.byte() % 5;
    for (std::uint8_t r = 0; r < rows; ++r) {
        docx::Row row;
        const std::uint8_t row_shape = in.byte();
        row.header = row_shape & 1;
        if (row_shape & 2) {
            row.height = measure(in);
        }
        const std::uint8_t cells = in.byte() % 5;
        for (std::uint8_t c = 0; c < cells; ++c) {
            docx::Cell cell;
            const std::uint8_t shape = in.byte();
            cell.grid_span = shape % 4;
            // The merge value is bits 2..3 modulo 3, so 3 folds onto 0 and only 0..2 occur.
            cell.vertical_merge = static_cast<docx::Cell::VerticalMerge>((shape >> 2 & 3) % 3);
            if (shape & 0x10) {
                cell.shading = in.byte();
            }
            const std::uint8_t paragraphs = in.byte() % 3;
            for (std::uint8_t p = 0; p < paragraphs; ++p) {
                std::string text;
                cell.paragraphs.push_back(layout_paragraph(in, text));
                // Paragraphs of a merged cell are not expected back; the check wants one empty
                // paragraph for that cell instead.
                if (cell.vertical_merge != docx::Cell::VerticalMerge::merged) {
                    expected.push_back({Paragraph::Kind::text, text});
                }
            }
            // An empty or merged cell is expected as exactly one empty paragraph. Example: a
            // merged cell with two paragraphs adds one empty entry, not two.
            if (cell.paragraphs.empty() ||
                cell.vertical_merge == docx::Cell::VerticalMerge::merged) {
                expected.push_back({});
            }
            row.cells.push_back(std::move(cell));
        }
        if (row.cells.empty()) {
            expected.push_back({});  // a row needs a cell, which needs a paragraph
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

docx::PageSetup page_setup(ByteReader& in) {
    docx::PageSetup page;
    // The reads run in a fixed order, width, height, top and left margins, column count 0..4,
    // column space and the continuous flag, which the input must follow.
    page.width = measure(in);
    page.height = measure(in);
    page.margin_top = measure(in);
    page.margin_left = measure(in);
    page.columns = in.byte() % 5;
    page.column_space = measure(in);
    page.continuous = in.byte() & 1;
    return page;
}

std::string texts_of(const std::vector<Paragraph>& paragraphs) {
    // Kinds are dropped and texts joined, so the header and footer are compared by text alone.
    std::string all;
    for (const Paragraph& paragraph : paragraphs) {
        all += paragraph.text;
    }
    return all;
}

// A layout document from the input: paragraphs of styled runs, lists, tables, pictures,
// sections, a header and a footer.
void fuzz_docx_layout(ByteReader& in) {
    const std::string path = scratch_file("layout.docx");
    // expected mirrors, in order, what document.xml should read back as; header and footer texts
    // are checked apart, and only the last one set of each counts.
    std::vector<Paragraph> expected;
    std::string header_text;
    std::string footer_text;
    {
        // The writer lives only in this block, which ends before the package is read back.
        docx::DocxWriter writer(path, path, docx::DocxWriter::Content::layout);
        while (!in.empty()) {
            // Operations by byte % 6: 0 paragraph, 1 paragraph with one or two pictures, 2 table,
            // 3 section end, 4 header or footer, 5 picture paragraph.
            const std::uint8_t op = in.byte() % 6;
            std::string text;
            if (op == 0) {
                docx::Paragraph paragraph = layout_paragraph(in, text);
                writer.paragraph(paragraph);
                expected.push_back({Paragraph::Kind::text, text});
            } else if (op == 1) {
                docx::Paragraph paragraph = layout_paragraph(in, text);
                const std::uint8_t count = 1 + in.byte() % 2;
                for (std::uint8_t i = 0; i < count; ++i) {
                    docx::Picture shown;
                    shown.data.format = static_cast<docx::PictureData::Format>(in.byte() & 1);
                    shown.data.bytes = text_of(in);
                    shown.width = measure(in);
                    shown.height = measure(in);
                    shown.anchored = in.byte() & 1;
                    shown.x = measure(in);
                    shown.y = measure(in);
                    paragraph.pictures.push_back(std::move(shown));
                }
                writer.paragraph(paragraph);
                // A paragraph carrying pictures is expected as a picture paragraph that keeps its
                // run text.
                expected.push_back({Paragraph::Kind::picture, text});
            } else if (op == 2) {
                writer.table(layout_table(in, expected));
            } else if (op == 3) {
                writer.end_section(page_setup(in));
                // A section end is expected to read back as one empty paragraph.
                expected.push_back({});
            } else if (op == 4) {
                const bool header = in.byte() & 1;
                docx::Paragraph paragraph = layout_paragraph(in, text);
                if (header) {
                    writer.set_header({paragraph});
                    header_text = text;
                } else {
                    writer.set_footer({paragraph});
                    footer_text = text;
                }
            } else {
                writer.picture_paragraph(small_picture(in), 914400);
                expected.push_back({Paragraph::Kind::picture, {}});
            }
        }
        // The last page setup is read after the loop, when the input is already used up.
        writer.finish(page_setup(in));
    }
    const auto package = read_package(path);
    check_all_parts(package);
    // These parts must exist even when no header or footer was set.
    for (const char* part :
         {"word/document.xml", "word/header1.xml", "word/footer1.xml", "word/styles.xml",
          "[Content_Types].xml", "word/_rels/document.xml.rels"}) {
        if (!package.count(part)) {
            fuzz_fault(std::string("the layout package has no ") + part);
        }
    }
    if (read_document(package.at("word/document.xml")) != expected) {
        fuzz_fault("the layout document does not read back as written");
    }
    if (texts_of(read_document(package.at("word/header1.xml"))) != header_text ||
        texts_of(read_document(package.at("word/footer1.xml"))) != footer_text) {
        fuzz_fault("the header or footer does not read back as written");
    }
}

}  // namespace

// An input whose first byte is odd is a layout document; an even one a document of lines.
void fuzz_docx_writer(Bytes input) {
    ByteReader in(input);
    if (in.byte() & 1) {
        fuzz_docx_layout(in);
        return;
    }
    const std::string path = scratch_file("output.docx");
    std::vector<Paragraph> expected;
    {
        docx::DocxWriter writer(path, path);
        while (!in.empty()) {
            // Operation bytes 0x00..0x0F make a page break, 0x10..0x17 a picture, anything higher
            // a text paragraph whose second argument is op % 13.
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
                // Unlike runs in the layout document, line feeds are kept in the expected text
                // here.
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
        // Rows start at 1 and each record moves down by 0..3, so several records may land in one
        // row; columns lie in 1..40.
        std::uint32_t row = 1;
        while (!in.empty()) {
            row += in.byte() % 4;
            const std::uint32_t column = 1 + in.byte() % 40;
            const std::string text = text_of(in);
            try {
                writer.write_text(row, column, text);
                // An empty text leaves the cell as it was: libxlsxwriter writes no cell for it.
                if (!text.empty()) {
                    // A second text for the same cell replaces the first, so the map holds only
                    // the last expected text of each cell.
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
    // read_cells unescapes _xHHHH_ first, so control characters written into cells must come back
    // as they went in.
    if (read_cells(package.at("xl/worksheets/sheet1.xml")) != expected) {
        fuzz_fault("the sheet does not read back as written");
    }
}

}  // namespace quorvane::fuzz
