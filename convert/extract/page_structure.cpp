// The page structure: what the page's text and drawing say about its layout.
//
// Ruled tables come from the ruled-table finder unchanged. Everything else is read from the
// text's own geometry, because most tables that people want back as a workbook (statements,
// reports, invoices, price lists, sheets printed without grid lines) draw no rules at all:
//
//   1. Words and lines. The upright glyphs, in reading order, make words as the page text does
//      (a space or a gap of more than 3 points ends a word); each word takes the style (font,
//      size, bold, italic, colour) of most of its glyphs. Words whose tops chain within 3 points
//      form a line, sorted left to right. Text that is not upright keeps its own lines and takes
//      no part in tables.
//   2. Ruled tables. The finder's cells give each table's column edges (the cells' distinct
//      lefts and the rightmost right) and row edges; a cell spans the columns and rows whose
//      edges lie inside it. Their glyphs are taken out of everything below.
//   3. Phrases. A line falls apart into phrases where the gap between two words is wider than
//      the font's size (an em): the space between words of one phrase is a third of that, the
//      gap between the cells of a table row is wider. Words shown by different text objects
//      are different phrases too: spreadsheet applications place every cell by itself, and a
//      right-aligned number can end a space before the next cell's text begins. Leaders (four or
//      more dots, middle dots, ellipses or underscores, together or set with spaces between
//      them; glued to a label or a value they are cut off it first) part phrases and belong to
//      none, so "Total ........ 12.00" is a label and a value. A line of two or
//      more phrases may be a table row; a line of one may be a title, a paragraph line, a section
//      label or a merged header above a table.
//   4. Rules in one direction. Long vertical rules with no horizontal ones to close cells mark
//      column boundaries; horizontal rules of similar extent stacked down the page mark row
//      boundaries. Where such rules stand, a gap between two words that a rule passes through
//      splits phrases too, and a run of lines under horizontal rules becomes one table even when
//      its lines are single phrases.
//   5. Table regions. Consecutive lines that have two or more phrases (or lie between one-way
//      rules), with no wider vertical gap between them than two and a half of their line
//      pitch, make a candidate region. The single-phrase lines directly above such a run that
//      do not start at the run's left edge are merged header cells and belong to it; a region
//      whose phrases are long (prose in two columns) and hold no numbers is not a table.
//   6. Columns. In a region, an x position lies in a gap when at most a tenth of the region's
//      rows (and never a majority) have a phrase over it; every gap at least 2 points wide,
//      together with the vertical rules, gives a column boundary. So numbers of different widths
//      right-aligned in one column overlap and make one column, a label column's indented labels
//      stay in it, and a header cell that spans two columns does not close the gap between them.
//      Within its gap the boundary keeps clear of the few phrases that reach into the gap: after
//      those that come from the left column, before those that come from the right one. A
//      phrase wholly inside the gap (a heading) goes with the column that can hold it: not after
//      the right edge of right-aligned texts nor before the left edge of left-aligned ones, and
//      beside a right-aligned column it is that column's heading, set at the left of its cell
//      as a spreadsheet sets text. Otherwise the boundary is the gap's middle. A column that
//      fewer than three rows (or three tenths of them) use is a heading between two columns and
//      joins one of them by the same alignments, or by which of its two gaps is much narrower,
//      or as the table's other such headings do; one that neither side takes spans both. A
//      phrase takes the columns it overlaps by more than a third of their width or of its own:
//      one column normally, several for a merged header.
//   7. Rows. Every line is a row, except that the header lines above the first row that holds a
//      number, where they are at line pitch, make one header row (a wrapped header, "Amount" over
//      "(EUR)", becomes one cell of two lines), unless a line has a phrase that spans columns,
//      the two lines differ in bold, or neither line has its headings only in columns the other
//      fills (headings over headings, "Revenue" over "2023 2024"): such a line is a header row
//      of its own. A heading over headings that starts where the heading under it starts covers
//      the empty positions after it under which there are headings (a merged heading set at the
//      left). A header in bold ends at the first line that is not (a section label under it).
//      Between horizontal rules, all lines of a band make one row. Without a number anywhere, a
//      first row in bold over rows that are not is the header. A body line of fewer phrases than
//      the row next to it, all of them text, each in one column where that row has a text
//      aligned with it (left, right or centre), is a cell's wrapped text and joins that row when
//      it stands closer to it than rows stand to each other or leaves the first column empty
//      where the row fills it: under the row when the other cells stand on the first line, over
//      it when they stand on the last, with the nearer row where both would do. Such a line
//      under the region's last row belongs to the region too.
//   8. Blocks. The lines outside tables are split at the page's gutters: x bands at least 8
//      points wide that at most a twentieth of the lines cross, widest first, each kept while
//      every column it makes holds text of at least five lines (a single gutter, two columns,
//      lies in the middle two fifths of the page; more gutters in its middle three fifths). The
//      parts are then joined into a block while they follow at no more than 1.6 times their
//      size and overlap horizontally.
//   9. Reading order. Items are sorted by their top, except that in a page of several columns,
//      the items of each column follow those of the column to its left, up to the next item that
//      spans the columns.
//  10. Continued tables. A table that starts near the top of a page whose previous page ended in
//      a table with the same number of columns and edges within 6 points of each other carries
//      that table on; its first rows are dropped while they repeat that table's header. With
//      fewer columns (a column that is empty on this page), it carries the table on when each of
//      its columns holds its texts inside one of the earlier table's columns, in order; its
//      cells then take those columns' places and the empty column is filled with empty cells.
//      Rows that the page break sent on alone are too few to be found as a table there: a block
//      at the top of the page (after at most page furniture) whose every line keeps to the
//      earlier table's columns, word by word, with two columns or more filled and numbers where
//      that table's body has numbers, becomes a table in those columns and carries it on.
//
// Cases it does not handle: a producer that places every word of running text by itself makes
// each word a phrase, so two such lines of short words can pass for a table; a table whose columns
// are separated by less than two points and no rule; a wrapped cell of the first body row whose
// other cells stand on its last line (its first line reads as a header line), a wrapped line that
// is a lone number, and a wrapped label in the first column at the rows' own spacing (it reads
// as a section label); nested tables; tables set in rotated text; page columns of fewer than
// five lines, or whose gutter more than a twentieth of the lines cross; a table continued on the
// next page with more columns than on the page before (a column that is empty on the earlier
// page), or with fewer where the earlier table has rules; rows carried on alone under a ruled
// table or that fill only one of its columns; and leaders of hyphens or of fewer than four dots.

#include "page_structure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "chain_cluster.hpp"
#include "core/text.hpp"
#include "table_edges.hpp"
#include "text_lines.hpp"

namespace quorvane::extract {
namespace {

constexpr double word_gap = 3;          // as the page text: a wider gap ends a word
constexpr double line_tolerance = 3;    // tops that chain within this share a line
constexpr double phrase_gap_ems = 1.0;  // a gap wider than this many ems ends a phrase
constexpr double min_column_gap = 2;    // a gap between columns is at least this wide
constexpr double rule_min_length = 20;  // a one-way rule is at least this long
constexpr double continued_edge_tolerance = 6;
constexpr std::size_t max_columns = 64;  // wider is scattered text, not a table

bool is_blank(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (!is_white_space(decode_utf8(text, pos))) {
            return false;
        }
    }
    return true;
}

Box box_of(const Glyph& g) {
    return {g.x0, g.top, g.x1, g.bottom};
}

void extend(Box& box, const Box& other) {
    box.x0 = std::min(box.x0, other.x0);
    box.top = std::min(box.top, other.top);
    box.x1 = std::max(box.x1, other.x1);
    box.bottom = std::max(box.bottom, other.bottom);
}

bool finite(const Glyph& g) {
    return std::isfinite(g.x0) && std::isfinite(g.x1) && std::isfinite(g.top) &&
           std::isfinite(g.bottom) && std::isfinite(g.baseline) && std::isfinite(g.size);
}

double em_of(const LayoutWord& w, const std::vector<TextStyle>& styles) {
    const double size = styles[w.style].size;
    return size > 1 ? size : std::max(1.0, w.box.height());
}

// The page's styles, each once, and each glyph's index among them.
class StyleTable {
  public:
    StyleTable(const PageContent& page, std::vector<TextStyle>& styles) : styles_(styles) {
        of_glyph_.reserve(page.glyphs.size());
        for (const Glyph& g : page.glyphs) {
            TextStyle style;
            if (g.font < page.fonts.size()) {
                const FontFace& face = page.fonts[g.font];
                style.font = face.name;
                style.bold = face.bold;
                style.italic = face.italic;
            }
            style.size = std::isfinite(g.size) ? std::round(g.size * 10) / 10 : 0;
            style.colour = g.colour;
            of_glyph_.push_back(index_of(style));
        }
    }
    std::uint32_t of_glyph(std::size_t i) const { return of_glyph_[i]; }

  private:
    std::uint32_t index_of(const TextStyle& style) {
        const auto key =
            std::make_tuple(style.font, style.size, style.bold, style.italic, style.colour);
        const auto [it, added] = known_.emplace(key, static_cast<std::uint32_t>(styles_.size()));
        if (added) {
            styles_.push_back(style);
        }
        return it->second;
    }

    std::vector<TextStyle>& styles_;
    std::map<std::tuple<std::string, double, bool, bool, std::uint32_t>, std::uint32_t> known_;
    std::vector<std::uint32_t> of_glyph_;
};

// A glyph of a leader: the dots (or rule) that lead the eye from a label to its value.
bool is_leader_glyph(std::string_view text) {
    return text == "." || text == "\u00b7" || text == "\u2026" || text == "_";
}

constexpr std::size_t min_leader_glyphs = 4;  // fewer dots are an ellipsis or punctuation

// Whether a word is a leader, or a dot of one set with spaces between its dots.
bool is_leader_word(const LayoutWord& w, const PageContent& page) {
    return !w.glyphs.empty() && std::all_of(w.glyphs.begin(), w.glyphs.end(), [&](std::uint32_t g) {
        return is_leader_glyph(page.glyphs[g].text);
    });
}

// A leader set close to the label before it or the value after it is a word of its own, so that
// it can part them: "Total.........12.00" is "Total", the leader and "12.00".
std::vector<LayoutWord> split_leaders(const PageContent& page, std::vector<LayoutWord> words) {
    std::vector<LayoutWord> out;
    out.reserve(words.size());
    for (LayoutWord& w : words) {
        std::vector<std::pair<std::size_t, std::size_t>> parts;  // glyph ranges
        std::size_t start = 0;
        for (std::size_t i = 0; i < w.glyphs.size();) {
            std::size_t run = i;
            while (run < w.glyphs.size() && is_leader_glyph(page.glyphs[w.glyphs[run]].text)) {
                ++run;
            }
            if (run - i >= min_leader_glyphs && (i > 0 || run < w.glyphs.size())) {
                if (i > start) {
                    parts.emplace_back(start, i);
                }
                parts.emplace_back(i, run);
                start = run;
            }
            i = run > i ? run : i + 1;
        }
        if (parts.empty()) {
            out.push_back(std::move(w));
            continue;
        }
        if (start < w.glyphs.size()) {
            parts.emplace_back(start, w.glyphs.size());
        }
        for (const auto& [first, last] : parts) {
            LayoutWord part;
            part.baseline = w.baseline;
            part.style = w.style;
            part.run = page.glyphs[w.glyphs[first]].run;
            part.box = box_of(page.glyphs[w.glyphs[first]]);
            for (std::size_t i = first; i < last; ++i) {
                const Glyph& g = page.glyphs[w.glyphs[i]];
                extend(part.box, box_of(g));
                part.text += g.text;
                part.glyphs.push_back(w.glyphs[i]);
            }
            out.push_back(std::move(part));
        }
    }
    return out;
}

// Words of the given glyphs (indices into the page's), taken in reading order.
std::vector<LayoutWord> words_of(const PageContent& page, const StyleTable& styles,
                                 std::span<const std::uint32_t> indices) {
    std::vector<const Glyph*> pointers;
    pointers.reserve(indices.size());
    for (const std::uint32_t i : indices) {
        pointers.push_back(&page.glyphs[i]);
    }
    const Glyph* base = page.glyphs.data();
    std::vector<LayoutWord> words;
    std::vector<std::map<std::uint32_t, std::size_t>> counts;
    const Glyph* previous = nullptr;
    for (const Glyph* g : reading_order(pointers)) {
        if (is_blank(g->text)) {
            previous = nullptr;
            continue;
        }
        // Glyphs of two text objects that do not touch are two words, however close: a
        // right-aligned number and the text of the next cell often stand a space apart.
        const bool other_run =
            previous != nullptr && previous->run != g->run && std::abs(g->x0 - previous->x1) > 0.5;
        const bool starts =
            previous == nullptr || other_run || previous->upright != g->upright ||
            (g->upright ? g->x0 < previous->x0 || g->x0 > previous->x1 + word_gap ||
                              g->top > previous->top + word_gap
                        : g->top < previous->top || g->top > previous->bottom + word_gap ||
                              g->x0 > previous->x0 + word_gap);
        const auto index = static_cast<std::uint32_t>(g - base);
        if (starts) {
            LayoutWord& w = words.emplace_back();
            w.box = box_of(*g);
            w.baseline = g->baseline;
            w.run = g->run;
            counts.emplace_back();
        } else {
            extend(words.back().box, box_of(*g));
        }
        words.back().text += g->text;
        words.back().glyphs.push_back(index);
        ++counts.back()[styles.of_glyph(index)];
        previous = g;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i].style =
            std::max_element(counts[i].begin(), counts[i].end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
    }
    return split_leaders(page, std::move(words));
}

LayoutLine line_of(std::vector<LayoutWord> words) {
    LayoutLine line;
    std::stable_sort(words.begin(), words.end(),
                     [](const LayoutWord& a, const LayoutWord& b) { return a.box.x0 < b.box.x0; });
    line.box = words.front().box;
    std::map<double, std::size_t> baselines;
    for (const LayoutWord& w : words) {
        extend(line.box, w.box);
        ++baselines[w.baseline];
    }
    line.baseline =
        std::max_element(baselines.begin(), baselines.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    line.words = std::move(words);
    return line;
}

// Words into lines by their tops, top to bottom.
std::vector<LayoutLine> lines_of(std::vector<LayoutWord> words) {
    std::vector<LayoutLine> lines;
    if (words.empty()) {
        return lines;
    }
    std::vector<double> tops;
    tops.reserve(words.size());
    for (const LayoutWord& w : words) {
        tops.push_back(w.box.top);
    }
    const Clusters clusters = chain_cluster(tops, line_tolerance);
    std::vector<std::vector<LayoutWord>> grouped(clusters.count);
    for (std::size_t i = 0; i < words.size(); ++i) {
        grouped[clusters.of[i]].push_back(std::move(words[i]));
    }
    for (std::vector<LayoutWord>& group : grouped) {
        if (!group.empty()) {
            lines.push_back(line_of(std::move(group)));
        }
    }
    return lines;
}

std::string text_of(const std::vector<LayoutLine>& lines) {
    std::string text;
    for (const LayoutLine& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line.text();
    }
    return text;
}

// --- Rules in one direction --------------------------------------------------------------

struct OneWayRules {
    std::vector<Edge> vertical;    // long vertical rules, by position
    std::vector<Edge> horizontal;  // long horizontal rules, by position
};

// The rules whose position lies in [low, high].
std::span<const Edge> rules_within(const std::vector<Edge>& rules, double low, double high) {
    const auto first = std::lower_bound(rules.begin(), rules.end(), low,
                                        [](const Edge& e, double v) { return e.position < v; });
    const auto last = std::upper_bound(first, rules.end(), high,
                                       [](double v, const Edge& e) { return v < e.position; });
    return {first, last};
}

OneWayRules one_way_rules(const PageContent& page, const std::vector<Box>& ruled_tables) {
    OneWayRules rules;
    const auto inside_ruled = [&](const Edge& e) {
        for (const Box& t : ruled_tables) {
            const bool v = e.orientation == Edge::Orientation::vertical;
            const double x = v ? e.position : (e.start + e.end) / 2;
            const double y = v ? (e.start + e.end) / 2 : e.position;
            if (x >= t.x0 - 3 && x <= t.x1 + 3 && y >= t.top - 3 && y <= t.bottom + 3) {
                return true;
            }
        }
        return false;
    };
    for (const Edge& e : table_edges(page.paths)) {
        if (e.length() < rule_min_length || inside_ruled(e) || !std::isfinite(e.position)) {
            continue;
        }
        (e.orientation == Edge::Orientation::vertical ? rules.vertical : rules.horizontal)
            .push_back(e);
    }
    const auto by_position = [](const Edge& a, const Edge& b) { return a.position < b.position; };
    std::sort(rules.vertical.begin(), rules.vertical.end(), by_position);
    std::sort(rules.horizontal.begin(), rules.horizontal.end(), by_position);
    return rules;
}

bool rule_between(const OneWayRules& rules, double x_left, double x_right, double top,
                  double bottom) {
    for (const Edge& e : rules_within(rules.vertical, x_left, x_right)) {
        if (e.position > x_left && e.position < x_right && e.start <= bottom && e.end >= top) {
            return true;
        }
    }
    return false;
}

// --- Phrases ------------------------------------------------------------------------------

struct Phrase {
    Box box;
    std::vector<std::size_t> words;  // indices into the line's words
    bool numeric = false;
    bool year = false;  // a bare year, as column headings often are
    std::size_t word_count() const { return words.size(); }
};

// Whether a cell's text reads as an amount, a percentage or a date: digits with the usual
// punctuation and at most a currency sign or code around them.
bool looks_numeric(std::string_view text) {
    std::size_t digits = 0;
    std::size_t letters = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            ++letters;
        }
    }
    return digits > 0 && letters <= 3 && digits >= letters;
}

bool is_year(std::string_view text) {
    return text.size() == 4 && (text.starts_with("19") || text.starts_with("20")) &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<Phrase> phrases_of(const LayoutLine& line, const std::vector<TextStyle>& styles,
                               const OneWayRules& rules, const PageContent& page) {
    // Leaders part phrases and belong to none: a run of leader words (a leader set with spaces
    // between its dots) of enough dots, or one long enough alone.
    std::vector<bool> leader(line.words.size());
    for (std::size_t i = 0; i < line.words.size();) {
        std::size_t run = i;
        std::size_t dots = 0;
        while (run < line.words.size() && is_leader_word(line.words[run], page)) {
            dots += line.words[run].glyphs.size();
            ++run;
        }
        if (dots >= min_leader_glyphs) {
            std::fill(leader.begin() + static_cast<std::ptrdiff_t>(i),
                      leader.begin() + static_cast<std::ptrdiff_t>(run), true);
        }
        i = run > i ? run : i + 1;
    }
    std::vector<Phrase> phrases;
    bool after_leader = false;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const LayoutWord& w = line.words[i];
        if (leader[i]) {
            after_leader = true;
            continue;
        }
        bool starts = phrases.empty() || after_leader;
        after_leader = false;
        if (!starts) {
            const LayoutWord& prev = line.words[i - 1];
            const double gap = w.box.x0 - prev.box.x1;
            const double em = std::max(em_of(w, styles), em_of(prev, styles));
            starts = gap > phrase_gap_ems * em || (w.run != prev.run && gap > 0.5) ||
                     rule_between(rules, prev.box.x1, w.box.x0, line.box.top, line.box.bottom);
        }
        if (starts) {
            phrases.push_back({w.box, {i}, false});
        } else {
            extend(phrases.back().box, w.box);
            phrases.back().words.push_back(i);
        }
    }
    for (Phrase& p : phrases) {
        std::string text;
        for (const std::size_t i : p.words) {
            text += line.words[i].text;
        }
        p.numeric = looks_numeric(text);
        p.year = is_year(text);
    }
    return phrases;
}

// --- Unruled tables -----------------------------------------------------------------------

struct PhrasedLine {
    const LayoutLine* line;
    std::vector<Phrase> phrases;
    bool in_table = false;
};

// The median step between the baselines of the last few lines.
double pitch_of(std::span<const PhrasedLine> lines) {
    constexpr std::size_t window = 9;
    if (lines.size() > window) {
        lines = lines.subspan(lines.size() - window);
    }
    std::vector<double> steps;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        steps.push_back(lines[i].line->baseline - lines[i - 1].line->baseline);
    }
    if (steps.empty()) {
        return lines.empty() ? 0 : lines.front().line->box.height() * 1.2;
    }
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                     steps.end());
    return steps[steps.size() / 2];
}

// A column boundary: a rule, or the middle of a gap between the texts of two columns.
struct Boundary {
    double x = 0;
    double gap = 0;  // the width of the gap
    bool ruled = false;
};

std::vector<double> positions_of(const std::vector<Boundary>& bounds) {
    std::vector<double> out;
    out.reserve(bounds.size());
    for (const Boundary& b : bounds) {
        out.push_back(b.x);
    }
    return out;
}

// How the texts of one column are aligned: left when most of them start at one x, right when
// most of them end at one. Texts of one width do both; numbers of one width are taken as
// right-aligned, as numbers mostly are.
enum class TextAlignment { at_left, at_right, unknown };

TextAlignment alignment_of(std::vector<double> starts, std::vector<double> ends, bool numbers) {
    const auto agree = [](std::vector<double>& xs) {
        std::sort(xs.begin(), xs.end());
        std::size_t best = 0;
        for (std::size_t a = 0, b = 0; b < xs.size(); ++b) {
            while (xs[b] - xs[a] > 1.5) {
                ++a;
            }
            best = std::max(best, b - a + 1);
        }
        return best * 5 >= xs.size() * 4;
    };
    if (starts.size() < 2) {
        return TextAlignment::unknown;
    }
    const bool left_edge = agree(starts);
    const bool right_edge = agree(ends);
    if (left_edge && right_edge && numbers) {
        return TextAlignment::at_right;
    }
    if (left_edge == right_edge) {
        return TextAlignment::unknown;
    }
    return left_edge ? TextAlignment::at_left : TextAlignment::at_right;
}

// The alignment of the texts of rows of several phrases whose centres lie between x0 and x1.
TextAlignment alignment_between(std::span<const PhrasedLine> rows, double x0, double x1) {
    std::vector<double> starts;
    std::vector<double> ends;
    std::size_t numbers = 0;
    for (const PhrasedLine& row : rows) {
        for (const Phrase& p : row.phrases) {
            const double centre = (p.box.x0 + p.box.x1) / 2;
            if (row.phrases.size() >= 2 && centre > x0 && centre < x1) {
                starts.push_back(p.box.x0);
                ends.push_back(p.box.x1);
                numbers += p.numeric ? 1 : 0;
            }
        }
    }
    const bool mostly_numbers = numbers * 2 > starts.size();
    return alignment_of(std::move(starts), std::move(ends), mostly_numbers);
}

// Where the boundary of a gap [g0, g1] between the texts of two columns lies; `left_column`
// and `right_column` are the alignments of the columns on either side. The few phrases that
// cross into the gap (headings, mostly, and the widest texts) decide: one that reaches in from
// the left column keeps the boundary after it, one that reaches in from the right column keeps
// it before it. A phrase wholly inside the gap is a heading set at the left of its column, as a
// spreadsheet sets text beside right-aligned numbers, unless the column to its right starts
// its texts where the gap ends; one that neither column can hold (after right-aligned texts,
// before left-aligned ones) spans both.
double boundary_in_gap(std::span<const PhrasedLine> rows, double g0, double g1,
                       TextAlignment left_column, TextAlignment right_column) {
    double low = g0;   // the boundary lies after this
    double high = g1;  // and before this
    double inside_start = HUGE_VAL;
    double inside_end = -HUGE_VAL;
    for (const PhrasedLine& row : rows) {
        if (row.phrases.size() < 2) {
            continue;
        }
        for (const Phrase& p : row.phrases) {
            if (p.box.x1 <= g0 || p.box.x0 >= g1) {
                continue;
            }
            const bool from_left = p.box.x0 <= g0 + 1;
            const bool from_right = p.box.x1 >= g1 - 1;
            if (from_left && !from_right) {
                low = std::max(low, p.box.x1);
            } else if (from_right && !from_left) {
                high = std::min(high, p.box.x0);
            } else if (!from_left) {
                inside_start = std::min(inside_start, p.box.x0);
                inside_end = std::max(inside_end, p.box.x1);
            }
        }
    }
    if (low >= high) {
        return (g0 + g1) / 2;  // phrases from both sides overlap: nothing to keep apart
    }
    if (inside_start > inside_end || inside_start < low || inside_end > high) {
        return (low + high) / 2;
    }
    const bool left_right = left_column == TextAlignment::at_right;
    const bool right_left = right_column == TextAlignment::at_left;
    if (right_left && !left_right) {
        return (inside_end + high) / 2;
    }
    if (!right_left && (left_right || right_column == TextAlignment::at_right)) {
        return (low + inside_start) / 2;
    }
    return (low + high) / 2;
}

// The column boundaries of a region: the middle of every gap that few rows' phrases cross.
std::vector<double> column_boundaries(std::span<const PhrasedLine> rows, const OneWayRules& rules,
                                      double top, double bottom) {
    std::vector<std::pair<double, int>> events;
    std::size_t counted = 0;
    double left = HUGE_VAL;
    double right = -HUGE_VAL;
    for (const PhrasedLine& row : rows) {
        left = std::min(left, row.line->box.x0);
        right = std::max(right, row.line->box.x1);
        if (row.phrases.size() < 2) {
            continue;
        }
        ++counted;
        for (const Phrase& p : row.phrases) {
            events.emplace_back(p.box.x0, +1);
            events.emplace_back(p.box.x1, -1);
        }
    }
    std::vector<double> ruled;
    for (const Edge& e : rules_within(rules.vertical, left, right)) {
        if (e.start <= bottom && e.end >= top && e.position > left + min_column_gap &&
            e.position < right - min_column_gap) {
            ruled.push_back(e.position);
        }
    }
    std::sort(ruled.begin(), ruled.end());
    std::vector<Boundary> bounds;
    for (const double x : ruled) {
        bounds.push_back({x, 0, true});
    }
    std::sort(events.begin(), events.end());
    const auto allowed = static_cast<int>(std::min<std::size_t>(counted / 10, (counted - 1) / 2));
    int depth = 0;
    double gap_start = NAN;
    std::vector<std::pair<double, double>> gaps;
    for (const auto& [x, step] : events) {
        const int before = depth;
        depth += step;
        if (before > allowed && depth <= allowed) {
            gap_start = x;
        } else if (before <= allowed && depth > allowed && !std::isnan(gap_start)) {
            // A gap with a rule in it is that rule's boundary.
            const auto rule = std::lower_bound(ruled.begin(), ruled.end(), gap_start - 1);
            const bool has_rule = rule != ruled.end() && *rule <= x + 1;
            if (x - gap_start >= min_column_gap && gap_start > left && x < right && !has_rule) {
                gaps.emplace_back(gap_start, x);
            }
            gap_start = NAN;
        }
    }
    for (std::size_t g = 0; g < gaps.size(); ++g) {
        const auto [g0, g1] = gaps[g];
        const double left_start = g == 0 ? left : gaps[g - 1].second;
        const double right_end = g + 1 == gaps.size() ? right : gaps[g + 1].first;
        bounds.push_back({boundary_in_gap(rows, g0, g1, alignment_between(rows, left_start, g0),
                                          alignment_between(rows, g1, right_end)),
                          g1 - g0, false});
    }
    std::sort(bounds.begin(), bounds.end(),
              [](const Boundary& a, const Boundary& b) { return a.x < b.x; });
    // Rules and gaps that mark the same boundary count once.
    std::vector<Boundary> merged;
    for (const Boundary& b : bounds) {
        if (merged.empty() || b.x - merged.back().x > min_column_gap * 2) {
            merged.push_back(b);
        } else if (b.ruled) {
            merged.back() = b;
        }
    }
    if (merged.size() + 1 > max_columns) {
        return positions_of(merged);  // not a table; no need to look closer
    }
    // A column that only a few rows use is no column: a heading standing in the gap between
    // the texts of two columns. It joins the column whose alignment leaves room for it (see
    // side_of); where both do, one set close after the left column's widest text is
    // left-aligned in the column to its right and one close before the right column's text
    // belongs to the left column; one that no column takes belongs to both (a heading over two
    // columns). A table sets its headings alike, so where some of them show which side they
    // keep to, a free one keeps to that side too.
    const auto rows_in = [&](double x0, double x1) {
        std::size_t n = 0;
        for (const PhrasedLine& row : rows) {
            n += std::any_of(row.phrases.begin(), row.phrases.end(),
                             [&](const Phrase& p) {
                                 const double centre = (p.box.x0 + p.box.x1) / 2;
                                 return centre > x0 && centre < x1;
                             })
                     ? 1
                     : 0;
        }
        return n;
    };
    const std::size_t needed = std::min(counted, std::max<std::size_t>(3, counted * 3 / 10));
    const auto sparse = [&](std::size_t c) {
        return !merged[c].ruled && !merged[c + 1].ruled &&
               rows_in(merged[c].x, merged[c + 1].x) < needed;
    };
    enum class Side { to_left, to_right, free, across };
    const auto side_of = [&](std::size_t c) {
        // A heading can neither follow the right edge of a right-aligned column to its left nor
        // come before the left edge of a left-aligned column to its right; beside the empty
        // left part of a right-aligned column it is that column's heading.
        const double outer_left = c == 0 ? left : merged[c - 1].x;
        const double outer_right = c + 2 < merged.size() ? merged[c + 2].x : right;
        const TextAlignment on_left = alignment_between(rows, outer_left, merged[c].x);
        const TextAlignment on_right = alignment_between(rows, merged[c + 1].x, outer_right);
        const bool may_left = on_left != TextAlignment::at_right;
        const bool may_right = on_right != TextAlignment::at_left;
        if (!may_left && !may_right) {
            return Side::across;
        }
        if (may_left != may_right || on_right == TextAlignment::at_right) {
            return may_right ? Side::to_right : Side::to_left;
        }
        const double before = merged[c].gap;
        const double after = merged[c + 1].gap;
        if (before * 2 <= after) {
            return Side::to_right;
        }
        if (after * 2 <= before) {
            return Side::to_left;
        }
        return Side::free;
    };
    std::size_t to_right = 0;
    std::size_t to_left = 0;
    for (std::size_t c = 0; c + 1 < merged.size(); ++c) {
        if (sparse(c)) {
            const Side side = side_of(c);
            to_right += side == Side::to_right ? 1 : 0;
            to_left += side == Side::to_left ? 1 : 0;
        }
    }
    for (std::size_t c = 0; c + 1 < merged.size();) {
        if (!sparse(c)) {
            ++c;
            continue;
        }
        Side side = side_of(c);
        if (side == Side::free && (to_right == 0) != (to_left == 0)) {
            side = to_right > 0 ? Side::to_right : Side::to_left;
        }
        if (side == Side::to_right) {
            merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(c) + 1);
        } else if (side == Side::to_left) {
            merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(c));
        } else {
            merged[c] = {(merged[c].x + merged[c + 1].x) / 2, 0, false};
            merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(c) + 1);
        }
    }
    return positions_of(merged);
}

// The columns [first, last] a box takes among the boundaries.
std::pair<std::size_t, std::size_t> columns_of(const Box& box, const std::vector<double>& edges) {
    std::size_t first = edges.size();
    std::size_t last = 0;
    for (std::size_t c = 0; c + 1 < edges.size(); ++c) {
        const double overlap = std::min(box.x1, edges[c + 1]) - std::max(box.x0, edges[c]);
        const double column = edges[c + 1] - edges[c];
        if (overlap > 0 && (overlap > column / 3 || overlap > box.width() / 3)) {
            first = std::min(first, c);
            last = std::max(last, c);
        }
    }
    if (first == edges.size()) {
        // Nothing overlaps enough: the column of the box's centre.
        const double centre = (box.x0 + box.x1) / 2;
        std::size_t c = 0;
        while (c + 2 < edges.size() && centre >= edges[c + 1]) {
            ++c;
        }
        return {c, c};
    }
    return {first, last};
}

struct DraftRow {
    std::vector<const PhrasedLine*> lines;
    bool header = false;
};

bool has_number(const PhrasedLine& line) {
    return std::any_of(line.phrases.begin(), line.phrases.end(),
                       [](const Phrase& p) { return p.numeric && !p.year; });
}

bool is_bold_line(const PhrasedLine& line, const std::vector<TextStyle>& styles) {
    return std::all_of(line.line->words.begin(), line.line->words.end(),
                       [&](const LayoutWord& w) { return styles[w.style].bold; });
}

// The line of a row with the most phrases: the one that holds its cells' first lines.
const PhrasedLine& fullest_line(const DraftRow& row) {
    return **std::max_element(row.lines.begin(), row.lines.end(),
                              [](const PhrasedLine* a, const PhrasedLine* b) {
                                  return a->phrases.size() < b->phrases.size();
                              });
}

// Whether `part` is a line of text wrapped in cells of the row whose fullest line is `whole`:
// each of its phrases is text in one column where `whole` has text aligned with it (at the
// left, right or centre), and it follows the row's nearest line (`step` away) more closely than
// rows follow each other, or leaves the first column empty where the row fills it (a new row
// starts with its first column: a date, a code, a label).
bool wraps_into(const PhrasedLine& part, const PhrasedLine& whole, double step, double row_step,
                const std::vector<double>& edges) {
    if (part.phrases.size() >= whole.phrases.size()) {
        return false;
    }
    const auto one_column = [&](const Phrase& p) -> std::optional<std::size_t> {
        const auto [a, b] = columns_of(p.box, edges);
        return a == b ? std::optional<std::size_t>(a) : std::nullopt;
    };
    bool in_first = false;
    for (const Phrase& p : part.phrases) {
        const std::optional<std::size_t> column = one_column(p);
        if (!column || (p.numeric && p.word_count() == 1)) {
            return false;
        }
        in_first = in_first || *column == 0;
        const bool above =
            std::any_of(whole.phrases.begin(), whole.phrases.end(), [&](const Phrase& q) {
                const bool aligned = std::abs(q.box.x0 - p.box.x0) <= 2 ||
                                     std::abs(q.box.x1 - p.box.x1) <= 2 ||
                                     std::abs(q.box.x0 + q.box.x1 - p.box.x0 - p.box.x1) <= 4;
                return aligned && !(q.numeric && q.word_count() == 1) && one_column(q) == column;
            });
        if (!above) {
            return false;
        }
    }
    const bool whole_in_first = std::any_of(whole.phrases.begin(), whole.phrases.end(),
                                            [&](const Phrase& q) { return one_column(q) == 0; });
    return step < 0.85 * row_step || (!in_first && whole_in_first);
}

// Body rows whose text wraps over several lines inside their cells: each line that wraps into
// the row above it (the other cells on the row's first line) or, failing that, into the row
// below it (the other cells on its last line) joins that row.
std::vector<DraftRow> join_wrapped_lines(std::vector<DraftRow> rows, std::size_t header_count,
                                         const std::vector<double>& edges) {
    std::vector<double> steps;
    for (std::size_t r = header_count + 1; r < rows.size(); ++r) {
        steps.push_back(rows[r].lines.front()->line->baseline -
                        rows[r - 1].lines.back()->line->baseline);
    }
    if (steps.size() < 2) {
        return rows;
    }
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                     steps.end());
    const double row_step = steps[steps.size() / 2];
    std::vector<DraftRow> joined(rows.begin(),
                                 rows.begin() + static_cast<std::ptrdiff_t>(header_count));
    for (std::size_t r = header_count; r < rows.size(); ++r) {
        const PhrasedLine& line = *rows[r].lines.front();
        // Where it could wrap both ways, it goes with the nearer row.
        double up = HUGE_VAL;
        double down = HUGE_VAL;
        if (rows[r].lines.size() == 1 && joined.size() > header_count) {
            const double step = line.line->baseline - joined.back().lines.back()->line->baseline;
            up = wraps_into(line, fullest_line(joined.back()), step, row_step, edges) ? step
                                                                                      : HUGE_VAL;
        }
        if (rows[r].lines.size() == 1 && r + 1 < rows.size() && rows[r + 1].lines.size() == 1) {
            const PhrasedLine& below = *rows[r + 1].lines.front();
            const double step = below.line->baseline - line.line->baseline;
            down = wraps_into(line, below, step, row_step, edges) ? step : HUGE_VAL;
        }
        if (up < HUGE_VAL && up <= down) {
            joined.back().lines.push_back(&line);
            continue;
        }
        if (down < HUGE_VAL) {
            rows[r + 1].lines.insert(rows[r + 1].lines.begin(), &line);
            continue;
        }
        joined.push_back(std::move(rows[r]));
    }
    return joined;
}

// Which positions of a grid of `rows` by `columns` the cells cover (each cell in its one row).
std::vector<std::vector<bool>> covered_positions(const std::vector<LayoutCell>& cells,
                                                 std::size_t rows, std::size_t columns) {
    std::vector<std::vector<bool>> taken(rows, std::vector<bool>(columns));
    for (const LayoutCell& c : cells) {
        for (std::size_t k = c.column; k < c.column + c.column_span; ++k) {
            taken[c.row][k] = true;
        }
    }
    return taken;
}

// Each position that no cell covers becomes an empty cell of its own, with the box
// `box_of(row, column)` gives it; then the cells in reading order, row by row.
template <class BoxOf>
void add_empty_cells(std::vector<LayoutCell>& cells, const std::vector<std::vector<bool>>& taken,
                     BoxOf box_of) {
    for (std::size_t r = 0; r < taken.size(); ++r) {
        for (std::size_t c = 0; c < taken[r].size(); ++c) {
            if (!taken[r][c]) {
                LayoutCell cell;
                cell.row = r;
                cell.column = c;
                cell.box = box_of(r, c);
                cells.push_back(std::move(cell));
            }
        }
    }
    std::stable_sort(cells.begin(), cells.end(), [](const LayoutCell& a, const LayoutCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
}

// Builds the table of a region of lines, or nothing when the region is not a table.
std::optional<LayoutTable> table_of(std::span<PhrasedLine> region,
                                    const std::vector<TextStyle>& styles, const OneWayRules& rules,
                                    bool ruled_rows) {
    const double top = region.front().line->box.top;
    const double bottom = region.back().line->box.bottom;
    std::vector<double> inner = column_boundaries(region, rules, top, bottom);
    if (inner.empty() || inner.size() + 1 > max_columns) {
        return std::nullopt;
    }
    // Two columns of prose are not a table: a table's cells are short or numbers.
    std::size_t phrases = 0;
    std::size_t long_phrases = 0;
    std::size_t numbers = 0;
    for (const PhrasedLine& l : region) {
        for (const Phrase& p : l.phrases) {
            ++phrases;
            long_phrases += p.word_count() > 5 ? 1 : 0;
            numbers += p.numeric ? 1 : 0;
        }
    }
    if (numbers == 0 && long_phrases * 3 > phrases) {
        return std::nullopt;
    }

    LayoutTable table;
    table.rules =
        rules.vertical.empty() ? LayoutTable::Rules::none : LayoutTable::Rules::columns_only;
    table.box = region.front().line->box;
    for (const PhrasedLine& l : region) {
        extend(table.box, l.line->box);
    }
    table.column_edges.push_back(table.box.x0);
    for (const double b : inner) {
        table.column_edges.push_back(b);
    }
    table.column_edges.push_back(table.box.x1);
    table.column_count = table.column_edges.size() - 1;

    // Rows: lines, with header lines and ruled bands joined.
    std::vector<DraftRow> rows;
    if (ruled_rows) {
        table.rules = table.rules == LayoutTable::Rules::columns_only
                          ? LayoutTable::Rules::full
                          : LayoutTable::Rules::rows_only;
        std::vector<double> ys;
        for (const Edge& e : rules_within(rules.horizontal, top - 12, bottom + 12)) {
            if (e.position >= top - 12 && e.position <= bottom + 12 &&
                e.start <= table.box.x0 + 12 && e.end >= table.box.x1 - 12) {
                ys.push_back(e.position);
            }
        }
        std::sort(ys.begin(), ys.end());
        std::map<std::size_t, DraftRow> bands;
        for (const PhrasedLine& l : region) {
            const double y = (l.line->box.top + l.line->box.bottom) / 2;
            const auto band =
                static_cast<std::size_t>(std::upper_bound(ys.begin(), ys.end(), y) - ys.begin());
            bands[band].lines.push_back(&l);
        }
        for (auto& [band, row] : bands) {
            rows.push_back(std::move(row));
        }
    } else {
        for (const PhrasedLine& l : region) {
            rows.push_back({{&l}, false});
        }
    }
    // Header: the rows above the first with a number.
    std::size_t first_number = rows.size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (std::any_of(rows[r].lines.begin(), rows[r].lines.end(),
                        [](const PhrasedLine* l) { return has_number(*l); })) {
            first_number = r;
            break;
        }
    }
    std::size_t header_count = 0;
    if (first_number > 0 && first_number < rows.size()) {
        header_count = first_number;
        // A header in bold ends where the bold ends: a plain line under it is a section label.
        if (is_bold_line(*rows[0].lines[0], styles)) {
            std::size_t bold = 1;
            while (bold < header_count && is_bold_line(*rows[bold].lines[0], styles)) {
                ++bold;
            }
            header_count = bold;
        }
    } else if (first_number == rows.size() && rows.size() > 1 &&
               is_bold_line(*rows[0].lines[0], styles) &&
               !is_bold_line(*rows[1].lines[0], styles)) {
        header_count = 1;
    }
    // Header lines at line pitch join into one row (a heading wrapped over two lines), but a
    // line with a spanning phrase stays apart, and so do two lines of which neither has its
    // headings only in columns the other fills: headings over headings.
    const auto spans = [&](const PhrasedLine& l) {
        for (const Phrase& p : l.phrases) {
            const auto [a, b] = columns_of(p.box, table.column_edges);
            if (b > a) {
                return true;
            }
        }
        return false;
    };
    const auto filled = [&](const PhrasedLine& l) {
        std::vector<bool> used(table.column_count);
        for (const Phrase& p : l.phrases) {
            used[columns_of(p.box, table.column_edges).first] = true;
        }
        return used;
    };
    const auto nested = [&](const PhrasedLine& a, const PhrasedLine& b) {
        const std::vector<bool> in_a = filled(a);
        const std::vector<bool> in_b = filled(b);
        bool a_in_b = true;
        bool b_in_a = true;
        for (std::size_t c = 0; c < table.column_count; ++c) {
            a_in_b = a_in_b && (!in_a[c] || in_b[c]);
            b_in_a = b_in_a && (!in_b[c] || in_a[c]);
        }
        return a_in_b || b_in_a;
    };
    if (!ruled_rows && header_count > 1) {
        std::vector<DraftRow> header;
        for (std::size_t r = 0; r < header_count; ++r) {
            const PhrasedLine& l = *rows[r].lines[0];
            const bool joins =
                !header.empty() && !spans(l) && !spans(*header.back().lines.back()) &&
                nested(l, *header.back().lines.back()) &&
                is_bold_line(l, styles) == is_bold_line(*header.back().lines.back(), styles);
            if (joins) {
                header.back().lines.push_back(&l);
            } else {
                header.push_back(rows[r]);
            }
        }
        const std::size_t joined = header.size();
        header.insert(
            header.end(),
            std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(header_count)),
            std::make_move_iterator(rows.end()));
        rows = std::move(header);
        header_count = joined;
    }
    if (!ruled_rows) {
        rows = join_wrapped_lines(std::move(rows), header_count, table.column_edges);
    }
    table.header_rows = header_count;
    table.row_count = rows.size();

    // Cells: the phrases of each row, gathered per column span.
    std::vector<LayoutCell> cells;
    cells.reserve(table.row_count * table.column_count);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        struct Piece {
            std::size_t first, last;
            Box box;
            std::vector<LayoutWord> words;
        };
        std::vector<Piece> pieces;
        for (const PhrasedLine* l : rows[r].lines) {
            for (const Phrase& p : l->phrases) {
                const auto [a, b] = columns_of(p.box, table.column_edges);
                std::vector<LayoutWord> words;
                for (const std::size_t w : p.words) {
                    words.push_back(l->line->words[w]);
                }
                pieces.push_back({a, b, p.box, std::move(words)});
            }
        }
        // Pieces that share a column join into one cell spanning all their columns.
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& x, const Piece& y) { return x.first < y.first; });
        std::vector<Piece> joined;
        for (Piece& p : pieces) {
            if (!joined.empty() && p.first <= joined.back().last) {
                Piece& j = joined.back();
                j.last = std::max(j.last, p.last);
                extend(j.box, p.box);
                for (LayoutWord& w : p.words) {
                    j.words.push_back(std::move(w));
                }
            } else {
                joined.push_back(std::move(p));
            }
        }
        for (Piece& p : joined) {
            LayoutCell cell;
            cell.row = r;
            cell.column = p.first;
            cell.column_span = p.last - p.first + 1;
            cell.box = p.box;
            cell.lines = lines_of(std::move(p.words));
            cell.text = text_of(cell.lines);
            cells.push_back(std::move(cell));
        }
    }
    std::vector<std::vector<bool>> taken =
        covered_positions(cells, table.row_count, table.column_count);
    // A heading over headings that starts where the heading under it starts, and is followed by
    // empty positions of its row, covers them where the row under it has headings: a heading
    // merged over its columns and set at the left of the first.
    if (!ruled_rows) {
        const auto starts_below = [&](const LayoutCell& above) {
            return std::any_of(cells.begin(), cells.end(), [&](const LayoutCell& c) {
                return c.row == above.row + 1 && c.column == above.column &&
                       std::abs(c.box.x0 - above.box.x0) <= 1.5;
            });
        };
        for (LayoutCell& c : cells) {
            if (c.row + 1 >= header_count || c.column_span > 1 || !starts_below(c)) {
                continue;
            }
            std::size_t end = c.column + c.column_span;
            while (end < table.column_count && !taken[c.row][end] && taken[c.row + 1][end]) {
                taken[c.row][end] = true;
                ++end;
            }
            c.column_span = end - c.column;
        }
    }
    // Empty positions become empty cells of their own, their boxes set from the grid below.
    add_empty_cells(cells, taken, [](std::size_t, std::size_t) { return Box{}; });
    // Row edges from the lines; empty cells' boxes from the grid.
    table.row_edges.push_back(table.box.top);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const double above = rows[r - 1].lines.back()->line->box.bottom;
        const double below = rows[r].lines.front()->line->box.top;
        table.row_edges.push_back((above + below) / 2);
    }
    table.row_edges.push_back(table.box.bottom);
    for (LayoutCell& c : cells) {
        if (c.text.empty()) {
            c.box = {table.column_edges[c.column], table.row_edges[c.row],
                     table.column_edges[c.column + c.column_span], table.row_edges[c.row + 1]};
        }
    }
    table.cells = std::move(cells);
    return table;
}

// Finds the unruled (and one-way ruled) tables among the lines and marks their lines.
std::vector<LayoutTable> unruled_tables(std::vector<PhrasedLine>& lines,
                                        const std::vector<TextStyle>& styles,
                                        const OneWayRules& rules,
                                        const std::function<void()>& checkpoint) {
    std::vector<LayoutTable> tables;
    const auto under_row_rules = [&](const PhrasedLine& l) {
        std::size_t above = 0;
        std::size_t below = 0;
        for (const Edge& e :
             rules_within(rules.horizontal, l.line->box.top - 30, l.line->box.bottom + 30)) {
            if (e.start <= l.line->box.x0 + 3 && e.end >= l.line->box.x1 - 3) {
                const double y = e.position;
                above += y <= l.line->box.top + 1 && y >= l.line->box.top - 30 ? 1 : 0;
                below += y >= l.line->box.bottom - 1 && y <= l.line->box.bottom + 30 ? 1 : 0;
            }
        }
        return above > 0 && below > 0;
    };
    std::size_t i = 0;
    while (i < lines.size()) {
        if (checkpoint) {
            checkpoint();
        }
        const bool ruled = under_row_rules(lines[i]);
        if (lines[i].phrases.size() < 2 && !ruled) {
            ++i;
            continue;
        }
        // A run of candidate rows, each within reach of the one before.
        std::size_t end = i + 1;
        const double size = lines[i].line->box.height();
        while (end < lines.size()) {
            const PhrasedLine& next = lines[end];
            const double step = next.line->baseline - lines[end - 1].line->baseline;
            const double reach =
                std::max(2.5 * pitch_of(std::span(lines).subspan(i, end - i)), 2.5 * size);
            const bool candidate = next.phrases.size() >= 2 || (ruled && under_row_rules(next));
            // A single phrase between rows that stays inside the table's columns is a section
            // label or a wrapped cell; it belongs when a row follows it.
            const bool label = next.phrases.size() == 1 && end + 1 < lines.size() &&
                               lines[end + 1].phrases.size() >= 2 &&
                               lines[end + 1].line->baseline - next.line->baseline < reach &&
                               next.line->box.x1 <= lines[i].line->box.x1 + size;
            // So does one close under the last row that is aligned with a text of it: the last
            // row's cell wrapped.
            const PhrasedLine& last = lines[end - 1];
            const bool wrapped =
                next.phrases.size() == 1 && last.phrases.size() >= 2 &&
                step < 0.85 * pitch_of(std::span(lines).subspan(i, end - i)) &&
                std::any_of(last.phrases.begin(), last.phrases.end(), [&](const Phrase& p) {
                    return !p.numeric && (std::abs(p.box.x0 - next.phrases[0].box.x0) <= 2 ||
                                          std::abs(p.box.x1 - next.phrases[0].box.x1) <= 2);
                });
            if (step > reach || !(candidate || label || wrapped)) {
                break;
            }
            ++end;
        }
        std::size_t multi = 0;
        for (std::size_t k = i; k < end; ++k) {
            multi += lines[k].phrases.size() >= 2 ? 1 : 0;
        }
        if (multi < 2 && !(ruled && end - i >= 2)) {
            i = end;
            continue;
        }
        // Merged header cells directly above: single phrases that do not start at the left.
        std::size_t start = i;
        while (start > 0 && !lines[start - 1].in_table && lines[start - 1].phrases.size() == 1) {
            const PhrasedLine& above = lines[start - 1];
            const double step = lines[start].line->baseline - above.line->baseline;
            if (step > 1.6 * std::max(size, above.line->box.height()) ||
                above.line->box.x0 < lines[i].line->box.x0 + 2 * size ||
                above.line->box.x1 > lines[i].line->box.x1 + size || has_number(above)) {
                break;
            }
            --start;
        }
        std::optional<LayoutTable> table =
            table_of(std::span(lines).subspan(start, end - start), styles, rules, ruled);
        if (table) {
            for (std::size_t k = start; k < end; ++k) {
                lines[k].in_table = true;
            }
            tables.push_back(std::move(*table));
        }
        i = end;
    }
    return tables;
}

// --- Ruled tables -------------------------------------------------------------------------

// A ruled table's header: the rows above the first that holds a number, or a first row in bold
// over rows that are not.
std::size_t ruled_header_rows(const LayoutTable& table, const std::vector<TextStyle>& styles) {
    std::vector<bool> numeric(table.row_count);
    std::vector<int> bold(table.row_count, -1);  // -1 no words, 0 not all bold, 1 all bold
    for (const LayoutCell& c : table.cells) {
        numeric[c.row] = numeric[c.row] || (looks_numeric(c.text) && !is_year(c.text));
        for (const LayoutLine& l : c.lines) {
            for (const LayoutWord& w : l.words) {
                const int b = styles[w.style].bold ? 1 : 0;
                bold[c.row] = bold[c.row] < 0 ? b : std::min(bold[c.row], b);
            }
        }
    }
    const auto first_number =
        static_cast<std::size_t>(std::find(numeric.begin(), numeric.end(), true) - numeric.begin());
    if (first_number > 0 && first_number < table.row_count && first_number <= 3) {
        return first_number;
    }
    if (table.row_count > 1 && bold[0] == 1 && bold[1] == 0) {
        return 1;
    }
    return 0;
}

// The page's glyphs by the height of their centres, so that a cell looks only at its band.
class GlyphIndex {
  public:
    explicit GlyphIndex(const std::vector<Glyph>& glyphs) {
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const double y = (glyphs[i].top + glyphs[i].bottom) / 2;
            const double x = (glyphs[i].x0 + glyphs[i].x1) / 2;
            if (std::isfinite(y) && std::isfinite(x)) {
                entries_.push_back({y, x, static_cast<std::uint32_t>(i)});
            }
        }
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.y < b.y; });
    }
    // The glyphs whose centres lie in the half-open box, by index.
    std::vector<std::uint32_t> inside(const CellBox& box) const {
        const auto first = std::lower_bound(entries_.begin(), entries_.end(), box.top,
                                            [](const Entry& e, double y) { return e.y < y; });
        std::vector<std::uint32_t> found;
        for (auto it = first; it != entries_.end() && it->y < box.bottom; ++it) {
            if (it->x >= box.x0 && it->x < box.x1) {
                found.push_back(it->index);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    struct Entry {
        double y;
        double x;
        std::uint32_t index;
    };
    std::vector<Entry> entries_;
};

LayoutTable ruled_table(const std::vector<RuledCell>& ruled, const PageContent& page,
                        const GlyphIndex& by_height, const StyleTable& styles,
                        const std::vector<TextStyle>& styles_list, std::vector<bool>& used) {
    LayoutTable table;
    table.rules = LayoutTable::Rules::full;
    std::set<double> lefts;
    std::set<double> tops;
    double right = -HUGE_VAL;
    double bottom = -HUGE_VAL;
    for (const RuledCell& c : ruled) {
        lefts.insert(c.box.x0);
        tops.insert(c.box.top);
        right = std::max(right, c.box.x1);
        bottom = std::max(bottom, c.box.bottom);
    }
    table.column_edges.assign(lefts.begin(), lefts.end());
    table.column_edges.push_back(right);
    table.row_edges.assign(tops.begin(), tops.end());
    table.row_edges.push_back(bottom);
    table.column_count = lefts.size();
    table.row_count = tops.size();
    table.box = {table.column_edges.front(), table.row_edges.front(), right, bottom};
    const auto index_in = [](const std::vector<double>& edges, double v) {
        return static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), v) -
                                        edges.begin());
    };
    const auto span_in = [](const std::vector<double>& edges, std::size_t first, double end) {
        std::size_t last = first + 1;
        while (last + 1 < edges.size() && edges[last] < end - 0.5) {
            ++last;
        }
        return last - first;
    };
    // Cells in grid order; a cell never reaches into a position another one holds (a finder's
    // cells can overlap where rules are irregular), and one that starts inside another is left
    // out.
    std::vector<const RuledCell*> in_order;
    for (const RuledCell& c : ruled) {
        in_order.push_back(&c);
    }
    std::stable_sort(in_order.begin(), in_order.end(), [](const RuledCell* a, const RuledCell* b) {
        return a->box.top != b->box.top ? a->box.top < b->box.top : a->box.x0 < b->box.x0;
    });
    std::vector<std::vector<bool>> taken(table.row_count, std::vector<bool>(table.column_count));
    for (const RuledCell* ruled_cell : in_order) {
        const RuledCell& c = *ruled_cell;
        LayoutCell cell;
        cell.row = index_in(table.row_edges, c.box.top);
        cell.column = index_in(table.column_edges, c.box.x0);
        if (cell.row >= table.row_count || cell.column >= table.column_count ||
            taken[cell.row][cell.column]) {
            continue;
        }
        cell.column_span = 1;
        const std::size_t columns = span_in(table.column_edges, cell.column, c.box.x1);
        while (cell.column_span < columns && !taken[cell.row][cell.column + cell.column_span]) {
            ++cell.column_span;
        }
        const std::size_t rows = span_in(table.row_edges, cell.row, c.box.bottom);
        cell.row_span = 1;
        while (cell.row_span < rows) {
            const std::vector<bool>& next = taken[cell.row + cell.row_span];
            if (std::any_of(
                    next.begin() + static_cast<std::ptrdiff_t>(cell.column),
                    next.begin() + static_cast<std::ptrdiff_t>(cell.column + cell.column_span),
                    [](bool t) { return t; })) {
                break;
            }
            ++cell.row_span;
        }
        for (std::size_t r = cell.row; r < cell.row + cell.row_span; ++r) {
            for (std::size_t k = cell.column; k < cell.column + cell.column_span; ++k) {
                taken[r][k] = true;
            }
        }
        cell.box = {c.box.x0, c.box.top, c.box.x1, c.box.bottom};
        cell.text = c.text;
        std::vector<std::uint32_t> inside;
        for (const std::uint32_t g : by_height.inside(c.box)) {
            if (!used[g]) {
                inside.push_back(g);
                used[g] = true;
            }
        }
        cell.lines = lines_of(words_of(page, styles, inside));
        table.cells.push_back(std::move(cell));
    }
    for (std::size_t r = 0; r < table.row_count; ++r) {
        for (std::size_t k = 0; k < table.column_count; ++k) {
            if (!taken[r][k]) {
                LayoutCell cell;
                cell.row = r;
                cell.column = k;
                cell.box = {table.column_edges[k], table.row_edges[r], table.column_edges[k + 1],
                            table.row_edges[r + 1]};
                cell.filler = true;
                table.cells.push_back(std::move(cell));
            }
        }
    }
    std::sort(table.cells.begin(), table.cells.end(), [](const LayoutCell& a, const LayoutCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    table.header_rows = ruled_header_rows(table, styles_list);
    return table;
}

// --- Blocks and reading order -------------------------------------------------------------

// The gutters of the page's free text, left to right: x bands crossed by almost no line, each
// with text of enough lines standing wholly in the columns on both sides of it. Two page columns
// have one gutter near the middle; three or more have one between each two.
std::vector<double> gutters_of(const std::vector<PhrasedLine>& lines, double page_width) {
    std::vector<const PhrasedLine*> free;
    for (const PhrasedLine& l : lines) {
        if (!l.in_table) {
            free.push_back(&l);
        }
    }
    if (free.size() < 10) {
        return {};
    }
    std::vector<std::pair<double, int>> events;
    for (const PhrasedLine* l : free) {
        for (const Phrase& p : l->phrases) {
            events.emplace_back(p.box.x0, +1);
            events.emplace_back(p.box.x1, -1);
        }
    }
    std::sort(events.begin(), events.end());
    const int allowed = static_cast<int>(free.size() / 20);
    int depth = 0;
    double gap_start = NAN;
    std::vector<std::pair<double, double>> gaps;  // width, middle
    for (const auto& [x, step] : events) {
        const int before = depth;
        depth += step;
        if (before > allowed && depth <= allowed) {
            gap_start = x;
        } else if (before <= allowed && depth > allowed && !std::isnan(gap_start)) {
            const double middle = (gap_start + x) / 2;
            if (x - gap_start > 8 && middle > page_width * 0.2 && middle < page_width * 0.8) {
                gaps.emplace_back(x - gap_start, middle);
            }
            gap_start = NAN;
        }
    }
    // The widest gaps first; each must leave columns of their own lines on both sides.
    std::sort(gaps.begin(), gaps.end(), std::greater<>());
    const auto columns_hold = [&](const std::vector<double>& gutters) {
        for (std::size_t c = 0; c <= gutters.size(); ++c) {
            const double x0 = c == 0 ? -HUGE_VAL : gutters[c - 1];
            const double x1 = c == gutters.size() ? HUGE_VAL : gutters[c];
            // Lines of the columns that share baselines are one line here, so their phrases
            // are what stands in each column.
            const auto inside = std::count_if(free.begin(), free.end(), [&](const PhrasedLine* l) {
                return std::any_of(l->phrases.begin(), l->phrases.end(),
                                   [&](const Phrase& p) { return p.box.x0 > x0 && p.box.x1 < x1; });
            });
            if (inside < 5) {
                return false;
            }
        }
        return true;
    };
    std::vector<double> gutters;
    for (const auto& [width, middle] : gaps) {
        std::vector<double> more = gutters;
        more.insert(std::upper_bound(more.begin(), more.end(), middle), middle);
        if (more.size() == 1 && (middle < page_width * 0.3 || middle > page_width * 0.7)) {
            continue;  // two columns part near the middle
        }
        if (columns_hold(more)) {
            gutters = std::move(more);
        }
    }
    return gutters;
}

// Splits a line at the gutters into the part in each column.
std::vector<LayoutLine> split_at(const LayoutLine& line, const std::vector<double>& gutters) {
    std::vector<std::vector<LayoutWord>> parts(gutters.size() + 1);
    for (const LayoutWord& w : line.words) {
        for (const double g : gutters) {
            if (w.box.x0 < g && w.box.x1 > g) {
                return {line};  // a word across a gutter: the line spans the columns
            }
        }
        const auto column = static_cast<std::size_t>(
            std::upper_bound(gutters.begin(), gutters.end(), w.box.x0) - gutters.begin());
        parts[column].push_back(w);
    }
    std::vector<LayoutLine> out;
    for (std::vector<LayoutWord>& part : parts) {
        if (!part.empty()) {
            out.push_back(line_of(std::move(part)));
        }
    }
    return out;
}

std::vector<TextBlock> blocks_of(std::vector<LayoutLine> lines,
                                 const std::vector<PageColumn>& columns) {
    const auto column_of = [&](const Box& b) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (b.x0 >= columns[c].box.x0 - 1 && b.x1 <= columns[c].box.x1 + 1) {
                return c;
            }
        }
        return columns.size();  // spans columns
    };
    std::stable_sort(lines.begin(), lines.end(), [](const LayoutLine& a, const LayoutLine& b) {
        return a.box.top < b.box.top;
    });
    std::vector<TextBlock> blocks;
    std::vector<std::size_t> open;  // per column (and one for spanning lines): its last block
    open.assign(columns.size() + 1, SIZE_MAX);
    for (LayoutLine& line : lines) {
        const std::size_t c = column_of(line.box);
        const double size = line.box.height();
        std::size_t b = open[c];
        const bool joins =
            b != SIZE_MAX && line.box.top - blocks[b].lines.back().box.bottom <= 0.6 * size &&
            line.baseline - blocks[b].lines.back().baseline <= 1.6 * std::max(size, 1.0) &&
            line.box.x0 < blocks[b].box.x1 && line.box.x1 > blocks[b].box.x0;
        if (!joins) {
            b = blocks.size();
            TextBlock& block = blocks.emplace_back();
            block.box = line.box;
            block.column = c < columns.size() ? c : 0;
            open[c] = b;
            // A line across the columns ends the flow of each column above it.
            if (c == columns.size()) {
                std::fill(open.begin(), open.end(), SIZE_MAX);
                open[c] = b;
            }
        }
        extend(blocks[b].box, line.box);
        blocks[b].lines.push_back(std::move(line));
    }
    return blocks;
}

// Reading order: top to bottom, the right column's items after the left's up to the next item
// that spans both.
std::vector<FlowItem> reading_order_of(const PageStructure& page) {
    struct Placed {
        FlowItem item;
        Box box;
        std::size_t column;  // columns.size() for an item across the columns
    };
    std::vector<Placed> items;
    const auto column_of = [&](const Box& b) {
        if (page.columns.size() < 2) {
            return std::size_t{0};
        }
        for (std::size_t c = 0; c < page.columns.size(); ++c) {
            if (b.x0 >= page.columns[c].box.x0 - 1 && b.x1 <= page.columns[c].box.x1 + 1) {
                return c;
            }
        }
        return page.columns.size();
    };
    for (std::size_t i = 0; i < page.blocks.size(); ++i) {
        items.push_back(
            {{FlowItem::Kind::block, i}, page.blocks[i].box, column_of(page.blocks[i].box)});
    }
    for (std::size_t i = 0; i < page.tables.size(); ++i) {
        items.push_back(
            {{FlowItem::Kind::table, i}, page.tables[i].box, column_of(page.tables[i].box)});
    }
    for (std::size_t i = 0; i < page.images.size(); ++i) {
        const ImageBox& m = page.images[i];
        const Box b{m.x0, m.top, m.x1, m.bottom};
        items.push_back({{FlowItem::Kind::image, i}, b, column_of(b)});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Placed& a, const Placed& b) { return a.box.top < b.box.top; });
    // Sections between items across the columns; inside one, column by column.
    std::vector<std::size_t> section(items.size());
    std::size_t current = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].column == page.columns.size() && page.columns.size() > 1) {
            ++current;
            section[i] = current;
            ++current;
        } else {
            section[i] = current;
        }
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (section[a] != section[b]) {
            return section[a] < section[b];
        }
        return items[a].column < items[b].column;
    });
    std::vector<FlowItem> flow;
    flow.reserve(order.size());
    for (const std::size_t i : order) {
        flow.push_back(items[i].item);
    }
    return flow;
}

// The texts of a table's row, one per column, empty where nothing starts.
std::vector<std::string> row_texts(const LayoutTable& table, std::size_t row) {
    std::vector<std::string> texts(table.column_count);
    for (const LayoutCell& c : table.cells) {
        if (c.row == row) {
            texts[c.column] = c.text;
        }
    }
    return texts;
}

// For a table continued with fewer columns: the earlier table's column of each of the later
// table's columns, by where the later column's texts stand, or nothing when one does not fit
// inside a column or two land in one.
std::optional<std::vector<std::size_t>> column_mapping(const LayoutTable& before,
                                                       const LayoutTable& after) {
    std::vector<std::size_t> mapping;
    for (std::size_t k = 0; k < after.column_count; ++k) {
        std::optional<std::size_t> target;
        for (const LayoutCell& c : after.cells) {
            if (c.column != k || c.column_span != 1 || c.text.empty()) {
                continue;
            }
            // The outer edges of the earlier table reach out as far as need be.
            std::size_t j = 0;
            while (j + 1 < before.column_count && c.box.x0 >= before.column_edges[j + 1]) {
                ++j;
            }
            const bool inside = j + 1 == before.column_count ||
                                c.box.x1 <= before.column_edges[j + 1] + min_column_gap;
            if (!inside || (target && *target != j)) {
                return std::nullopt;
            }
            target = j;
        }
        if (!target || (!mapping.empty() && *target <= mapping.back())) {
            return std::nullopt;
        }
        mapping.push_back(*target);
    }
    return mapping;
}

// The cells of a line laid into a table's columns, or nothing when its words do not keep to
// them: each word inside one column, two columns or more filled, and numbers where the table's
// body holds numbers in that column.
std::optional<std::vector<std::vector<LayoutWord>>> cells_in_columns(
    const LayoutLine& line, const LayoutTable& table, const std::vector<bool>& numeric_column) {
    const std::vector<double>& edges = table.column_edges;
    std::vector<std::vector<LayoutWord>> cells(table.column_count);
    for (const LayoutWord& w : line.words) {
        const double centre = (w.box.x0 + w.box.x1) / 2;
        std::size_t c = 0;
        while (c + 1 < table.column_count && centre >= edges[c + 1]) {
            ++c;
        }
        const bool inside =
            (c == 0 || w.box.x0 >= edges[c] - min_column_gap) &&
            (c + 1 == table.column_count || w.box.x1 <= edges[c + 1] + min_column_gap);
        if (!inside) {
            return std::nullopt;
        }
        cells[c].push_back(w);
    }
    std::size_t filled = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (cells[c].empty()) {
            continue;
        }
        ++filled;
        std::string text;
        for (const LayoutWord& w : cells[c]) {
            text += w.text;
        }
        if (numeric_column[c] && !looks_numeric(text)) {
            return std::nullopt;
        }
    }
    if (filled < 2) {
        return std::nullopt;
    }
    return cells;
}

// A table's last rows that the page break sent on alone to the next page: too few lines to be
// found as a table there, they stand as a block at the top of the page. When a block there (after
// at most page furniture) keeps to the table's columns line by line, it becomes a table in
// those columns, first among the page's tables, for link_continued_table to join.
void adopt_carried_rows(const LayoutTable& before, PageStructure& next) {
    if (before.column_count < 2 || before.rules != LayoutTable::Rules::none) {
        return;
    }
    // A column whose body cells are nearly all numbers takes only numbers.
    std::vector<std::size_t> texts(before.column_count);
    std::vector<std::size_t> numbers(before.column_count);
    for (const LayoutCell& c : before.cells) {
        if (c.row >= before.header_rows && !c.text.empty() && c.column_span == 1) {
            ++texts[c.column];
            numbers[c.column] += looks_numeric(c.text) ? 1 : 0;
        }
    }
    std::vector<bool> numeric_column(before.column_count);
    for (std::size_t c = 0; c < before.column_count; ++c) {
        numeric_column[c] = texts[c] > 0 && numbers[c] * 5 >= texts[c] * 4;
    }
    for (std::size_t o = 0; o < next.order.size(); ++o) {
        const FlowItem item = next.order[o];
        if (item.kind != FlowItem::Kind::block) {
            return;
        }
        const TextBlock& block = next.blocks[item.index];
        if (block.box.top > next.height * 0.35) {
            return;
        }
        std::vector<std::vector<std::vector<LayoutWord>>> rows;
        for (const LayoutLine& line : block.lines) {
            auto cells = cells_in_columns(line, before, numeric_column);
            if (!cells) {
                break;
            }
            rows.push_back(std::move(*cells));
        }
        if (rows.size() != block.lines.size()) {
            if (block.lines.size() > 2) {
                return;  // a paragraph: what follows is no part of the table
            }
            continue;  // page furniture
        }
        LayoutTable table;
        table.box = block.box;
        table.column_count = before.column_count;
        table.column_edges = before.column_edges;
        table.row_count = rows.size();
        table.row_edges.push_back(block.box.top);
        for (std::size_t r = 1; r < block.lines.size(); ++r) {
            table.row_edges.push_back((block.lines[r - 1].box.bottom + block.lines[r].box.top) / 2);
        }
        table.row_edges.push_back(block.box.bottom);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < table.column_count; ++c) {
                LayoutCell cell;
                cell.row = r;
                cell.column = c;
                if (rows[r][c].empty()) {
                    cell.box = {table.column_edges[c], table.row_edges[r],
                                table.column_edges[c + 1], table.row_edges[r + 1]};
                } else {
                    cell.lines.push_back(line_of(std::move(rows[r][c])));
                    cell.box = cell.lines.front().box;
                    cell.text = text_of(cell.lines);
                }
                table.cells.push_back(std::move(cell));
            }
        }
        // The block's place in the reading order is the table's.
        const std::size_t block_index = item.index;
        next.blocks.erase(next.blocks.begin() + static_cast<std::ptrdiff_t>(block_index));
        next.tables.insert(next.tables.begin(), std::move(table));
        for (FlowItem& f : next.order) {
            if (f.kind == FlowItem::Kind::table) {
                ++f.index;
            } else if (f.kind == FlowItem::Kind::block && f.index > block_index) {
                --f.index;
            }
        }
        next.order[o] = {FlowItem::Kind::table, 0};
        return;
    }
}

}  // namespace

std::string LayoutLine::text() const {
    std::string out;
    for (const LayoutWord& w : words) {
        if (!out.empty()) {
            out += ' ';
        }
        out += w.text;
    }
    return out;
}

Table LayoutTable::grid() const {
    Table table(row_count, Row(column_count));
    for (const LayoutCell& c : cells) {
        if (c.row < row_count && c.column < column_count && !c.filler) {
            table[c.row][c.column] = c.text;
        }
    }
    return table;
}

std::size_t structure_bytes_bound(const PageContent& page) {
    // Each glyph makes at most one word, line, cell and phrase, and its text and index are held
    // twice at most (a line's words and a cell's copy of them); each path at most a few edges.
    std::size_t text = 0;
    for (const Glyph& g : page.glyphs) {
        text += g.text.size();
    }
    const std::size_t per_glyph = 2 * sizeof(LayoutWord) + 2 * sizeof(LayoutLine) +
                                  sizeof(LayoutCell) + sizeof(Phrase) + sizeof(PhrasedLine) +
                                  4 * sizeof(std::uint32_t) + sizeof(TextStyle) + 64;
    std::size_t points = 0;
    for (const PathObject& p : page.paths) {
        points += p.points.size();
    }
    return page.glyphs.size() * per_glyph + 3 * text + points * 2 * sizeof(Edge) +
           page.images.size() * 2 * sizeof(ImageBox);
}

PageStructure build_page_structure(const PageContent& page,
                                   const std::function<void()>& checkpoint) {
    PageStructure out;
    out.width = page.width;
    out.height = page.height;
    out.images = page.images;
    const StyleTable styles(page, out.styles);

    // Ruled tables first; their glyphs are theirs.
    std::vector<bool> used(page.glyphs.size());
    for (std::size_t g = 0; g < page.glyphs.size(); ++g) {
        used[g] = !finite(page.glyphs[g]);
    }
    std::vector<Box> ruled_boxes;
    const GlyphIndex by_height(page.glyphs);
    for (std::vector<RuledCell>& cells : find_ruled_cells(page)) {
        if (checkpoint) {
            checkpoint();
        }
        std::erase_if(cells, [](const RuledCell& c) {
            return !std::isfinite(c.box.x0) || !std::isfinite(c.box.x1) ||
                   !std::isfinite(c.box.top) || !std::isfinite(c.box.bottom);
        });
        if (cells.empty()) {
            continue;
        }
        out.tables.push_back(ruled_table(cells, page, by_height, styles, out.styles, used));
        ruled_boxes.push_back(out.tables.back().box);
    }
    const OneWayRules rules = one_way_rules(page, ruled_boxes);

    std::vector<std::uint32_t> upright;
    std::vector<std::uint32_t> other;
    for (std::size_t g = 0; g < page.glyphs.size(); ++g) {
        if (!used[g]) {
            (page.glyphs[g].upright ? upright : other).push_back(static_cast<std::uint32_t>(g));
        }
    }
    const std::vector<LayoutLine> lines = lines_of(words_of(page, styles, upright));
    std::vector<PhrasedLine> phrased;
    phrased.reserve(lines.size());
    for (const LayoutLine& line : lines) {
        phrased.push_back({&line, phrases_of(line, out.styles, rules, page), false});
    }
    for (LayoutTable& t : unruled_tables(phrased, out.styles, rules, checkpoint)) {
        out.tables.push_back(std::move(t));
    }
    std::stable_sort(
        out.tables.begin(), out.tables.end(),
        [](const LayoutTable& a, const LayoutTable& b) { return a.box.top < b.box.top; });

    const std::vector<double> gutters = gutters_of(phrased, page.width);
    for (std::size_t c = 0; c <= gutters.size(); ++c) {
        out.columns.push_back({{c == 0 ? 0 : gutters[c - 1], 0,
                                c == gutters.size() ? page.width : gutters[c], page.height}});
    }
    std::vector<LayoutLine> free;
    for (const PhrasedLine& l : phrased) {
        if (!l.in_table) {
            for (LayoutLine& part : split_at(*l.line, gutters)) {
                free.push_back(std::move(part));
            }
        }
    }
    out.blocks = blocks_of(std::move(free), out.columns);
    // Text that is not upright: a block of its own per line, after the rest.
    std::vector<LayoutWord> turned = words_of(page, styles, other);
    for (LayoutWord& w : turned) {
        TextBlock& block = out.blocks.emplace_back();
        block.box = w.box;
        LayoutLine line;
        line.box = w.box;
        line.baseline = w.baseline;
        line.words.push_back(std::move(w));
        block.lines.push_back(std::move(line));
    }
    out.order = reading_order_of(out);
    mark_drawn_styles(page, out);
    find_drawings(page, out);
    return out;
}

namespace {

Box box_of_points(const std::vector<Point>& points) {
    Box box{points.front().x, points.front().y, points.front().x, points.front().y};
    for (const Point& p : points) {
        box.x0 = std::min(box.x0, p.x);
        box.x1 = std::max(box.x1, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

// A horizontal stroke, or a filled bar at most `thickness` high: its extent and height on the
// page; nullopt for any other path.
std::optional<Box> horizontal_rule(const PathObject& path, double thickness) {
    if (path.kind == PathObject::Kind::line && path.points.size() == 2 &&
        std::abs(path.points[0].y - path.points[1].y) < 0.5) {
        return Box{std::min(path.points[0].x, path.points[1].x), path.points[0].y,
                   std::max(path.points[0].x, path.points[1].x), path.points[0].y};
    }
    if (path.kind != PathObject::Kind::rect || !path.filled || path.points.size() < 4) {
        return std::nullopt;
    }
    const Box box = box_of_points(path.points);
    return box.height() <= thickness ? std::optional<Box>(box) : std::nullopt;
}

void mark_underlines(const std::vector<Box>& rules, const std::vector<TextStyle>& styles,
                     LayoutLine& line) {
    for (LayoutWord& word : line.words) {
        const double size = word.style < styles.size() ? styles[word.style].size : 0;
        if (size <= 0) {
            continue;
        }
        for (const Box& rule : rules) {
            const double mid = (rule.top + rule.bottom) / 2;
            const bool below = mid > word.baseline && mid < word.baseline + 0.3 * size &&
                               rule.height() <= 0.15 * size;
            const bool within_line = rule.x0 > line.box.x0 - 1 && rule.x1 < line.box.x1 + 1;
            const double covered = std::min(rule.x1, word.box.x1) - std::max(rule.x0, word.box.x0);
            if (below && within_line && covered >= 0.7 * word.box.width()) {
                word.underlined = true;
                break;
            }
        }
    }
}

}  // namespace

void mark_drawn_styles(const PageContent& page, PageStructure& structure) {
    std::vector<Box> rules;
    std::vector<std::pair<Box, std::uint32_t>> fills;
    for (const PathObject& path : page.paths) {
        if (const auto rule = horizontal_rule(path, 3)) {
            rules.push_back(*rule);
        } else if (path.kind == PathObject::Kind::rect && path.filled &&
                   path.fill_colour != 0xFFFFFF && path.points.size() >= 4) {
            fills.emplace_back(box_of_points(path.points), path.fill_colour);
        }
    }
    if (!rules.empty()) {
        for (TextBlock& block : structure.blocks) {
            for (LayoutLine& line : block.lines) {
                mark_underlines(rules, structure.styles, line);
            }
        }
    }
    constexpr double slack = 2;
    for (LayoutTable& table : structure.tables) {
        for (LayoutCell& cell : table.cells) {
            if (!rules.empty()) {
                for (LayoutLine& line : cell.lines) {
                    mark_underlines(rules, structure.styles, line);
                }
            }
            const double area = cell.box.width() * cell.box.height();
            for (const auto& [box, colour] : fills) {
                const double overlap =
                    std::max(0.0, std::min(box.x1, cell.box.x1) - std::max(box.x0, cell.box.x0)) *
                    std::max(0.0, std::min(box.bottom, cell.box.bottom) -
                                      std::max(box.top, cell.box.top));
                const bool fits = box.x0 > cell.box.x0 - slack && box.x1 < cell.box.x1 + slack &&
                                  box.top > cell.box.top - slack &&
                                  box.bottom < cell.box.bottom + slack;
                if (fits && area > 0 && overlap >= 0.8 * area) {
                    cell.fill = colour;
                }
            }
        }
    }
}

namespace {

bool boxes_meet(const Box& a, const Box& b, double gap) {
    return a.x0 <= b.x1 + gap && b.x0 <= a.x1 + gap && a.top <= b.bottom + gap &&
           b.top <= a.bottom + gap;
}

Box joined(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.top, b.top), std::max(a.x1, b.x1),
            std::max(a.bottom, b.bottom)};
}

}  // namespace

void find_drawings(const PageContent& page, PageStructure& structure) {
    std::vector<Box> taken;  // what a drawing may not touch or hold
    for (const TextBlock& block : structure.blocks) {
        for (const LayoutLine& line : block.lines) {
            taken.push_back(line.box);
        }
    }
    for (const LayoutTable& table : structure.tables) {
        taken.push_back(table.box);
    }
    for (const ImageBox& image : structure.images) {
        taken.push_back(Box{image.x0, image.top, image.x1, image.bottom});
    }
    // A map or a plot of many thousand paths is left alone: grouping costs the square of them.
    constexpr std::size_t most_paths = 10000;
    if (page.paths.size() > most_paths) {
        return;
    }
    constexpr double near = 2;
    const double half_page = page.width * page.height / 2;
    std::vector<Box> groups;
    for (const PathObject& path : page.paths) {
        if (path.points.empty()) {
            continue;
        }
        Box box = box_of_points(path.points);
        if (box.width() * box.height() > half_page ||
            std::any_of(taken.begin(), taken.end(),
                        [&](const Box& t) { return boxes_meet(box, t, near); })) {
            continue;
        }
        // Join every group the path meets, and the groups that the join then meets.
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (boxes_meet(box, groups[g], 4)) {
                    box = joined(box, groups[g]);
                    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
                    grew = true;
                    break;
                }
            }
        }
        groups.push_back(box);
    }
    constexpr double least = 24;
    for (const Box& group : groups) {
        if (group.width() >= least && group.height() >= least &&
            std::none_of(taken.begin(), taken.end(),
                         [&](const Box& t) { return boxes_meet(group, t, 0); })) {
            structure.drawings.push_back(group);
        }
    }
    std::sort(structure.drawings.begin(), structure.drawings.end(),
              [](const Box& a, const Box& b) { return a.top < b.top; });
}

bool link_continued_table(const PageStructure& previous, PageStructure& next) {
    // Nothing but page furniture may stand between them: the earlier table is the last item
    // of its page, in the lower part of it.
    if (previous.tables.empty() || previous.order.empty() ||
        previous.order.back().kind != FlowItem::Kind::table ||
        previous.order.back().index != previous.tables.size() - 1 ||
        previous.tables.back().box.bottom < previous.height * 0.5) {
        return false;
    }
    if (next.tables.empty() || next.tables.front().box.top > next.height * 0.35) {
        adopt_carried_rows(previous.tables.back(), next);
    }
    if (next.tables.empty()) {
        return false;
    }
    const LayoutTable& before = previous.tables.back();
    LayoutTable& after = next.tables.front();
    // And the later one is the first table of its page, in the upper part of it.
    if (after.box.top > next.height * 0.35 || before.column_count < 2 || after.column_count < 2 ||
        after.column_count > before.column_count) {
        return false;
    }
    // The outer edges follow the widest text of each page; the inner ones must agree, unless a
    // column is empty on the later page: then each of its columns must hold its texts inside
    // one of the earlier table's, in order.
    bool same_edges = before.column_count == after.column_count;
    for (std::size_t c = 1; same_edges && c < before.column_count; ++c) {
        same_edges =
            std::abs(before.column_edges[c] - after.column_edges[c]) <= continued_edge_tolerance;
    }
    if (!same_edges) {
        const std::optional<std::vector<std::size_t>> mapping = column_mapping(before, after);
        if (!mapping || after.rules != LayoutTable::Rules::none) {
            return false;
        }
        for (LayoutCell& c : after.cells) {
            const std::size_t last = (*mapping)[c.column + c.column_span - 1];
            c.column = (*mapping)[c.column];
            c.column_span = last - c.column + 1;
        }
        add_empty_cells(after.cells,
                        covered_positions(after.cells, after.row_count, before.column_count),
                        [&](std::size_t r, std::size_t k) {
                            return Box{before.column_edges[k], after.row_edges[r],
                                       before.column_edges[k + 1], after.row_edges[r + 1]};
                        });
        after.column_count = before.column_count;
        after.column_edges = before.column_edges;
    }
    for (const FlowItem& item : next.order) {
        if (item.kind == FlowItem::Kind::table) {
            break;
        }
        if (item.kind == FlowItem::Kind::block &&
            next.blocks[item.index].box.bottom > after.box.top) {
            break;
        }
        if (item.kind == FlowItem::Kind::block && next.blocks[item.index].lines.size() > 2) {
            return false;  // a paragraph before it: a new table
        }
    }
    after.continues_previous = true;
    std::size_t repeated = 0;
    while (repeated < before.header_rows && repeated < after.row_count &&
           row_texts(before, repeated) == row_texts(after, repeated)) {
        ++repeated;
    }
    if (repeated > 0) {
        std::vector<LayoutCell> kept;
        for (LayoutCell& c : after.cells) {
            if (c.row >= repeated) {
                c.row -= repeated;
                kept.push_back(std::move(c));
            } else if (c.row + c.row_span > repeated) {
                c.row_span -= repeated - c.row;
                c.row = 0;
                kept.push_back(std::move(c));
            }
        }
        std::stable_sort(kept.begin(), kept.end(), [](const LayoutCell& a, const LayoutCell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        after.cells = std::move(kept);
        after.row_count -= repeated;
        after.row_edges.erase(after.row_edges.begin(),
                              after.row_edges.begin() + static_cast<std::ptrdiff_t>(repeated));
    }
    after.repeated_header_rows = repeated;
    after.header_rows = after.header_rows > repeated ? after.header_rows - repeated : 0;
    return true;
}

}  // namespace quorvane::extract
