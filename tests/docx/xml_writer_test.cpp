/*
 * Feeds text and attributes through XmlWriter into a sink and compares the exact bytes written,
 * covering escaping, dropping of characters XML cannot hold, and streaming before flush.
 */
#include "docx/xml_writer.hpp"

#include <gtest/gtest.h>

namespace quorvane::docx {
namespace {

TEST(XmlWriter, EscapesTextAndAttributesSoTheyReadBackUnchanged) {
    StringSink sink;
    XmlWriter xml(sink);
    // The expected output shows that attribute values escape the quote, tab, line feed and
    // carriage return, while text escapes only the angle brackets, ampersand and carriage return.
    xml.start("a").attribute("v", "\"<&>\t\n\r").text("<&>\"\t\n\r");
    xml.start("b").end().end().flush();
    EXPECT_EQ(sink.text(),
              "<a v=\"&quot;&lt;&amp;&gt;&#9;&#10;&#13;\">&lt;&amp;&gt;\"\t\n&#13;<b/></a>");
}

TEST(XmlWriter, LeavesOutWhatXmlCannotHoldAndReplacesInvalidBytes) {
    // The explicit length 6 keeps the embedded NUL, which would otherwise end the literal.
    const std::string nul_and_controls(
        "a\0b\x01\x1f"
        "c",
        6);
    StringSink sink;
    XmlWriter xml(sink);
    // Per the expected text, the two leading three-byte sequences vanish, each byte of the next
    // sequence becomes its own replacement character, the lone byte becomes one, and an existing
    // replacement character passes through unchanged.
    xml.start("t")
        .text(nul_and_controls)
        .text("\xef\xbf\xbe\xef\xbf\xbf|\xed\xa0\x80|\xff|\xef\xbf\xbd")
        .end()
        .flush();
    EXPECT_EQ(sink.text(),
              "<t>abc|\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd|\xef\xbf\xbd</t>");
}

TEST(XmlWriter, LargeContentReachesTheSinkBeforeTheEnd) {
    struct CountingSink : ByteSink {
        std::size_t writes = 0;
        std::size_t bytes = 0;
        // Only counts calls and bytes, so the test sees when output arrives without keeping it.
        void write(std::string_view piece) override {
            ++writes;
            bytes += piece.size();
        }
    } sink;
    XmlWriter xml(sink);
    xml.start("body");
    const std::string line(1000, 'x');
    for (int i = 0; i < 1000; ++i) {
        xml.start("p").text(line).end();
    }
    EXPECT_GT(sink.writes, 10u);  // streamed, not held until flush
    xml.end().flush();
    // Each paragraph is "<p>" plus 1000 bytes plus "</p>", 1007 bytes; "<body>" and "</body>" add
    // 13.
    EXPECT_EQ(sink.bytes, 1000u * (1000 + 7) + 13);
}

}  // namespace
}  // namespace quorvane::docx
