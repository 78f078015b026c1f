#pragma once
// The parts of a DOCX package, one writer per part. The fixed parts are our blank template:
// US Letter with margins of one inch, a Normal style in Calibri 11 pt, and the properties and
// settings a word processor expects to find. The document part is streamed (document_part.hpp).

#include <string>
#include <vector>

#include "flow_xml.hpp"

namespace quorvane::docx {

// Part names inside the package.
inline constexpr const char* content_types_name = "[Content_Types].xml";
inline constexpr const char* package_relationships_name = "_rels/.rels";
inline constexpr const char* document_name = "word/document.xml";
inline constexpr const char* document_relationships_name = "word/_rels/document.xml.rels";
inline constexpr const char* styles_name = "word/styles.xml";
inline constexpr const char* settings_name = "word/settings.xml";
inline constexpr const char* core_properties_name = "docProps/core.xml";
inline constexpr const char* app_properties_name = "docProps/app.xml";

inline constexpr const char* numbering_name = "word/numbering.xml";
inline constexpr const char* header_name = "word/header1.xml";
inline constexpr const char* footer_name = "word/footer1.xml";
// The relationship ids of a layout document's numbering, header and footer.
inline constexpr const char* numbering_relationship_id = "rIdNumbering";
inline constexpr const char* header_relationship_id = "rIdHeader";
inline constexpr const char* footer_relationship_id = "rIdFooter";

// The n-th picture (1-based): its part name and the relationship id the document refers to it by.
std::string picture_name(int n);
std::string picture_relationship_id(int n);
// The same for a layout document, whose pictures are PNG or JPEG (".jpeg").
std::string picture_name(int n, bool jpeg);

std::string content_types_part();
std::string package_relationships_part();
// The document's relationships: styles, settings and `picture_count` pictures.
std::string document_relationships_part(int picture_count);
std::string styles_part();

// A layout document's parts: the types of every part it may hold; its relationships with the
// numbering when it has lists, the header, the footer and its pictures (part names);
// the template's styles with headings and list paragraphs; a header or footer part.
std::string layout_content_types_part(bool numbering);
std::string layout_document_relationships_part(const std::vector<std::string>& pictures,
                                               bool numbering);
std::string layout_styles_part();
std::string header_footer_part(bool header, const std::vector<Paragraph>& paragraphs,
                               const FlowContext& context);
std::string settings_part();
std::string core_properties_part();
std::string app_properties_part();

}  // namespace quorvane::docx
