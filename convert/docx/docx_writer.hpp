#pragma once
// Writes a DOCX document from our blank template, adding content at the end of the body. The
// package is written while the document is built: each picture is encoded and compressed into
// the package when it is added, and the body goes to an anonymous temporary file, so memory
// stays the same however long the document grows. finish() completes the package.
//
// A document of lines is what the plain conversion writes: the blank template, paragraphs of
// one run, pages as pictures. A layout document adds what a rebuilt document needs: sections
// with their own page setup, formatted paragraphs, headings, lists, tables, pictures from their
// PNG or JPEG bytes, and a header and a footer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/rgb_image.hpp"
#include "flow.hpp"

namespace quorvane::docx {

class DocxWriter {
  public:
    // Writes the package into the file at `path`; errors are WriteError naming `output`, the
    // document's final name (the file at `path` is usually its temporary).
    enum class Content { lines, layout };

    DocxWriter(const std::string& path, const std::string& output,
               Content content = Content::lines);
    ~DocxWriter();
    DocxWriter(const DocxWriter&) = delete;
    DocxWriter& operator=(const DocxWriter&) = delete;

    void page_break();
    // A paragraph with one run of `text` and `space_after_points` after it. A tab becomes a tab;
    // characters that XML cannot hold are left out; nothing else is changed.
    void text_paragraph(std::string_view text, double space_after_points);
    // A paragraph with one inline PNG picture of `image`, `width_emu` wide and as high as the
    // image's proportions make it.
    void picture_paragraph(const RgbImage& image, std::int64_t width_emu);

    // Completes a document of lines, on US Letter with margins of one inch.
    void finish();

    // Only in a layout document: the body's elements, in order.
    void paragraph(const Paragraph& paragraph);
    void table(const Table& table);
    // Ends the current section, which gets `page`; what follows is the next section.
    void end_section(const PageSetup& page);
    // The paragraphs of the header and the footer of every section (pictures in them are left
    // out). Either may be set at any time before finish.
    void set_header(std::vector<Paragraph> paragraphs);
    void set_footer(std::vector<Paragraph> paragraphs);
    // Completes a layout document; the last section gets `page`.
    void finish(const PageSetup& page);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvane::docx
