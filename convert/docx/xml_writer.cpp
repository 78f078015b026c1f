/*
 * Implements the buffered XmlWriter. Markup and escaped text are appended to buffer_, and open_
 * holds the names of the open elements so end() can close the innermost one. in_start_tag_ marks a
 * start tag whose '>' is still pending, so attributes can follow it; the next start, text or flush
 * adds the '>', and end() writes '/>' instead. After text or end the buffer goes to the sink once
 * it reaches the threshold, and flush hands over whatever remains.
 */
#include "xml_writer.hpp"

#include <stdexcept>

#include "core/text.hpp"

namespace quorvane::docx {

namespace {

// 1 << 16 is 65536 bytes.
constexpr std::size_t flush_threshold = 1 << 16;

// The Char range of XML 1.0: it excludes the other control characters, the surrogates and U+FFFE
// and U+FFFF.
bool is_xml_char(char32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

XmlWriter::XmlWriter(ByteSink& sink) : sink_(sink) {
    // The extra 1024 bytes leave room beyond the threshold, since the buffer is handed on only
    // after the call that crosses it.
    buffer_.reserve(flush_threshold + 1024);
}

XmlWriter& XmlWriter::declaration() {
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    return *this;
}

XmlWriter& XmlWriter::start(std::string_view name) {
    close_start_tag();
    buffer_ += '<';
    buffer_ += name;
    open_.emplace_back(name);
    in_start_tag_ = true;
    return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::string_view value) {
    // Once text or a child has closed the start tag, an attribute can no longer be added, so this
    // throws.
    if (!in_start_tag_) {
        throw std::logic_error("XML attribute outside a start tag");
    }
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    escaped(value, true);
    buffer_ += '"';
    return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::int64_t value) {
    return attribute(name, std::to_string(value));
}

XmlWriter& XmlWriter::text(std::string_view utf8) {
    close_start_tag();
    escaped(utf8, false);
    maybe_flush();
    return *this;
}

XmlWriter& XmlWriter::end() {
    if (open_.empty()) {
        throw std::logic_error("XML end without an open element");
    }
    // No text or child came since start(), so the element closes itself.
    if (in_start_tag_) {
        buffer_ += "/>";
        in_start_tag_ = false;
    } else {
        buffer_ += "</";
        buffer_ += open_.back();
        buffer_ += '>';
    }
    open_.pop_back();
    maybe_flush();
    return *this;
}

XmlWriter& XmlWriter::empty(
    std::string_view name,
    std::initializer_list<std::pair<std::string_view, std::string_view>> attrs) {
    start(name);
    for (const auto& [key, value] : attrs) {
        attribute(key, value);
    }
    return end();
}

XmlWriter& XmlWriter::element(std::string_view name, std::string_view content) {
    return start(name).text(content).end();
}

void XmlWriter::flush() {
    close_start_tag();
    if (!buffer_.empty()) {
        sink_.write(buffer_);
        buffer_.clear();
    }
}

void XmlWriter::close_start_tag() {
    if (in_start_tag_) {
        buffer_ += '>';
        in_start_tag_ = false;
    }
}

void XmlWriter::maybe_flush() {
    if (buffer_.size() >= flush_threshold && !in_start_tag_) {
        sink_.write(buffer_);
        buffer_.clear();
    }
}

void XmlWriter::escaped(std::string_view utf8, bool in_attribute) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const char32_t c = decode_utf8(utf8, pos);
        switch (c) {
            case '&':
                buffer_ += "&amp;";
                continue;
            case '<':
                buffer_ += "&lt;";
                continue;
            case '>':
                buffer_ += "&gt;";
                continue;
            // A parser turns a raw CR into LF, and in an attribute also tab and LF into spaces.
            case '\r':
                buffer_ += "&#13;";
                continue;
            default:
                break;
        }
        // Attribute values are delimited by '"', so the quote must be escaped there.
        if (in_attribute && (c == '"' || c == '\t' || c == '\n')) {
            buffer_ += c == '"' ? "&quot;" : c == '\t' ? "&#9;" : "&#10;";
        } else if (c == 0xFFFD && pos - start == 1) {
            buffer_ += "\xEF\xBF\xBD";  // an invalid byte
        } else if (is_xml_char(c)) {
            // Allowed characters are copied as their original bytes, and any other, such as
            // U+0001, is dropped.
            buffer_.append(utf8.substr(start, pos - start));
        }
    }
}

}  // namespace quorvane::docx
