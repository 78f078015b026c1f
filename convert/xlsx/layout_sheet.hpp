#pragma once
// The "PDF Extract" sheet in layout mode: page after page a heading row "Page <n>", as in the
// plain sheet, then the page's items in reading order: each block of text one cell per line in
// column A, each table in its own columns (its header rows bold, merged cells merged, numbers
// and dates as numbers with a format that shows them as the document does) followed by a blank
// row; a blank row closes every page. A table that carries on from one page to the next is
// written as one table on the page where it starts, without the header rows it repeats, however
// many pages it goes over; the other text of the pages it passes through follows it, under their
// "Page <n>" rows. Column widths fit the tables' texts.
//
// Pages come in order; each is written once the next one is known (add_page holds the latest),
// so the sheet holds at most two pages' structure at a time (and the few lines of text of the
// pages a table passes through, until it ends).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell_number.hpp"
#include "extract/page_structure.hpp"
#include "sheet_writer.hpp"

namespace quorvane::xlsx {

class LayoutSheet {
  public:
    // `output` names the workbook in error messages.
    LayoutSheet(LayoutSink& sink, std::string output);

    // Page `page_number` (1-based, in order).
    void add_page(int page_number, extract::PageStructure page);
    // Writes the last page held and the column widths.
    void finish();

    std::uint64_t next_row() const noexcept { return row_; }

  private:
    void write_page(int page_number, const extract::PageStructure& page,
                    const extract::PageStructure* next);
    void write_items(int page_number, const extract::PageStructure& page,
                     const extract::PageStructure* next);
    void close_chain();
    void write_rows(int page_number, const extract::LayoutTable& table, bool header_allowed);
    void write_text(int page_number, std::uint64_t row, std::size_t column, std::string_view text,
                    const CellLook& look);
    void check(int page_number, std::uint64_t row, std::size_t column, std::string_view text) const;
    void fit(std::size_t column, std::string_view text, std::size_t span, bool bold);

    LayoutSink& sink_;
    std::string output_;
    std::uint64_t row_ = 1;
    ConventionsLearner learner_;
    std::optional<extract::PageStructure> held_;
    int held_number_ = 0;
    std::map<std::size_t, double> widths_;  // by 1-based column
    // While a table goes on from page to page: its rows are written as each page comes, and the
    // text of the pages it passes through (their page furniture) waits here until it ends.
    struct DeferredPage {
        int number = 0;
        std::vector<std::string> lines;
    };
    bool chain_open_ = false;
    std::vector<DeferredPage> deferred_;
};

}  // namespace quorvane::xlsx
