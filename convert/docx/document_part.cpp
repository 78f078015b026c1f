/*
 * Streams the WordprocessingML body into a ByteSink through one XmlWriter. The constructor opens
 * w:document and w:body. Each paragraph, picture, table or section call then writes complete
 * elements inside the body. One of the two finish overloads writes the last section's properties,
 * closes both elements and flushes the writer. So every other call must come after construction
 * and before finish.
 */
#include "document_part.hpp"

#include "wordprocessing_ns.hpp"

namespace quorvane::docx {

DocumentPart::DocumentPart(ByteSink& sink) : xml_(sink) {
    xml_.declaration();
    xml_.start("w:document")
        .attribute("xmlns:w", w_ns)
        .attribute("xmlns:r", r_ns)
        .attribute("xmlns:wp", wp_ns)
        .attribute("xmlns:a", a_ns)
        .attribute("xmlns:pic", pic_ns);
    xml_.start("w:body");
}

void DocumentPart::page_break() {
    xml_.start("w:p").start("w:r");
    xml_.empty("w:br", {{"w:type", "page"}});
    xml_.end().end();
}

void DocumentPart::text_paragraph(std::string_view text, int space_after_twips) {
    xml_.start("w:p");
    xml_.start("w:pPr");
    // The spacing goes into the paragraph properties, which must precede the run.
    xml_.start("w:spacing").attribute("w:after", space_after_twips).end();
    xml_.end();
    xml_.start("w:r");
    // Word keeps a tab inside w:t as a space; the tab element is what it writes itself.
    while (true) {
        const std::size_t tab = text.find('\t');
        const std::string_view piece = text.substr(0, tab);
        if (!piece.empty()) {
            xml_.start("w:t").attribute("xml:space", "preserve").text(piece).end();
        }
        if (tab == std::string_view::npos) {
            break;
        }
        xml_.empty("w:tab");
        text.remove_prefix(tab + 1);
    }
    xml_.end().end();
}

void DocumentPart::picture_paragraph(const InlinePicture& picture) {
    const std::string cx = std::to_string(picture.width_emu);
    const std::string cy = std::to_string(picture.height_emu);
    // The same drawing_id is used for wp:docPr and pic:cNvPr, and cx and cy go into both wp:extent
    // and a:ext, so the frame and the picture carry one size.
    const std::string id = std::to_string(picture.drawing_id);
    xml_.start("w:p").start("w:r").start("w:drawing");
    xml_.start("wp:inline")
        .attribute("distT", "0")
        .attribute("distB", "0")
        .attribute("distL", "0")
        .attribute("distR", "0");
    xml_.empty("wp:extent", {{"cx", cx}, {"cy", cy}});
    xml_.empty("wp:effectExtent", {{"l", "0"}, {"t", "0"}, {"r", "0"}, {"b", "0"}});
    xml_.empty("wp:docPr", {{"id", id}, {"name", picture.name}});
    xml_.start("wp:cNvGraphicFramePr");
    xml_.empty("a:graphicFrameLocks", {{"noChangeAspect", "1"}});
    xml_.end();
    xml_.start("a:graphic").start("a:graphicData").attribute("uri", pic_ns);
    xml_.start("pic:pic");
    xml_.start("pic:nvPicPr");
    xml_.empty("pic:cNvPr", {{"id", id}, {"name", picture.name}});
    xml_.empty("pic:cNvPicPr");
    xml_.end();
    xml_.start("pic:blipFill");
    // The blip refers to the picture by the relationship id passed in, not by its part name.
    xml_.empty("a:blip", {{"r:embed", picture.relationship_id}});
    xml_.start("a:stretch").empty("a:fillRect").end();
    xml_.end();
    xml_.start("pic:spPr");
    xml_.start("a:xfrm");
    xml_.empty("a:off", {{"x", "0"}, {"y", "0"}});
    xml_.empty("a:ext", {{"cx", cx}, {"cy", cy}});
    xml_.end();
    xml_.start("a:prstGeom").attribute("prst", "rect").empty("a:avLst").end();
    xml_.end();                    // spPr
    xml_.end().end().end();        // pic, graphicData, graphic
    xml_.end().end().end().end();  // inline, drawing, r, p
}

void DocumentPart::finish() {
    xml_.start("w:sectPr");
    // 12240 by 15840 twips is 8.5 by 11 inches. 1440 twips gives one-inch margins, and 720 puts
    // the header and footer half an inch from the edge.
    xml_.empty("w:pgSz", {{"w:w", "12240"}, {"w:h", "15840"}});
    xml_.empty("w:pgMar", {{"w:top", "1440"},
                           {"w:right", "1440"},
                           {"w:bottom", "1440"},
                           {"w:left", "1440"},
                           {"w:header", "720"},
                           {"w:footer", "720"},
                           {"w:gutter", "0"}});
    xml_.empty("w:cols", {{"w:space", "720"}});
    xml_.end();
    xml_.end().end();  // body, document
    xml_.flush();
}

void DocumentPart::paragraph(const Paragraph& paragraph, const FlowContext& context) {
    write_paragraph(xml_, paragraph, context);
}

void DocumentPart::table(const Table& table, const FlowContext& context) {
    write_table(xml_, table, context);
}

void DocumentPart::end_section(const PageSetup& page, const SectionParts& parts) {
    // A section other than the last has its properties inside the pPr of an otherwise empty
    // paragraph. The last section's properties go directly into the body, in finish.
    xml_.start("w:p").start("w:pPr");
    write_section_properties(xml_, page, parts);
    xml_.end().end();
}

void DocumentPart::finish(const PageSetup& page, const SectionParts& parts) {
    // The last section's properties close the body here, not in a paragraph, unlike end_section.
    write_section_properties(xml_, page, parts);
    xml_.end().end();  // body, document
    xml_.flush();
}

}  // namespace quorvane::docx
