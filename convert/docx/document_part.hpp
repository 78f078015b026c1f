#pragma once
// The main document part, written as a stream: the body's paragraphs go out as they are added,
// and the section properties (US Letter, one-inch margins) close the body.

#include <cstdint>
#include <string_view>

#include "byte_sink.hpp"
#include "flow_xml.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

struct InlinePicture {
    std::string_view relationship_id;
    int drawing_id = 0;  // unique in the document
    std::string_view name;
    std::int64_t width_emu = 0;
    std::int64_t height_emu = 0;
};

class DocumentPart {
  public:
    // Writes the start of the part into `sink`.
    explicit DocumentPart(ByteSink& sink);

    // A paragraph that holds only a page break.
    void page_break();
    // One run of `text`. A tab becomes a tab element; everything else stays as it is.
    void text_paragraph(std::string_view text, int space_after_twips);
    void picture_paragraph(const InlinePicture& picture);
    // Closes the body with the section properties and hands everything to the sink.
    void finish();

    // The elements of a layout document.
    void paragraph(const Paragraph& paragraph, const FlowContext& context);
    void table(const Table& table, const FlowContext& context);
    // Ends a section: its properties go into a paragraph of their own.
    void end_section(const PageSetup& page, const SectionParts& parts);
    // Closes the body with the last section's properties.
    void finish(const PageSetup& page, const SectionParts& parts);

  private:
    XmlWriter xml_;
};

}  // namespace quorvane::docx
