/*
 * Builds the styles part as XML text. It always holds the document defaults plus the Normal and
 * Default Paragraph Font styles, and the layout variant adds six heading styles and a list
 * paragraph style. Both public functions go through styles(), which writes into one StringSink.
 */
#include "package_parts.hpp"
#include "wordprocessing_ns.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

namespace {

// Calibri 11 pt with 8 pt after a paragraph and 1.08 line spacing, the defaults a word processor
// gives a new document; paragraphs that set their own space after override only that.
void write_template_styles(XmlWriter& xml) {
    xml.start("w:docDefaults");
    xml.start("w:rPrDefault").start("w:rPr");
    xml.empty("w:rFonts", {{"w:ascii", "Calibri"},
                           {"w:hAnsi", "Calibri"},
                           {"w:eastAsia", "Calibri"},
                           {"w:cs", "Calibri"}});
    // Sizes are in half points, so 22 is 11 pt.
    xml.empty("w:sz", {{"w:val", "22"}});
    xml.empty("w:szCs", {{"w:val", "22"}});
    xml.empty("w:lang", {{"w:val", "en-US"}, {"w:eastAsia", "en-US"}, {"w:bidi", "ar-SA"}});
    // Closes w:rPr and then w:rPrDefault, in that order.
    xml.end().end();
    xml.start("w:pPrDefault").start("w:pPr");
    // after is in twentieths of a point (160 is 8 pt). With lineRule auto, line is in 240ths of a
    // line, so 259/240 is about 1.08.
    xml.empty("w:spacing", {{"w:after", "160"}, {"w:line", "259"}, {"w:lineRule", "auto"}});
    xml.end().end();
    xml.end();  // docDefaults

    // w:default "1" makes Normal the style of paragraphs that name none.
    xml.start("w:style").attribute("w:type", "paragraph").attribute("w:default", "1");
    xml.attribute("w:styleId", "Normal");
    xml.empty("w:name", {{"w:val", "Normal"}});
    xml.empty("w:qFormat");
    xml.end();

    xml.start("w:style").attribute("w:type", "character").attribute("w:default", "1");
    xml.attribute("w:styleId", "DefaultParagraphFont");
    xml.empty("w:name", {{"w:val", "Default Paragraph Font"}});
    xml.empty("w:uiPriority", {{"w:val", "1"}});
    xml.empty("w:semiHidden");
    xml.empty("w:unhideWhenUsed");
    xml.end();
}

// Word's heading sizes for levels 1 to 6, in half points.
constexpr const char* heading_sizes[] = {"32", "26", "24", "22", "22", "22"};

void write_layout_styles(XmlWriter& xml) {
    for (int level = 1; level <= 6; ++level) {
        const std::string id = "Heading" + std::to_string(level);
        xml.start("w:style").attribute("w:type", "paragraph").attribute("w:styleId", id);
        xml.empty("w:name", {{"w:val", "heading " + std::to_string(level)}});
        xml.empty("w:basedOn", {{"w:val", "Normal"}});
        xml.empty("w:next", {{"w:val", "Normal"}});
        xml.empty("w:uiPriority", {{"w:val", "9"}});
        xml.empty("w:qFormat");
        xml.start("w:pPr");
        xml.empty("w:keepNext");
        xml.empty("w:keepLines");
        // Outline levels are zero-based, so Heading1 gets 0 and Heading6 gets 5.
        xml.empty("w:outlineLvl", {{"w:val", std::to_string(level - 1)}});
        xml.end();
        xml.start("w:rPr");
        xml.empty("w:b");
        // Indexed by level - 1, so level 2 takes "26", which is 13 pt.
        xml.empty("w:sz", {{"w:val", heading_sizes[level - 1]}});
        xml.end();
        xml.end();
    }
    xml.start("w:style").attribute("w:type", "paragraph").attribute("w:styleId", "ListParagraph");
    xml.empty("w:name", {{"w:val", "List Paragraph"}});
    xml.empty("w:basedOn", {{"w:val", "Normal"}});
    xml.empty("w:uiPriority", {{"w:val", "34"}});
    xml.empty("w:qFormat");
    xml.start("w:pPr");
    // A left indent of 720 twentieths of a point is half an inch.
    xml.empty("w:ind", {{"w:left", "720"}});
    xml.end();
    xml.end();
}

std::string styles(bool layout) {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("w:styles").attribute("xmlns:w", w_ns);
    write_template_styles(xml);
    if (layout) {
        write_layout_styles(xml);
    }
    xml.end();  // styles
    xml.flush();
    return sink.text();
}

}  // namespace

std::string styles_part() {
    return styles(false);
}

std::string layout_styles_part() {
    return styles(true);
}

}  // namespace quorvane::docx
