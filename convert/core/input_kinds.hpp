#pragma once
// The inputs the engine takes, by extension: one table that routing, the Office converter and
// the window's file dialog all read, in the order the dialog lists the patterns.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

enum class InputFamily { pdf, word, excel, image };

struct InputKind {
    std::string_view extension;  // lower case, with its dot
    InputFamily family;
};

inline constexpr std::array<InputKind, 13> input_kinds = {{
    {".pdf", InputFamily::pdf},
    {".doc", InputFamily::word},
    {".docx", InputFamily::word},
    {".xls", InputFamily::excel},
    {".xlsx", InputFamily::excel},
    {".xlsm", InputFamily::excel},
    {".jpg", InputFamily::image},
    {".jpeg", InputFamily::image},
    {".png", InputFamily::image},
    {".webp", InputFamily::image},
    {".bmp", InputFamily::image},
    {".tif", InputFamily::image},
    {".tiff", InputFamily::image},
}};

// The family of a lower-case extension such as path_extension gives; none for any other.
std::optional<InputFamily> input_family(std::string_view extension);

bool is_image_extension(std::string_view extension);
bool is_office_extension(std::string_view extension);

// Every extension as a file pattern, space-separated in table order: "*.pdf *.doc ...".
std::string input_patterns();

}  // namespace quorvane
