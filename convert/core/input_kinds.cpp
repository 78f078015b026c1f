/*
 * Looks up input kinds by extension with a linear scan of the shared table, in table order.
 */
#include "input_kinds.hpp"

namespace quorvane {

std::optional<InputFamily> input_family(std::string_view extension) {
    for (const InputKind& kind : input_kinds) {
        // The match is exact: ".PDF" or "pdf" find nothing, so callers lower-case first.
        if (kind.extension == extension) {
            return kind.family;
        }
    }
    return std::nullopt;
}

bool is_image_extension(std::string_view extension) {
    return input_family(extension) == InputFamily::image;
}

bool is_office_extension(std::string_view extension) {
    const auto family = input_family(extension);
    // Word and Excel inputs both count as Office inputs; PDF and images do not.
    return family == InputFamily::word || family == InputFamily::excel;
}

std::string input_patterns() {
    std::string patterns;
    for (const InputKind& kind : input_kinds) {
        // A space goes before every pattern but the first: ".pdf" then ".doc" give "*.pdf *.doc".
        if (!patterns.empty()) {
            patterns += ' ';
        }
        patterns += '*';
        patterns += kind.extension;
    }
    return patterns;
}

}  // namespace quorvane
