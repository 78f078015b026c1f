/*
 * Reads a ZIP package into memory entry by entry with libarchive, and checks XML parts with expat
 * by turning its C callbacks into calls on an XmlEvents set. read_package and parse_xml work
 * apart: a caller reads the package first, then hands the text of each part it wants, named by its
 * entry, to parse_xml with whatever handlers it needs. Any failure surfaces as a
 * std::runtime_error carrying the library's own message.
 */
#include "package_reader.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <expat.h>

#include <memory>
#include <stdexcept>

namespace quorvane::testing {

std::map<std::string, std::string> read_package(const std::string& path) {
    const std::unique_ptr<archive, decltype(&archive_read_free)> zip(archive_read_new(),
                                                                     archive_read_free);
    archive_read_support_format_zip(zip.get());
    if (archive_read_open_filename(zip.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        throw std::runtime_error("the package cannot be opened: " +
                                 std::string(archive_error_string(zip.get())));
    }
    std::map<std::string, std::string> entries;
    archive_entry* entry = nullptr;
    int status;
    // Any status other than ARCHIVE_OK ends the loop, and only ARCHIVE_EOF counts as a clean end
    // below, so a warning is thrown like a fatal error.
    while ((status = archive_read_next_header(zip.get(), &entry)) == ARCHIVE_OK) {
        std::string content;
        char buffer[1 << 14];
        la_ssize_t got;
        while ((got = archive_read_data(zip.get(), buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        }
        // A return of zero ends the entry normally; only a negative count is a read failure.
        if (got < 0) {
            throw std::runtime_error("a package entry cannot be read: " +
                                     std::string(archive_error_string(zip.get())));
        }
        // A name seen twice keeps the later entry's content, and an entry with no data maps to an
        // empty string.
        entries[archive_entry_pathname(entry)] = std::move(content);
    }
    if (status != ARCHIVE_EOF) {
        throw std::runtime_error("the package is damaged: " +
                                 std::string(archive_error_string(zip.get())));
    }
    return entries;
}

namespace {

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
    const auto& events = *static_cast<const XmlEvents*>(data);
    if (events.start) {
        std::map<std::string, std::string> attributes;
        // expat passes attributes as a null-terminated array of name and value pairs, so i steps
        // by two.
        for (int i = 0; attrs[i]; i += 2) {
            attributes[attrs[i]] = attrs[i + 1];
        }
        events.start(name, attributes);
    }
}

void XMLCALL on_end(void* data, const XML_Char* name) {
    const auto& events = *static_cast<const XmlEvents*>(data);
    if (events.end) {
        events.end(name);
    }
}

// expat may deliver one run of text in several calls, so a text handler has to accumulate pieces
// itself.
void XMLCALL on_text(void* data, const XML_Char* text, int size) {
    const auto& events = *static_cast<const XmlEvents*>(data);
    if (events.text) {
        events.text(std::string_view(text, static_cast<std::size_t>(size)));
    }
}

}  // namespace

void parse_xml(std::string_view part_name, std::string_view xml, const XmlEvents& events) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), XML_ParserFree);
    // The const_cast only fits XML_SetUserData's void parameter; the handlers read the events back
    // through a const reference.
    XML_SetUserData(parser.get(), const_cast<XmlEvents*>(&events));
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    // The whole part goes in as one final call, so an unclosed element or an empty part is
    // reported here instead of being left pending.
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK) {
        throw std::runtime_error(std::string(part_name) + " is not well-formed: " +
                                 XML_ErrorString(XML_GetErrorCode(parser.get())) + " at line " +
                                 std::to_string(XML_GetCurrentLineNumber(parser.get())));
    }
}

}  // namespace quorvane::testing
