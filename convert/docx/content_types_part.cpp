#include "package_parts.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

std::string content_types_part() {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("Types").attribute("xmlns",
                                 "http://schemas.openxmlformats.org/package/2006/content-types");
    xml.empty("Default",
              {{"Extension", "rels"},
               {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    xml.empty("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    xml.empty("Default", {{"Extension", "png"}, {"ContentType", "image/png"}});
    const auto override_part = [&](std::string_view name, std::string_view type) {
        xml.empty("Override", {{"PartName", name}, {"ContentType", type}});
    };
    override_part(
        "/word/document.xml",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    override_part("/word/styles.xml",
                  "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    override_part("/word/settings.xml",
                  "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
    override_part("/docProps/core.xml",
                  "application/vnd.openxmlformats-package.core-properties+xml");
    override_part("/docProps/app.xml",
                  "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    xml.end();
    xml.flush();
    return sink.text();
}

std::string layout_content_types_part(bool numbering) {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("Types").attribute("xmlns",
                                 "http://schemas.openxmlformats.org/package/2006/content-types");
    xml.empty("Default",
              {{"Extension", "rels"},
               {"ContentType", "application/vnd.openxmlformats-package.relationships+xml"}});
    xml.empty("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
    xml.empty("Default", {{"Extension", "png"}, {"ContentType", "image/png"}});
    xml.empty("Default", {{"Extension", "jpeg"}, {"ContentType", "image/jpeg"}});
    const auto override_part = [&](std::string_view name, std::string_view type) {
        xml.empty("Override", {{"PartName", name}, {"ContentType", type}});
    };
    constexpr std::string_view wml =
        "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    override_part("/word/document.xml", std::string(wml) + "document.main+xml");
    override_part("/word/styles.xml", std::string(wml) + "styles+xml");
    override_part("/word/settings.xml", std::string(wml) + "settings+xml");
    override_part("/word/header1.xml", std::string(wml) + "header+xml");
    override_part("/word/footer1.xml", std::string(wml) + "footer+xml");
    if (numbering) {
        override_part("/word/numbering.xml", std::string(wml) + "numbering+xml");
    }
    override_part("/docProps/core.xml",
                  "application/vnd.openxmlformats-package.core-properties+xml");
    override_part("/docProps/app.xml",
                  "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    xml.end();
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
