/*
 * Builds the extended-properties part in memory: an XML declaration, a Properties root with its
 * two namespaces, the application name and a DocSecurity of 0, returned as one string once the
 * writer is flushed.
 */
#include "package_parts.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

std::string app_properties_part() {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("Properties")
        .attribute("xmlns",
                   "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties")
        .attribute("xmlns:vt",
                   "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
    xml.element("Application", "Quorvane");
    xml.element("DocSecurity", "0");
    xml.end();
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
