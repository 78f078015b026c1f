/*
 * Builds the document settings part as XML text: 100 percent zoom, a default tab stop of 720
 * twentieths of a point (half an inch), no character compression, and a compatibility setting.
 */
#include "package_parts.hpp"
#include "wordprocessing_ns.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

std::string settings_part() {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("w:settings").attribute("xmlns:w", w_ns);
    xml.empty("w:zoom", {{"w:percent", "100"}});
    xml.empty("w:defaultTabStop", {{"w:val", "720"}});
    xml.empty("w:characterSpacingControl", {{"w:val", "doNotCompress"}});
    // Lay out as current word processors do rather than in a compatibility mode.
    xml.start("w:compat");
    xml.empty("w:compatSetting", {{"w:name", "compatibilityMode"},
                                  {"w:uri", "http://schemas.microsoft.com/office/word"},
                                  {"w:val", "15"}});
    xml.end();
    xml.end();
    // Without the flush the sink would not yet hold the buffered output.
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
