#pragma once
// Reading a written OOXML package back: its ZIP entries, and each XML part parsed by expat, a
// parser of its own, so that a part the writer got wrong does not read back by the writer's own
// rules. Shared by the fuzz targets and the test suites; a fault is a std::runtime_error.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

// Every entry of the ZIP file at `path`, by name; throws when the file is not a complete,
// undamaged ZIP.
std::map<std::string, std::string> read_package(const std::string& path);

struct XmlEvents {
    std::function<void(std::string_view name, const std::map<std::string, std::string>& attributes)>
        start;
    std::function<void(std::string_view name)> end;
    std::function<void(std::string_view text)> text;
};

// Parses a part; throws naming the part when it is not well-formed XML.
void parse_xml(std::string_view part_name, std::string_view xml, const XmlEvents& events = {});

}  // namespace quorvane::testing
