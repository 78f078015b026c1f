#pragma once
// The generated pages the PDF benchmarks convert: running text, and ruled tables.

#include <cstdio>
#include <string>
#include <vector>

#include "test_pdf.hpp"

namespace quorvane::bench {

// A page of running text: 48 lines of about 80 characters.
inline testing::TestPage text_page(int number) {
    testing::TestPage page;
    for (int line = 0; line < 48; ++line) {
        page.text(72, 72 + 13.5 * line, 11,
                  "Page " + std::to_string(number) + ", line " + std::to_string(line + 1) +
                      ": the quick brown fox jumps over the lazy dog, again and again.");
    }
    return page;
}

// A page with one ruled table of 30 rows and 6 columns.
inline testing::TestPage table_page(int number) {
    std::vector<std::vector<std::string>> cells;
    for (int row = 0; row < 30; ++row) {
        std::vector<std::string> values;
        for (int column = 0; column < 6; ++column) {
            char value[48];
            std::snprintf(value, sizeof value, "p%d r%d c%d", number, row, column);
            values.push_back(value);
        }
        cells.push_back(values);
    }
    testing::TestPage page;
    testing::ruled_table(page, 40, 60, 88, 22, cells, 9);
    return page;
}

}  // namespace quorvane::bench
