#pragma once
// Reading a table cell's text as the number or date it shows, with a number format that shows it
// the same way, for the layout workbook. A text is read only when it can mean one thing: an
// account number, a number with leading zeros, more than 15 significant digits, a date whose day
// and month could be either way round, anything with words in it, all stay text.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::xlsx {

// How the document writes numbers and dates, learnt from its own cells.
struct NumberConventions {
    char decimal = '.';  // '.' or ','; the thousands separator is the other one (or a space)
    // For dates like 03/05/2024: true when the day comes first, false when the month does,
    // unset while the document has not shown which.
    std::optional<bool> day_first;
};

class ConventionsLearner {
  public:
    // Looks at one cell's text for evidence: "1.234,50" or "3,5" says a decimal comma,
    // "1,234.50" or "3.5" a decimal point, "25/12/2024" the day first, "12/25/2024" the month.
    void see(std::string_view text);
    // What the evidence so far says; a decimal point and an unknown date order without any.
    NumberConventions conventions() const;

  private:
    int comma_votes_ = 0;
    int point_votes_ = 0;
    int day_votes_ = 0;
    int month_votes_ = 0;
};

struct CellNumber {
    double value = 0;    // a date as its serial day number (1900 date system)
    std::string format;  // an Excel number format in its stored (en-US) notation
};

std::optional<CellNumber> read_cell_number(std::string_view text,
                                           const NumberConventions& conventions);

}  // namespace quorvane::xlsx
