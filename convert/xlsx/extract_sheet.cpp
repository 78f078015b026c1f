/*
 * Writes the plain "PDF Extract" sheet through a CellSink, one row at a time from row_, which
 * starts at 1 and only grows. Each public method writes a "Page <n>" heading and then advances
 * row_ past the page's cells and the blank rows that separate tables and pages. Every cell goes
 * through write, which checks the worksheet's limits first and throws a WriteError that carries
 * the page number.
 */
#include "extract_sheet.hpp"

#include "cell_text.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"

namespace quorvane::xlsx {

ExtractSheet::ExtractSheet(CellSink& sink, std::string output)
    : sink_(sink), output_(std::move(output)) {}

// Only the value is checked here, against row_, the column and the text length. The caller
// advances row_.
void ExtractSheet::write(int page_number, std::size_t column, std::string_view text) {
    const auto fail = [&](const std::string& limit) {
        Problem problem =
            cannot_write(output_, "page " + std::to_string(page_number) + " " + limit);
        problem.page = static_cast<std::size_t>(page_number);
        throw WriteError(std::move(problem));
    };
    // Limits are inclusive and 1-based: row 1,048,576 is accepted and row 1,048,577 fails.
    if (row_ > max_rows) {
        fail("needs row " + std::to_string(row_) + ", past the last row of a worksheet (" +
             std::to_string(max_rows) + ")");
    }
    if (column > max_columns) {
        fail("has a table row of more than " + std::to_string(max_columns) +
             " values, the columns of a worksheet");
    }
    // The length is counted in UTF-16 code units, so one character outside the BMP counts as two.
    if (utf16_length(text) > max_cell_length) {
        fail("has a text of " + std::to_string(utf16_length(text)) +
             " characters, more than a cell holds (" + std::to_string(max_cell_length) + ")");
    }
    sink_.write_text(static_cast<std::uint32_t>(row_), static_cast<std::uint32_t>(column), text);
}

void ExtractSheet::heading(int page_number) {
    write(page_number, 1, "Page " + std::to_string(page_number));
    ++row_;
}

void ExtractSheet::add_table_page(int page_number, const std::vector<extract::Table>& tables) {
    heading(page_number);
    for (const extract::Table& table : tables) {
        for (const extract::Row& row : table) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                // A missing value leaves its cell unwritten but still takes its column, so later
                // values keep their positions.
                if (row[i]) {
                    write(page_number, i + 1, *row[i]);
                }
            }
            ++row_;
        }
        ++row_;
    }
    ++row_;
}

void ExtractSheet::add_text_page(int page_number, std::string_view text) {
    heading(page_number);
    for (const std::string& line : split_lines(text)) {
        const std::string trimmed = trim(line);
        // Lines that are blank after trimming take no row, so a text page has no empty rows inside
        // it.
        if (!trimmed.empty()) {
            write(page_number, 1, trimmed);
            ++row_;
        }
    }
    ++row_;
}

}  // namespace quorvane::xlsx
