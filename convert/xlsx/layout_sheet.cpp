/*
 * Writes the layout "PDF Extract" sheet by holding one page until the next arrives, so that a
 * table continuing onto the next page can be linked and its rows written straight after its start.
 * While such a chain is open, the intermediate pages' text lines wait in deferred_ and are written
 * by close_chain once the table ends. Number conventions are learnt page by page before a page's
 * tables are written. Column widths collect in widths_ and are set only by finish, which must be
 * called after the last add_page.
 */
#include "layout_sheet.hpp"

#include <algorithm>

#include "cell_text.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"

namespace quorvane::xlsx {

namespace {

constexpr double max_width = 60;
constexpr double min_width = 6;

// Texts longer than this are paragraphs that happen to sit in a table; they wrap instead of
// widening their column.
constexpr std::size_t widest_fitted = 50;

// Feeds every non-empty table cell of the page to the learner. Block text is not used as evidence.
void learn_from(ConventionsLearner& learner, const extract::PageStructure& page) {
    for (const extract::LayoutTable& table : page.tables) {
        for (const extract::LayoutCell& cell : table.cells) {
            if (!cell.text.empty()) {
                learner.see(cell.text);
            }
        }
    }
}

}  // namespace

LayoutSheet::LayoutSheet(LayoutSink& sink, std::string output)
    : sink_(sink), output_(std::move(output)) {}

// The held page is linked to the incoming one before it is written, so its continuing first table
// is already marked when write_page looks at `next`.
void LayoutSheet::add_page(int page_number, extract::PageStructure page) {
    if (held_) {
        extract::link_continued_table(*held_, page);
        write_page(held_number_, *held_, &page);
    }
    held_ = std::move(page);
    held_number_ = page_number;
}

// The last page is written with no next page. An open chain is then closed, and widths below
// min_width are raised to it only at this point.
void LayoutSheet::finish() {
    if (held_) {
        write_page(held_number_, *held_, nullptr);
        held_.reset();
    }
    if (chain_open_) {
        close_chain();
    }
    for (const auto& [column, width] : widths_) {
        sink_.set_column_width(static_cast<std::uint32_t>(column), std::max(min_width, width));
    }
}

// Throws on the same limits as SheetWriter, but with the page named. Callers pass the last column
// a merge covers, and an empty text when only the position matters.
void LayoutSheet::check(int page_number, std::uint64_t row, std::size_t column,
                        std::string_view text) const {
    const auto fail = [&](const std::string& limit) {
        throw WriteError("Cannot write " + output_ + ": page " + std::to_string(page_number) + " " +
                         limit);
    };
    if (row > max_rows) {
        fail("needs row " + std::to_string(row) + ", past the last row of a worksheet (" +
             std::to_string(max_rows) + ")");
    }
    if (column > max_columns) {
        fail("has a table of more than " + std::to_string(max_columns) +
             " columns, the columns of a worksheet");
    }
    if (utf16_length(text) > max_cell_length) {
        fail("has a text of " + std::to_string(utf16_length(text)) +
             " characters, more than a cell holds (" + std::to_string(max_cell_length) + ")");
    }
}

void LayoutSheet::write_text(int page_number, std::uint64_t row, std::size_t column,
                             std::string_view text, const CellLook& look) {
    check(page_number, row, column, text);
    sink_.write_styled(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), text,
                       look);
}

// Measures the longest line in UTF-16 units, capped at widest_fitted. For example, 20 characters
// in plain text give (20×1.05+2)/1 = 23, and across a span of 2 they give 11.5. A column keeps its
// widest value, capped at max_width.
void LayoutSheet::fit(std::size_t column, std::string_view text, std::size_t span, bool bold) {
    std::size_t longest = 0;
    for (const std::string& line : split_lines(text)) {
        longest = std::max(longest, utf16_length(line));
    }
    // With the cap, the widest fitted text gives 54.5 plain or 59.5 bold, so it never exceeds
    // max_width.
    if (longest > widest_fitted) {
        longest = widest_fitted;
    }
    // A little over one character a character, more for bold; a merged cell shares its width.
    const double width =
        (static_cast<double>(longest) * (bold ? 1.15 : 1.05) + 2) / static_cast<double>(span);
    double& known = widths_[column];
    known = std::min(max_width, std::max(known, width));
}

void LayoutSheet::write_items(int page_number, const extract::PageStructure& page,
                              const extract::PageStructure* next) {
    const extract::LayoutTable* continuation = nullptr;
    // Only the next page's first table can carry on this page's table.
    if (next != nullptr && !next->tables.empty() && next->tables.front().continues_previous) {
        continuation = &next->tables.front();
    }
    for (const extract::FlowItem& item : page.order) {
        if (item.kind == extract::FlowItem::Kind::block) {
            for (const extract::LayoutLine& line : page.blocks[item.index].lines) {
                const std::string text = trim(line.text());
                if (!text.empty()) {
                    write_text(page_number, row_, 1, text, {});
                    ++row_;
                }
            }
        } else if (item.kind == extract::FlowItem::Kind::table) {
            const extract::LayoutTable& table = page.tables[item.index];
            // This table's rows were already written straight after the table it continues, on an
            // earlier page.
            if (item.index == 0 && table.continues_previous) {
                continue;  // written with the table it carries on
            }
            write_rows(page_number, table, true);
            // Only the page's last table can continue onto the next page. In that case no blank
            // row follows it, because close_chain adds it later.
            if (item.index + 1 == page.tables.size() && continuation != nullptr) {
                // The table goes on over the next pages: their rows follow at once, and this
                // page's end (and theirs) wait until it ends.
                write_rows(page_number + 1, *continuation, false);
                chain_open_ = true;
            } else {
                ++row_;
            }
        }
    }
}

void LayoutSheet::write_page(int page_number, const extract::PageStructure& page,
                             const extract::PageStructure* next) {
    // The page's own cells are seen before its tables are written, so its numbers are read with
    // its own evidence as well.
    learn_from(learner_, page);
    const bool carried_on =
        !page.tables.empty() && page.tables.front().continues_previous && chain_open_;
    // This is a page inside a chain: its only table continues the open one, and the next page
    // continues it again. Its text is kept for later, and this page gets no heading yet.
    if (carried_on && page.tables.size() == 1 && next != nullptr && !next->tables.empty() &&
        next->tables.front().continues_previous) {
        // A middle page of a table over several pages: the next page's rows follow this page's
        // at once; the rest of this page (its furniture) is written when the table ends.
        write_rows(page_number + 1, next->tables.front(), false);
        DeferredPage deferred{page_number, {}};
        for (const extract::FlowItem& item : page.order) {
            if (item.kind == extract::FlowItem::Kind::block) {
                for (const extract::LayoutLine& line : page.blocks[item.index].lines) {
                    std::string text = trim(line.text());
                    if (!text.empty()) {
                        deferred.lines.push_back(std::move(text));
                    }
                }
            }
        }
        deferred_.push_back(std::move(deferred));
        return;
    }
    // A chain that ends, or one that this page does not carry on, is closed first. Its deferred
    // pages then come before this page's heading.
    if (chain_open_) {
        close_chain();
    }
    write_text(page_number, row_, 1, "Page " + std::to_string(page_number), {});
    ++row_;
    write_items(page_number, page, next);
    // When this page's last table opened a chain, the page's closing blank row is left to
    // close_chain.
    if (!chain_open_) {
        ++row_;
    }
}

void LayoutSheet::close_chain() {
    // The two increments add the blank row after the table and the blank row that closes the page
    // where the table started. Each deferred page then gets a heading, its lines and a closing
    // blank row.
    ++row_;  // after the table
    ++row_;  // the end of the page where it started
    for (const DeferredPage& page : deferred_) {
        write_text(page.number, row_, 1, "Page " + std::to_string(page.number), {});
        ++row_;
        for (const std::string& line : page.lines) {
            write_text(page.number, row_, 1, line, {});
            ++row_;
        }
        ++row_;
    }
    deferred_.clear();
    chain_open_ = false;
}

void LayoutSheet::write_rows(int page_number, const extract::LayoutTable& table,
                             bool header_allowed) {
    // Conventions are read once per table, from the evidence gathered so far.
    const NumberConventions conventions = learner_.conventions();
    struct PendingMerge {
        std::uint64_t first_row, last_row;
        std::size_t first_column, last_column;
        CellLook look;
    };
    std::vector<PendingMerge> pending;
    const std::uint64_t first_row = row_;
    std::size_t next_cell = 0;
    for (std::size_t r = 0; r < table.row_count; ++r) {
        const std::uint64_t row = first_row + r;
        const bool header = header_allowed && r < table.header_rows;
        // Cells must come in row order. Each pass takes the cells whose row is r.
        while (next_cell < table.cells.size() && table.cells[next_cell].row == r) {
            const extract::LayoutCell& cell = table.cells[next_cell++];
            const std::size_t column = cell.column + 1;
            // A single empty cell is skipped, but an empty merged cell still gets its range.
            if (cell.text.empty() && cell.row_span == 1 && cell.column_span == 1) {
                continue;
            }
            CellLook look;
            look.bold = header;
            look.wrap = cell.text.find('\n') != std::string::npos;
            const bool merged = cell.row_span > 1 || cell.column_span > 1;
            // Header, merged and multi-line cells always stay text.
            const std::optional<CellNumber> number = header || merged || look.wrap
                                                         ? std::nullopt
                                                         : read_cell_number(cell.text, conventions);
            fit(column, cell.text, cell.column_span, look.bold);
            if (number) {
                look.number_format = number->format;
                check(page_number, row, column, {});
                sink_.write_number(static_cast<std::uint32_t>(row),
                                   static_cast<std::uint32_t>(column), number->value, look);
            } else if (merged && cell.row_span == 1) {
                check(page_number, row, column + cell.column_span - 1, cell.text);
                sink_.merge(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column),
                            static_cast<std::uint32_t>(row),
                            static_cast<std::uint32_t>(column + cell.column_span - 1), cell.text,
                            look);
            } else {
                write_text(page_number, row, column, cell.text, look);
                if (merged) {
                    // A range over several rows has its text written to its first cell now, and
                    // the range itself waits in pending until its last row.
                    pending.push_back({row, row + cell.row_span - 1, column,
                                       column + cell.column_span - 1, look});
                }
            }
        }
        // Ranges over several rows go in once their last row is written.
        for (auto it = pending.begin(); it != pending.end();) {
            // A range whose last row lies past row_count is never merged.
            if (it->last_row == row) {
                check(page_number, it->last_row, it->last_column, {});
                sink_.merge(static_cast<std::uint32_t>(it->first_row),
                            static_cast<std::uint32_t>(it->first_column),
                            static_cast<std::uint32_t>(it->last_row),
                            static_cast<std::uint32_t>(it->last_column), "", it->look);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // row_ moves past every row of the table, including rows that have no cells.
    row_ = first_row + table.row_count;
}

}  // namespace quorvane::xlsx
