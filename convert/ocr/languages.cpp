/*
 * Parses a '+'-joined list of recognition language names and finds the folder that holds their
 * trained data. It then checks that each language's .traineddata file exists in that folder, and
 * fails with the Debian package to install when one is missing.
 */
#include "languages.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "core/paths.hpp"

namespace quorvane::ocr {

namespace {

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// Splits the text on '+'. An empty name (as in "eng++deu", or a trailing '+') or any character
// outside letters, digits and '_' rejects the whole text, so "" gives nullopt. For example,
// "eng+chi_sim" gives {"eng", "chi_sim"}.
std::optional<std::vector<std::string>> parse_languages(const std::string& text) {
    std::vector<std::string> languages;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = std::min(text.find('+', start), text.size());
        std::string name = text.substr(start, plus - start);
        if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_character)) {
            return std::nullopt;
        }
        languages.push_back(std::move(name));
        if (plus == text.size()) {
            return languages;
        }
        start = plus + 1;
    }
}

std::string tessdata_folder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    return prefix != nullptr && *prefix != '\0' ? prefix : "/usr/share/tesseract-ocr/5/tessdata";
}

std::string language_package(const std::string& language) {
    std::string package = "tesseract-ocr-" + ascii_lower(language);
    std::replace(package.begin(), package.end(), '_', '-');
    return package;
}

// Throws on the first language whose file is missing or is not a regular file. A failed check sets
// `error` instead of throwing, and it counts as missing.
void require_language_data(const std::string& folder, const std::vector<std::string>& languages) {
    for (const std::string& language : languages) {
        const std::string file = path_join(folder, language + ".traineddata");
        std::error_code error;
        if (!std::filesystem::is_regular_file(native_path(file), error)) {
            throw OcrError("The text recognition data for the language '" + language +
                           "' is not installed: " + file +
                           " is missing (it comes with the Debian package " +
                           language_package(language) + ")");
        }
    }
}

}  // namespace quorvane::ocr
