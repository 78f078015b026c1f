/*
 * Holds the one table of target names and entry functions. find_target walks it in order and
 * returns the first entry whose name matches, or nullptr when none does; all_targets hands out the
 * whole table as a span.
 */
#include <array>

#include "fuzz_entries.hpp"

namespace quorvane::fuzz {

namespace {

constexpr std::array targets{
    Target{"jpeg", fuzz_jpeg},
    Target{"png", fuzz_png},
    Target{"tiff", fuzz_tiff},
    Target{"webp", fuzz_webp},
    Target{"bmp", fuzz_bmp},
    Target{"image_format", fuzz_image_format},
    Target{"page_content", fuzz_page_content},
    Target{"table_finder", fuzz_table_finder},
    Target{"page_structure", fuzz_page_structure},
    Target{"docx_writer", fuzz_docx_writer},
    Target{"xlsx_writer", fuzz_xlsx_writer},
};

}  // namespace

std::span<const Target> all_targets() {
    return targets;
}

const Target* find_target(std::string_view name) {
    for (const Target& target : targets) {
        if (target.name == name) {
            return &target;
        }
    }
    return nullptr;
}

}  // namespace quorvane::fuzz
