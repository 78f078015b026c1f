// The DOCX writer's layout documents: sections, formatted runs, headings, lists, tables,
// pictures, header and footer, read back by python-docx and checked against the schemas.

#include <gtest/gtest.h>

#include "docx/docx_writer.hpp"
#include "ooxml_checks.hpp"
#include "package_reader.hpp"
#include "temp_dir.hpp"

namespace quorvane::docx {
namespace {

using testing::TempDir;

// Runs the layout reader script, which prints each paragraph's style, alignment, indents and list,
// each run's formatting, and the tables, pictures, sections, header and footer.
std::string read_layout(const std::string& file) {
    const auto result = testing::run_command(
        "/usr/bin/python3 " +
        testing::shell_quote(QUORVANE_SOURCE_DIR "/tests/docx/read_layout_docx.py") + " " +
        testing::shell_quote(file));
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// Builds a text run; a default RunStyle reads back with no font, size, colour or position.
Run run(std::string text, RunStyle style = {}) {
    return Run{Run::Kind::text, std::move(text), std::move(style)};
}

// A heading of 0 leaves the paragraph without a style; 1 reads back as Heading1.
Paragraph text(std::string words, int heading = 0) {
    Paragraph paragraph;
    paragraph.runs.push_back(run(std::move(words)));
    paragraph.heading_level = heading;
    return paragraph;
}

// Sets the list kind, level and list number, which read back as "list=number/level".
Paragraph item(std::string words, ListKind kind, int list, int level = 0) {
    Paragraph paragraph = text(std::move(words));
    paragraph.list = {kind, level, list, 1};
    return paragraph;
}

// span is the number of grid columns the cell covers; merge marks where a vertical merge starts or
// continues.
Cell cell(std::string words, int span = 1, Cell::VerticalMerge merge = Cell::VerticalMerge::none) {
    Cell c;
    c.paragraphs.push_back(text(std::move(words)));
    c.grid_span = span;
    c.vertical_merge = merge;
    return c;
}

// The smallest JPEG a reader accepts is beside the point: the writer stores the bytes as they
// are, so any bytes with the JPEG start show that nothing was decoded or re-encoded.
const std::string jpeg_bytes = std::string("\xff\xd8\xff\xe0", 4) + "not decoded" + "\xff\xd9";

void write_example(const std::string& file) {
    // Content::layout enables paragraph(), table(), sections, header and footer; a plain writer
    // refuses them.
    DocxWriter writer(file, file, DocxWriter::Content::layout);
    writer.paragraph(text("Annual report", 1));
    Paragraph body;
    body.alignment = Alignment::justified;
    // 18 pt of first-line indent reads back as 360 twips at 20 per point, and justified reads back
    // as "both".
    body.first_line_indent = 18;
    body.space_after = 6;
    body.runs.push_back(run("Plain, "));
    RunStyle serif;
    serif.font = "Liberation Serif";
    RunStyle bold = serif;
    bold.size_points = 10.5;
    bold.bold = true;
    body.runs.push_back(run("bold", bold));
    body.runs.push_back(run(" and ", serif));
    RunStyle red;
    red.italic = true;
    red.underline = true;
    red.colour = 0xC00000;
    body.runs.push_back(run("red italic", red));
    RunStyle raised;
    raised.position = RunStyle::Position::superscript;
    body.runs.push_back(run("2", raised));
    writer.paragraph(body);
    writer.paragraph(item("first point", ListKind::bullet, 1));
    writer.paragraph(item("inner point", ListKind::bullet, 1, 1));
    writer.paragraph(item("step one", ListKind::decimal, 2));
    writer.paragraph(item("step two", ListKind::decimal, 2));
    writer.paragraph(item("again one", ListKind::decimal, 3));

    Table table;
    // Widths in points become twips: 100, 60, 60 read back as 2000, 1200, 1200.
    table.column_widths = {100, 60, 60};
    Row head;
    head.header = true;
    // "Region" starts a vertical merge that the empty cell below continues; "Sales" spans both
    // year columns, so every row fills three grid columns.
    head.cells = {cell("Region", 1, Cell::VerticalMerge::restart), cell("Sales", 2)};
    head.cells[1].shading = 0xD9D9D9;
    Row sub;
    sub.cells = {cell("", 1, Cell::VerticalMerge::merged), cell("2025"), cell("2026")};
    Row data;
    Cell two_lines;
    two_lines.paragraphs = {text("North"), text("and East")};
    data.cells = {two_lines, cell("1,200"), cell("1,350")};
    table.rows = {head, sub, data};
    writer.table(table);

    PageSetup portrait;
    portrait.width = 595.28;
    portrait.height = 841.89;
    portrait.margin_left = 56.7;
    // Ends the first section with an A4 page: 595.28 x 841.89 pt becomes 11906 x 16838 twips after
    // rounding, the 56.7 pt left margin becomes 1134, and unset margins read back as 1440. The
    // reader shows the section carried by an empty paragraph just before it.
    writer.end_section(portrait);

    Paragraph pictures;
    // Sizes in points become EMU at 12700 per point, so 144 x 72 pt gives 1828800 x 914400. The
    // second picture reads back as anchored rather than inline.
    pictures.pictures.push_back(Picture{{PictureData::Format::jpeg, jpeg_bytes}, 144, 72});
    pictures.pictures.push_back(
        Picture{{PictureData::Format::jpeg, jpeg_bytes}, 72, 72, true, 400, 100});
    pictures.runs.push_back(run("Text beside the picture."));
    writer.paragraph(pictures);
    Paragraph page_line;
    page_line.alignment = Alignment::centre;
    page_line.runs = {run("Page "), Run{Run::Kind::page_number, "", {}}, run(" of "),
                      Run{Run::Kind::page_count, "", {}}};
    // The footer is set before the header, but the reader prints the header first. Its page number
    // and page count runs become PAGE and NUMPAGES fields.
    writer.set_footer({page_line});
    writer.set_header({text("Running title")});
    PageSetup landscape;
    landscape.width = 792;
    landscape.height = 612;
    landscape.columns = 2;
    // finish takes the last section's setup: 792 x 612 pt gives 15840 x 12240 twips, read back as
    // landscape with two columns.
    writer.finish(landscape);
}

TEST(DocxLayoutWriter, ReadsBackInPythonDocxAsWritten) {
    TempDir dir;
    const std::string file = dir.file("layout.docx");
    write_example(file);
    EXPECT_EQ(read_layout(file),
              "p[Heading1]:Annual report align=left ind=0,0 list=-\n"
              "  run:Annual report font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "p[]:Plain, bold and red italic2 align=both ind=0,360 list=-\n"
              "  run:Plain,  font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "  run:bold font=Liberation Serif size=10.5 b=1 i=0 u=0 colour=- pos=-\n"
              "  run: and  font=Liberation Serif size=- b=0 i=0 u=0 colour=- pos=-\n"
              "  run:red italic font=- size=- b=0 i=1 u=1 colour=C00000 pos=-\n"
              "  run:2 font=- size=- b=0 i=0 u=0 colour=- pos=super\n"
              "p[ListParagraph]:first point align=left ind=0,0 list=1/0\n"
              "  run:first point font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "p[ListParagraph]:inner point align=left ind=0,0 list=1/1\n"
              "  run:inner point font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "p[ListParagraph]:step one align=left ind=0,0 list=2/0\n"
              "  run:step one font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "p[ListParagraph]:step two align=left ind=0,0 list=2/0\n"
              "  run:step two font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "p[ListParagraph]:again one align=left ind=0,0 list=3/0\n"
              "  run:again one font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "table:3x3 widths=2000,1200,1200\n"
              "  row header:\n"
              "    cell span=1 merge=restart fill=- text=Region\n"
              "    cell span=2 merge=- fill=D9D9D9 text=Sales\n"
              "  row:\n"
              "    cell span=1 merge=merged fill=- text=\n"
              "    cell span=1 merge=- fill=- text=2025\n"
              "    cell span=1 merge=- fill=- text=2026\n"
              "  row:\n"
              "    cell span=1 merge=- fill=- text=North/and East\n"
              "    cell span=1 merge=- fill=- text=1,200\n"
              "    cell span=1 merge=- fill=- text=1,350\n"
              "p[]: align=- ind=0,0 list=-\n"
              "section:11906x16838 cols=1 margins=1134,1440,1440,1440\n"
              "p[]:Text beside the picture. align=left ind=0,0 list=-\n"
              "  picture:inline 1828800x914400 /word/media/image1.jpeg 17\n"
              "  picture:anchor 914400x914400 /word/media/image2.jpeg 17\n"
              "  run:Text beside the picture. font=- size=- b=0 i=0 u=0 colour=- pos=-\n"
              "section:15840x12240 landscape cols=2 margins=1440,1440,1440,1440\n"
              "header:Running title\n"
              "footer:Page {PAGE} of {NUMPAGES}\n");
}

TEST(DocxLayoutWriter, PassesTheSchemaCheckInEveryPart) {
    TempDir dir;
    const std::string file = dir.file("layout.docx");
    write_example(file);
    // The extra part names make the check validate the numbering, header and footer parts too.
    const auto result = testing::check_ooxml_schema(
        file, {"word/numbering.xml", "word/header1.xml", "word/footer1.xml"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("fails to validate"), std::string::npos) << result.output;
    for (const char* part : {"word/document.xml", "word/numbering.xml", "word/header1.xml",
                             "word/footer1.xml", "word/styles.xml"}) {
        EXPECT_NE(result.output.find(std::string(part) + " validates"), std::string::npos)
            << part << "\n"
            << result.output;
    }
}

TEST(DocxLayoutWriter, PictureBytesAreStoredAsTheyCame) {
    TempDir dir;
    const std::string file = dir.file("layout.docx");
    write_example(file);
    const auto entries = testing::read_package(file);
    // The 17 stored bytes (4 + 11 + 2) must equal the input, and the jpeg extension must be
    // declared in the content types.
    EXPECT_EQ(entries.at("word/media/image1.jpeg"), jpeg_bytes);
    EXPECT_NE(entries.at("[Content_Types].xml").find("Extension=\"jpeg\""), std::string::npos);
}

// Measures from a damaged page (a zero-sized page, a huge or negative indent) still make a
// document the schemas and the readers accept.
TEST(DocxLayoutWriter, OutOfRangeMeasuresAreKeptInTheFormatsLimits) {
    TempDir dir;
    const std::string file = dir.file("odd.docx");
    {
        DocxWriter writer(file, file, DocxWriter::Content::layout);
        Paragraph odd = text("odd");
        // Each measure lies far outside what the format allows; the writer must bring it into
        // range so the schema check passes.
        odd.left_indent = 1e12;
        odd.first_line_indent = -1e12;
        odd.space_before = -5;
        odd.line_spacing = 1e9;
        odd.runs[0].style.size_points = 1e6;
        writer.paragraph(odd);
        Table table;  // no widths, and a row wider than none
        // A table with no column widths, a first row spanning 5 + 1 columns, and then an empty row
        // must read back as 2 rows of 6 grid columns.
        table.rows.push_back(Row{{cell("a", 5), cell("b")}, false});
        table.rows.push_back(Row{});
        writer.table(table);
        PageSetup page;
        page.width = 0;
        page.height = 1e9;
        page.margin_left = 1e9;
        page.columns = 1000;
        writer.finish(page);
    }
    const auto result = testing::check_ooxml_schema(file);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("fails to validate"), std::string::npos) << result.output;
    EXPECT_NE(read_layout(file).find("table:2x6"), std::string::npos);
}

TEST(DocxLayoutWriter, LayoutElementsInADocumentOfLinesAreRefused) {
    TempDir dir;
    const std::string file = dir.file("lines.docx");
    DocxWriter writer(file, file);
    // A writer made without Content::layout must throw logic_error both from paragraph() and from
    // finish with a PageSetup.
    EXPECT_THROW(writer.paragraph(text("x")), std::logic_error);
    EXPECT_THROW(writer.finish(PageSetup{}), std::logic_error);
}

}  // namespace
}  // namespace quorvane::docx
