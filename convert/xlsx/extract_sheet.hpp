#pragma once
// The layout of the "PDF Extract" sheet: page after page, a heading row "Page <n>", then the
// page's tables row by row with a blank row after each table, or, for a page without tables,
// its trimmed non-empty text lines; a blank row closes every page.
//
// The worksheet's limits are checked before a cell is handed on, so that content a worksheet
// cannot hold fails with the page and the limit named instead of being cut or misplaced.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/table_finder.hpp"
#include "sheet_writer.hpp"

namespace quorvane::xlsx {

class ExtractSheet {
  public:
    // `output` names the workbook in error messages.
    ExtractSheet(CellSink& sink, std::string output);

    // Page `page_number` (1-based) with at least one table.
    void add_table_page(int page_number, const std::vector<extract::Table>& tables);
    // Page `page_number` without tables, with its text.
    void add_text_page(int page_number, std::string_view text);

    // The row the next value goes into.
    std::uint64_t next_row() const noexcept { return row_; }

  private:
    void heading(int page_number);
    void write(int page_number, std::size_t column, std::string_view text);

    CellSink& sink_;
    std::string output_;
    std::uint64_t row_ = 1;
};

}  // namespace quorvane::xlsx
