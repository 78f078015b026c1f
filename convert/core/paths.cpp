/*
 * Splits and joins UTF-8 path texts by hand, with the platform's separators, so that names, stems
 * and suffixes follow one rule; std::filesystem is used only to convert, resolve and find parents.
 */
#include "paths.hpp"

#include <filesystem>

namespace quorvane {

namespace {

bool is_separator(char c) {
#ifdef _WIN32
    // Windows takes both slashes; elsewhere a backslash is an ordinary name character.
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Position of the last suffix's dot in a final component, or npos when it has none.
std::size_t suffix_dot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden name, not a suffix: ".bashrc" has none, "a.b" has ".b".
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

}  // namespace

std::filesystem::path native_path(std::string_view text) {
    // Built from a u8string so that the bytes are read as UTF-8, not in the local code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string path_name(std::string_view path) {
    std::size_t end = path.size();
    // Trailing separators are skipped first: "in/report/" gives "report".
    while (end > 0 && is_separator(path[end - 1])) {
        --end;
    }
    std::size_t begin = end;
    while (begin > 0 && !is_separator(path[begin - 1])) {
        --begin;
    }
#ifdef _WIN32
    // A drive prefix is dropped from the final component: "C:report.pdf" gives "report.pdf".
    if (end - begin >= 2 && path[begin + 1] == ':') {
        begin += 2;
    }
#endif
    return std::string(path.substr(begin, end - begin));
}

std::string path_stem(std::string_view path) {
    const std::string name = path_name(path);
    const std::size_t dot = suffix_dot(name);
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string path_suffix(std::string_view path) {
    const std::string name = path_name(path);
    const std::size_t dot = suffix_dot(name);
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string path_extension(std::string_view path) {
    return ascii_lower(path_suffix(path));
}

std::string path_join(std::string_view folder, std::string_view name) {
    if (folder.empty()) {
        return std::string(name);
    }
    std::string joined(folder);
    // No separator is doubled when the folder already ends in one.
    if (!is_separator(joined.back())) {
#ifdef _WIN32
        joined += '\\';
#else
        joined += '/';
#endif
    }
    joined += name;
    return joined;
}

std::string path_resolve(std::string_view path) {
    return path_text(
        std::filesystem::absolute(native_path(path)).lexically_normal().make_preferred());
}

std::string path_parent(std::string_view path) {
    const std::filesystem::path parent = native_path(path).parent_path();
    // A bare name has an empty parent, which becomes "." so that it names the current folder.
    return parent.empty() ? std::string(".") : path_text(parent);
}

}  // namespace quorvane
