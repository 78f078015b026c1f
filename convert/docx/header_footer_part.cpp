#include "package_parts.hpp"
#include "wordprocessing_ns.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

std::string header_footer_part(bool header, const std::vector<Paragraph>& paragraphs,
                               const FlowContext& context) {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start(header ? "w:hdr" : "w:ftr")
        .attribute("xmlns:w", w_ns)
        .attribute("xmlns:r", r_ns)
        .attribute("xmlns:wp", wp_ns)
        .attribute("xmlns:a", a_ns)
        .attribute("xmlns:pic", pic_ns);
    if (paragraphs.empty()) {
        // Every section refers to the part, so a document without a header still has one: a
        // paragraph of 1 pt that takes no room from the body.
        Paragraph blank;
        blank.line_spacing = 1;
        write_paragraph(xml, blank, context);
    }
    for (const Paragraph& paragraph : paragraphs) {
        write_paragraph(xml, paragraph, context);
    }
    xml.end();
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
