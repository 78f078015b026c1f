#include "package_parts.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

// No title, author or dates: the conversion carries none of the PDF's properties over, and a
// package without dates is the same for the same input.
std::string core_properties_part() {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("cp:coreProperties")
        .attribute("xmlns:cp",
                   "http://schemas.openxmlformats.org/package/2006/metadata/core-properties")
        .attribute("xmlns:dc", "http://purl.org/dc/elements/1.1/")
        .attribute("xmlns:dcterms", "http://purl.org/dc/terms/");
    xml.end();
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
