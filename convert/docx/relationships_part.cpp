/*
 * Builds the relationships parts of the DOCX package as XML text. The package-level part points at
 * the document and its two property parts, and the document-level parts tie the document to
 * styles, settings and pictures (plus header, footer and numbering in the layout variant). Each
 * part is written through an XmlWriter into a StringSink and returned once flushed. Picture file
 * names and relationship ids both come from the same 1-based picture number, so picture n is
 * word/media/image n and relationship rId n+2.
 */
#include "package_parts.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

namespace {

constexpr const char* relationships_ns =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* office_rel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

void relationship(XmlWriter& xml, std::string_view id, const std::string& type,
                  std::string_view target) {
    xml.empty("Relationship", {{"Id", id}, {"Type", type}, {"Target", target}});
}

}  // namespace

std::string picture_name(int n) {
    return "word/media/image" + std::to_string(n) + ".png";
}

// The same numbering as the one-argument form, with the extension chosen by the flag.
std::string picture_name(int n, bool jpeg) {
    return "word/media/image" + std::to_string(n) + (jpeg ? ".jpeg" : ".png");
}

// rId1 and rId2 are the styles and the settings; pictures follow.
std::string picture_relationship_id(int n) {
    // Picture 1 gets "rId3" and picture 4 gets "rId6".
    return "rId" + std::to_string(n + 2);
}

std::string package_relationships_part() {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("Relationships").attribute("xmlns", relationships_ns);
    relationship(xml, "rId1", std::string(office_rel) + "officeDocument", "word/document.xml");
    relationship(xml, "rId2",
                 "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                 "core-properties",
                 "docProps/core.xml");
    relationship(xml, "rId3", std::string(office_rel) + "extended-properties", "docProps/app.xml");
    xml.end();
    // XmlWriter holds its output in a buffer, so without this flush the returned text could lack
    // its tail.
    xml.flush();
    return sink.text();
}

// A picture_count of zero or less yields only the styles and settings relationships.
std::string document_relationships_part(int picture_count) {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("Relationships").attribute("xmlns", relationships_ns);
    relationship(xml, "rId1", std::string(office_rel) + "styles", "styles.xml");
    relationship(xml, "rId2", std::string(office_rel) + "settings", "settings.xml");
    // substr(5) drops the five characters of "word/", so "word/media/image1.png" becomes
    // "media/image1.png".
    for (int n = 1; n <= picture_count; ++n) {
        // Targets are relative to word/, where the document part lives.
        relationship(xml, picture_relationship_id(n), std::string(office_rel) + "image",
                     picture_name(n).substr(5));
    }
    xml.end();
    xml.flush();
    return sink.text();
}

// Each entry in pictures is a package path taken to start with "word/", because five characters
// are cut off. The numbering relationship is written only when numbering is true.
std::string layout_document_relationships_part(const std::vector<std::string>& pictures,
                                               bool numbering) {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("Relationships").attribute("xmlns", relationships_ns);
    relationship(xml, "rId1", std::string(office_rel) + "styles", "styles.xml");
    relationship(xml, "rId2", std::string(office_rel) + "settings", "settings.xml");
    relationship(xml, header_relationship_id, std::string(office_rel) + "header", "header1.xml");
    relationship(xml, footer_relationship_id, std::string(office_rel) + "footer", "footer1.xml");
    if (numbering) {
        relationship(xml, numbering_relationship_id, std::string(office_rel) + "numbering",
                     "numbering.xml");
    }
    // Index i is picture number i + 1, so pictures[0] gets rId3.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        relationship(xml, picture_relationship_id(static_cast<int>(i) + 1),
                     std::string(office_rel) + "image", pictures[i].substr(5));
    }
    xml.end();
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
