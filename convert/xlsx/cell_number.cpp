// A cell's text is read as a number in steps that peel off what surrounds the digits: the
// parentheses or minus sign of a negative, a currency sign before or after, a percent sign, and
// then the digits themselves, which must group in threes exactly where the document's thousands
// separator stands and have at most one decimal separator. Each step that finds something adds
// its part to the number format, so that the cell shows as the document did.

#include "cell_number.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "core/text.hpp"

namespace quorvane::xlsx {

namespace {

// A double round-trips any decimal of 15 significant digits but not every one of 16, so longer
// text stays text rather than being silently rounded.
constexpr int max_significant_digits = 15;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// False on empty text, so callers reject an empty fraction such as "12." as well as an empty
// group.
bool all_digits(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (const char c : s) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

// Strips `prefix` only when it is there and reports whether it did; the peeling steps chain these
// so that each mark is taken at most once.
bool take_prefix(std::string_view& s, std::string_view prefix) {
    if (s.starts_with(prefix)) {
        s.remove_prefix(prefix.size());
        return true;
    }
    return false;
}

bool take_suffix(std::string_view& s, std::string_view suffix) {
    if (s.ends_with(suffix)) {
        s.remove_suffix(suffix.size());
        return true;
    }
    return false;
}

// Spaces that may stand between a number and its sign: a space, a no-break or a thin space.
bool take_space_prefix(std::string_view& s) {
    // Only one space is taken: in "$  5" one space is left, and read_digits then rejects " 5".
    return take_prefix(s, " ") || take_prefix(s, "\xC2\xA0") || take_prefix(s, "\xE2\x80\xAF");
}
bool take_space_suffix(std::string_view& s) {
    return take_suffix(s, " ") || take_suffix(s, "\xC2\xA0") || take_suffix(s, "\xE2\x80\xAF");
}

bool take_minus(std::string_view& s) {
    // Only a leading sign is taken: "5-" keeps its minus, and read_digits rejects it because '-'
    // is no allowed separator.
    return take_prefix(s, "-") || take_prefix(s, "\xE2\x88\x92");  // U+2212 MINUS SIGN
}

// Tried in order, and the first match wins; read_cell_number takes at most one sign, either before
// or after the number.
constexpr std::array<std::string_view, 5> currency_signs = {"$", "\xE2\x82\xAC", "\xC2\xA3",
                                                            "\xC2\xA5", "\xE2\x82\xA3"};

// Returns the sign it took, or an empty view when none matched; callers test for emptiness and
// copy the sign, quoted, into the format.
std::string_view take_currency_prefix(std::string_view& s) {
    for (const std::string_view sign : currency_signs) {
        if (take_prefix(s, sign)) {
            return sign;
        }
    }
    return {};
}
std::string_view take_currency_suffix(std::string_view& s) {
    for (const std::string_view sign : currency_signs) {
        if (take_suffix(s, sign)) {
            return sign;
        }
    }
    return {};
}

// `plain` is what from_chars parses, while `grouped` and `decimals` choose between "#,##0" and "0"
// and set how many zeros follow the point.
struct Digits {
    std::string plain;  // digits with '.' as the decimal point, no grouping
    bool grouped = false;
    int decimals = 0;
};

// The digits of "1,234.50" (or "1.234,50" with a decimal comma, or "1 234,50"): groups of three
// after a first group of one to three, one kind of thousands separator, at most one decimal
// separator with at least one digit after it.
std::optional<Digits> read_digits(std::string_view s, char decimal) {
    // Example with '.' as the decimal: for "1,234.50", whole is "1,234" and fraction is "50"; the
    // separator is ",", so integer becomes "1234", plain "1234.50", grouped is set and decimals is
    // 2.
    Digits out;
    std::string_view whole = s;
    std::string_view fraction;
    // Only the first decimal separator splits the text, so a second one lands in the fraction and
    // fails all_digits ("1.2.3" is refused).
    const std::size_t point = s.find(decimal);
    if (point != std::string_view::npos) {
        whole = s.substr(0, point);
        fraction = s.substr(point + 1);
        if (!all_digits(fraction)) {
            return std::nullopt;
        }
    }
    // An empty whole part means ".5" is not read as a number.
    if (whole.empty()) {
        return std::nullopt;
    }
    std::string integer;
    if (all_digits(whole)) {
        integer = whole;
    } else {
        // Grouped: the separator is whatever follows the first one to three digits.
        std::size_t first = 0;
        while (first < whole.size() && is_digit(whole[first])) {
            ++first;
        }
        // A first group of no digits, or of four or more, rules out grouping: with '.' as the
        // decimal, "1234,567" fails here.
        if (first == 0 || first > 3) {
            return std::nullopt;
        }
        std::size_t sep_end = first;
        // The separator may span several bytes, such as a UTF-8 space, so it runs up to the next
        // digit.
        while (sep_end < whole.size() && !is_digit(whole[sep_end])) {
            ++sep_end;
        }
        const std::string_view sep = whole.substr(first, sep_end - first);
        // The thousands separator may be the other one of '.' and ',', never the decimal itself,
        // or else a space, an apostrophe or one of the listed multi-byte spaces.
        const char other = decimal == '.' ? ',' : '.';
        if (!(sep == std::string_view(&other, 1) || sep == " " || sep == "'" || sep == "\xC2\xA0" ||
              sep == "\xE2\x80\xAF" || sep == "\xE2\x80\x89")) {
            return std::nullopt;
        }
        integer = whole.substr(0, first);
        std::string_view rest = whole.substr(first);
        while (!rest.empty()) {
            // Every later group must be the same separator followed by exactly three digits, with
            // no fourth: "1,2345", "1,23" and "1,234 567" all fail.
            if (!take_prefix(rest, sep) || rest.size() < 3 || !all_digits(rest.substr(0, 3)) ||
                (rest.size() > 3 && is_digit(rest[3]))) {
                return std::nullopt;
            }
            integer += rest.substr(0, 3);
            rest.remove_prefix(3);
        }
        out.grouped = true;
    }
    // A lone "0" passes, so "0" and "0.5" are read.
    if (integer.size() > 1 && integer[0] == '0') {
        return std::nullopt;  // leading zeros: a code, not an amount
    }
    // Only zeros at the front of the integer are uncounted, and every fraction digit counts:
    // "0.0000000000000001" counts 16 and is refused.
    std::size_t significant = integer.size() + fraction.size();
    for (std::size_t i = 0; i < integer.size() && integer[i] == '0'; ++i) {
        --significant;
    }
    if (significant > max_significant_digits) {
        return std::nullopt;
    }
    out.plain = integer;
    if (!fraction.empty()) {
        out.plain += '.';
        out.plain += fraction;
    }
    out.decimals = static_cast<int>(fraction.size());
    return out;
}

// The quotes make the format show the sign as literal text.
std::string quoted(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() + 2);
    out += '"';
    out.append(literal);
    out += '"';
    return out;
}

// --- Dates --------------------------------------------------------------------------------

// Days from 1970-01-01 of a civil date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day ends the year, and an era is 400 years of
    // 146097 days; 1899-12-30 gives -25569.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3U : 9U)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool valid_date(int y, int m, int d) {
    // February is given 29 days here, and the leap check below refuses the 29th in other years.
    static constexpr std::array<int, 12> length = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 ||
        d > length[static_cast<std::size_t>(m - 1)]) {
        return false;
    }
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Also refuses 1900-01-01 to 1900-02-28, because the 1900 date system counts a 29 February
    // 1900, which would put serial_of one day off there.
    return !(m == 2 && d == 29 && !leap) && !(y == 1900 && m < 3);
}

// The serial day number of the 1900 date system, for dates from 1900-03-01 on.
double serial_of(int y, int m, int d) {
    // Example: 2024-05-03 gives 45415.
    return static_cast<double>(
        days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
        days_from_civil(1899, 12, 30));
}

// Callers pass only all-digit parts of at most four characters; on empty text v stays 0.
int number_of(std::string_view digits) {
    int v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

// Keeps empty parts, so "a//b" gives three parts, one of them empty, and a trailing separator
// gives an empty last part; the all_digits and size tests then reject them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Ignores ASCII case and takes a full name, its first three letters or "sept", each with one
// optional trailing dot: "May." gives 5, "Sept." gives 9 and "Ma" gives 0.
int month_of(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    std::string lower;
    for (const char c : name) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (lower.ends_with('.')) {
        lower.pop_back();
    }
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (lower.size() >= 3 &&
            (lower == months[i] || (lower.size() == 3 && months[i].starts_with(lower)) ||
             (lower == "sept" && i == 8))) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// A two-digit part gives two letters ("03" gives "dd"), anything else one, so the format pads as
// the text did.
std::string two_or_one(std::string_view part, char letter) {
    return std::string(part.size() == 2 ? 2 : 1, letter);
}

// An impossible date such as 2023-02-29 gives nothing here, so it is not read as a date.
std::optional<CellNumber> dated(int y, int m, int d, std::string format) {
    if (!valid_date(y, m, d)) {
        return std::nullopt;
    }
    return CellNumber{serial_of(y, m, d), std::move(format)};
}

std::optional<CellNumber> read_date(std::string_view s, const NumberConventions& conventions) {
    // 2024-05-03
    std::vector<std::string_view> parts = split(s, '-');
    if (parts.size() == 3 && parts[0].size() == 4 && all_digits(parts[0]) && parts[1].size() == 2 &&
        all_digits(parts[1]) && parts[2].size() == 2 && all_digits(parts[2])) {
        return dated(number_of(parts[0]), number_of(parts[1]), number_of(parts[2]), "yyyy-mm-dd");
    }
    // 03-May-2024
    if (parts.size() == 3 && all_digits(parts[0]) && parts[0].size() <= 2 &&
        month_of(parts[1]) != 0 && parts[2].size() == 4 && all_digits(parts[2])) {
        return dated(number_of(parts[2]), month_of(parts[1]), number_of(parts[0]),
                     two_or_one(parts[0], 'd') + "-mmm-yyyy");
    }
    // 03.05.2024, day first
    parts = split(s, '.');
    if (parts.size() == 3 && all_digits(parts[0]) && parts[0].size() <= 2 && all_digits(parts[1]) &&
        parts[1].size() <= 2 && parts[2].size() == 4 && all_digits(parts[2])) {
        return dated(number_of(parts[2]), number_of(parts[1]), number_of(parts[0]),
                     two_or_one(parts[0], 'd') + "." + two_or_one(parts[1], 'm') + ".yyyy");
    }
    // 03/05/2024: the order from the numbers themselves or from the document
    parts = split(s, '/');
    if (parts.size() == 3 && all_digits(parts[0]) && parts[0].size() <= 2 && all_digits(parts[1]) &&
        parts[1].size() <= 2 && parts[2].size() == 4 && all_digits(parts[2])) {
        // "13/05/2024" is day first whatever the document says, and "03/05/2024" follows
        // conventions.day_first.
        const int a = number_of(parts[0]);
        const int b = number_of(parts[1]);
        std::optional<bool> day_first = conventions.day_first;
        if (a > 12 && b <= 12) {
            day_first = true;
        } else if (b > 12 && a <= 12) {
            day_first = false;
        }
        if (!day_first) {
            return std::nullopt;  // either way round
        }
        const std::string first = two_or_one(parts[0], *day_first ? 'd' : 'm');
        const std::string second = two_or_one(parts[1], *day_first ? 'm' : 'd');
        // Example: day first, "13/05/2024" gives day 13, month 5 and the format "dd/mm/yyyy".
        return *day_first ? dated(number_of(parts[2]), b, a, first + "/" + second + "/yyyy")
                          : dated(number_of(parts[2]), a, b, first + "/" + second + "/yyyy");
    }
    // 3 May 2024, May 3, 2024
    parts = split(s, ' ');
    // Names longer than four letters get "mmmm": "3 March 2024" gives "d mmmm yyyy", and "3 May
    // 2024" gives "d mmm yyyy".
    if (parts.size() == 3 && all_digits(parts[0]) && parts[0].size() <= 2 &&
        month_of(parts[1]) != 0 && parts[2].size() == 4 && all_digits(parts[2])) {
        const std::string month = parts[1].size() > 4 ? "mmmm" : "mmm";
        return dated(number_of(parts[2]), month_of(parts[1]), number_of(parts[0]),
                     two_or_one(parts[0], 'd') + " " + month + " yyyy");
    }
    // The comma must end the day, so parts[1] is one or two digits and then ",": "May 3, 2024"
    // gives "mmm d, yyyy". A lone "," fails all_digits.
    if (parts.size() == 3 && month_of(parts[0]) != 0 && parts[1].ends_with(',') &&
        all_digits(parts[1].substr(0, parts[1].size() - 1)) && parts[1].size() <= 3 &&
        parts[2].size() == 4 && all_digits(parts[2])) {
        const std::string_view day = parts[1].substr(0, parts[1].size() - 1);
        const std::string month = parts[0].size() > 4 ? "mmmm" : "mmm";
        return dated(number_of(parts[2]), month_of(parts[0]), number_of(day),
                     month + " " + two_or_one(day, 'd') + ", yyyy");
    }
    return std::nullopt;
}

// The bare number of a cell, signs and currency peeled off: for learning conventions.
std::string_view bare(std::string_view s) {
    // Peels in the same order as read_cell_number but keeps nothing it finds: "($ 1,234.50)" gives
    // "1,234.50".
    take_prefix(s, "(");
    take_suffix(s, ")");
    take_minus(s);
    take_currency_prefix(s);
    take_space_prefix(s);
    take_suffix(s, "%");
    take_space_suffix(s);
    take_currency_suffix(s);
    take_space_suffix(s);
    return s;
}

// True when `s` has at least one digit and nothing but digits and `allowed`, so "." or "," alone
// gives false.
bool digits_and(std::string_view s, std::string_view allowed) {
    bool digit = false;
    for (const char c : s) {
        if (is_digit(c)) {
            digit = true;
        } else if (allowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return digit;
}

}  // namespace

// Each cell adds to the votes for the decimal sign and the date order, and conventions() compares
// the totals.
void ConventionsLearner::see(std::string_view text) {
    const std::string t = trim(text);
    const std::string_view s = bare(t);
    if (digits_and(s, ".,")) {
        const std::size_t comma = s.rfind(',');
        const std::size_t point = s.rfind('.');
        // When both separators appear, the last one is the decimal: "1.234,50" votes for the
        // comma.
        if (comma != std::string_view::npos && point != std::string_view::npos) {
            (comma > point ? comma_votes_ : point_votes_) += 1;
        } else if (comma != std::string_view::npos && s.size() - comma - 1 != 3 &&
                   s.find(',') == comma) {
            ++comma_votes_;  // "3,5" or "12,50": three digits after it could be thousands
        } else if (point != std::string_view::npos && s.size() - point - 1 != 3 &&
                   s.find('.') == point) {
            // A lone point votes only when it is not followed by exactly three digits: "3.5"
            // votes, "1.234" does not, and neither does "1.2.3", whose first and last points
            // differ.
            ++point_votes_;
        }
    }
    // Only unambiguous dates vote: "25/12/2024" votes day first, "12/25/2024" votes month first
    // and "05/06/2024" votes for neither.
    const std::vector<std::string_view> parts = split(s, '/');
    if (parts.size() == 3 && all_digits(parts[0]) && all_digits(parts[1]) && parts[0].size() <= 2 &&
        parts[1].size() <= 2) {
        const int a = number_of(parts[0]);
        const int b = number_of(parts[1]);
        day_votes_ += a > 12 && b <= 12 ? 1 : 0;
        month_votes_ += b > 12 && a <= 12 ? 1 : 0;
    }
}

NumberConventions ConventionsLearner::conventions() const {
    NumberConventions c;
    // A tie, including no votes at all, gives a point.
    c.decimal = comma_votes_ > point_votes_ ? ',' : '.';
    // When the day and month votes are equal, the decimal sign decides; with a point, day_first
    // stays unset and read_date then reads no ambiguous slash date.
    if (day_votes_ > month_votes_) {
        c.day_first = true;
    } else if (month_votes_ > day_votes_) {
        c.day_first = false;
    } else if (c.decimal == ',') {
        c.day_first = true;  // where the comma is the decimal sign, the day comes first
    }
    return c;
}

// Example: "($ 1,234.50)" loses its parentheses, then "$" and one space; read_digits gives
// "1234.50", grouped, with 2 decimals; the value is -1234.5 and the format is "\"$\"
// #,##0.00;(\"$\" #,##0.00)".
std::optional<CellNumber> read_cell_number(std::string_view text,
                                           const NumberConventions& conventions) {
    const std::string trimmed = trim(text);
    std::string_view s = trimmed;
    if (s.empty()) {
        return std::nullopt;
    }
    // A date returns its serial and a date format, and only text that is not a date goes on to be
    // read as a number.
    if (std::optional<CellNumber> date = read_date(s, conventions)) {
        return date;
    }
    // Both ends are needed: "(5" keeps its parenthesis, which read_digits then rejects.
    const bool parentheses = s.starts_with('(') && s.ends_with(')');
    if (parentheses) {
        s = s.substr(1, s.size() - 2);
    }
    bool minus = take_minus(s);
    const std::string_view prefix = take_currency_prefix(s);
    const bool prefix_space = !prefix.empty() && take_space_prefix(s);
    if (!minus && !prefix.empty()) {
        minus = take_minus(s);  // "$-5"
    }
    bool percent = false;
    bool percent_space = false;
    std::string_view suffix;
    bool suffix_space = false;
    // A percent sign or a leading currency sign means no trailing currency is looked for: "$5$"
    // leaves "5$", which read_digits rejects.
    if (take_suffix(s, "%")) {
        percent = true;
        percent_space = take_space_suffix(s);
    } else if (prefix.empty()) {
        suffix = take_currency_suffix(s);
        suffix_space = !suffix.empty() && take_space_suffix(s);
    }
    // A minus inside parentheses would be a double negative, so "(-5)" is refused.
    if (minus && parentheses) {
        return std::nullopt;
    }
    const std::optional<Digits> digits = read_digits(s, conventions.decimal);
    if (!digits) {
        return std::nullopt;
    }
    // A percentage is read with its exponent, so that 7.2% is the double nearest 0.072.
    const std::string written = digits->plain + (percent ? "e-2" : "");
    double value = 0;
    const char* end = written.data() + written.size();
    if (std::from_chars(written.data(), end, value).ptr != end) {
        return std::nullopt;
    }
    // Example: "1,234.50" gives "#,##0.00"; "7.2%" gives "0.0%" with the value 0.072.
    std::string shown = digits->grouped ? "#,##0" : "0";
    if (digits->decimals > 0) {
        shown += '.';
        shown.append(static_cast<std::size_t>(digits->decimals), '0');
    }
    if (percent) {
        shown += percent_space ? " %" : "%";
    }
    if (!prefix.empty()) {
        std::string with_prefix = quoted(prefix);
        with_prefix += prefix_space ? " " : "";
        with_prefix += shown;
        shown = std::move(with_prefix);
    }
    if (!suffix.empty()) {
        shown += suffix_space ? " " : "";
        shown += quoted(suffix);
    }
    // The sign is applied only to the value, and the format holds no minus of its own.
    if (minus) {
        value = -value;
    }
    CellNumber number{value, shown};
    // Parentheses become a second format section, so a negative shows as it was written; the value
    // is negated here because the check above never lets minus and parentheses both hold.
    if (parentheses) {
        number.value = -value;
        number.format = shown + ";(" + shown + ")";
    } else if (prefix.empty() && suffix.empty() && !percent && !digits->grouped &&
               digits->decimals == 0) {
        number.format = "0";
    }
    return number;
}

}  // namespace quorvane::xlsx
