/*
 * Builds the package's content-types part in memory for the two kinds of DOCX. Both entry points
 * call types_part, which declares content types by file extension (Default) and by part name
 * (Override).
 */
#include "package_parts.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

namespace {

constexpr std::string_view wordprocessing_type =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// The plain document's types, and a layout document's (JPEG pictures, a header and a footer,
// the numbering when it has lists) in the same order, with its parts after the settings.
std::string types_part(bool layout, bool numbering) {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("Types").attribute("xmlns",
                                 "http://schemas.openxmlformats.org/package/2006/content-types");
    xml.empty("Default",
              {{"Extension", "rels"},
               {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    xml.empty("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    // png is declared for both kinds. jpeg is declared only for a layout document, whose stored
    // pictures may keep their JPEG data.
    xml.empty("Default", {{"Extension", "png"}, {"ContentType", "image/png"}});
    if (layout) {
        xml.empty("Default", {{"Extension", "jpeg"}, {"ContentType", "image/jpeg"}});
    }
    // Each wordprocessing part's type is the shared prefix followed by its kind, so
    // "/word/styles.xml" gets the prefix plus "styles+xml".
    const auto override_part = [&](std::string_view name, std::string_view kind) {
        const std::string type = std::string(wordprocessing_type) + std::string(kind);
        xml.empty("Override", {{"PartName", name}, {"ContentType", type}});
    };
    override_part("/word/document.xml", "document.main+xml");
    override_part("/word/styles.xml", "styles+xml");
    override_part("/word/settings.xml", "settings+xml");
    // The header and footer overrides exist only in the layout form, matching the header and
    // footer parts the layout finish adds.
    if (layout) {
        override_part("/word/header1.xml", "header+xml");
        override_part("/word/footer1.xml", "footer+xml");
    }
    // The numbering override is listed only when the caller also adds the numbering part, so no
    // override names an absent part.
    if (numbering) {
        override_part("/word/numbering.xml", "numbering+xml");
    }
    xml.empty("Override",
              {{"PartName", "/docProps/core.xml"},
               {"ContentType", "application/vnd.openxmlformats-package.core-properties+xml"}});
    xml.empty(
        "Override",
        {{"PartName", "/docProps/app.xml"},
         {"ContentType", "application/vnd.openxmlformats-officedocument.extended-properties+xml"}});
    xml.end();
    xml.flush();
    return sink.text();
}

}  // namespace

std::string content_types_part() {
    return types_part(false, false);
}

std::string layout_content_types_part(bool numbering) {
    return types_part(true, numbering);
}

}  // namespace quorvane::docx
