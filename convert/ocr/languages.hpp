#pragma once
// The languages of text recognition as Tesseract names them ("eng", "eng+deu") and the data
// files that must be installed for them.

#include <optional>
#include <string>
#include <vector>

namespace quorvane::ocr {

// The names of a list such as "eng+deu"; nothing when the list is empty or a name is not made
// only of ASCII letters, digits and underscores, so that a name can never become a path.
std::optional<std::vector<std::string>> parse_languages(const std::string& text);

// The folder of Tesseract's language data: TESSDATA_PREFIX when it is set and not empty, else
// the folder where Debian installs it.
std::string tessdata_folder();

// The Debian package that holds a language's data: "tesseract-ocr-" and the name, underscores
// as hyphens ("chi_sim" is "tesseract-ocr-chi-sim").
std::string language_package(const std::string& language);

// Throws OcrError naming the first language whose "<name>.traineddata" is not in `folder`, and
// the package that installs it.
void require_language_data(const std::string& folder, const std::vector<std::string>& languages);

}  // namespace quorvane::ocr
