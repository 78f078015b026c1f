#pragma once
// Path helpers on UTF-8 path texts. The last suffix of a name is the part from its last dot on;
// a name without a dot, or whose only dot is its first character, has no suffix.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane {

// A UTF-8 path text as a file-system path, and back.
std::filesystem::path native_path(std::string_view text);
std::string path_text(const std::filesystem::path& path);

// The final component: "C:/in/report.pdf" -> "report.pdf". Both separators count.
std::string path_name(std::string_view path);
// The final component without its last suffix: "report.final.PDF" -> "report.final".
std::string path_stem(std::string_view path);
// The last suffix with its dot, case kept: "archive.tar.gz" -> ".gz", ".pdf" -> "".
std::string path_suffix(std::string_view path);
// The last suffix, ASCII lower-cased: "report.final.PDF" -> ".pdf".
std::string path_extension(std::string_view path);
// A folder joined with a name; an empty folder gives the name alone.
std::string path_join(std::string_view folder, std::string_view name);
// The absolute path in the platform's native notation (not resolving symbolic links).
std::string path_resolve(std::string_view path);
// The folder that holds a path's final component ("." when there is none).
std::string path_parent(std::string_view path);

std::string ascii_lower(std::string_view text);

}  // namespace quorvane
