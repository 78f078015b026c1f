#include "package_parts.hpp"
#include "wordprocessing_ns.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

// Calibri 11 pt with 8 pt after a paragraph and 1.08 line spacing, the defaults a word processor
// gives a new document; paragraphs that set their own space after override only that.
std::string styles_part() {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("w:styles").attribute("xmlns:w", w_ns);
    xml.start("w:docDefaults");
    xml.start("w:rPrDefault").start("w:rPr");
    xml.empty("w:rFonts", {{"w:ascii", "Calibri"},
                           {"w:hAnsi", "Calibri"},
                           {"w:eastAsia", "Calibri"},
                           {"w:cs", "Calibri"}});
    xml.empty("w:sz", {{"w:val", "22"}});
    xml.empty("w:szCs", {{"w:val", "22"}});
    xml.empty("w:lang", {{"w:val", "en-US"}, {"w:eastAsia", "en-US"}, {"w:bidi", "ar-SA"}});
    xml.end().end();
    xml.start("w:pPrDefault").start("w:pPr");
    xml.empty("w:spacing", {{"w:after", "160"}, {"w:line", "259"}, {"w:lineRule", "auto"}});
    xml.end().end();
    xml.end();  // docDefaults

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

    xml.end();  // styles
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
