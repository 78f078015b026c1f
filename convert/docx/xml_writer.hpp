#pragma once
// A small streaming XML writer: elements are opened and closed in order and their bytes go to a
// sink as soon as a buffer fills, so a part of any size needs no more memory than the buffer.
// Text and attribute values are UTF-8; characters that XML 1.0 cannot hold are left out, and a
// byte that is not valid UTF-8 becomes U+FFFD, so the output is always well-formed.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_sink.hpp"

namespace quorvane::docx {

class XmlWriter {
  public:
    explicit XmlWriter(ByteSink& sink);
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // The declaration every package part starts with.
    XmlWriter& declaration();
    XmlWriter& start(std::string_view name);
    // Only directly after start() or another attribute().
    XmlWriter& attribute(std::string_view name, std::string_view value);
    XmlWriter& attribute(std::string_view name, std::int64_t value);
    XmlWriter& text(std::string_view utf8);
    // Closes the innermost open element ("<name/>" when it has no content).
    XmlWriter& end();
    // An element with attributes given as name/value pairs and no content.
    XmlWriter& empty(
        std::string_view name,
        std::initializer_list<std::pair<std::string_view, std::string_view>> attrs = {});
    XmlWriter& element(std::string_view name, std::string_view text);
    // Hands everything buffered to the sink.
    void flush();

  private:
    void close_start_tag();
    void escaped(std::string_view utf8, bool in_attribute);
    void maybe_flush();

    ByteSink& sink_;
    std::string buffer_;
    std::vector<std::string> open_;
    bool in_start_tag_ = false;
};

}  // namespace quorvane::docx
