// Rebuilding a page's flow from its structure.
//
// The structure layer gives text blocks (lines of one column that belong together), tables and
// picture boxes in reading order. A block usually holds several paragraphs; they are told apart
// line by line. A line starts a new paragraph when
//   - it starts with a list marker (a bullet glyph, symbol-font bullets included, or "1." "a)"
//     "iv."),
//   - its size differs from the paragraph's, or the gap above it is clearly more than the
//     paragraph's line spacing,
//   - the line before it stopped short: the first word of this line would have fitted at its
//     end within the column, which is how a word processor ends a paragraph,
//   - or its left edge leaves the paragraph's (a first-line indent on the first line and a
//     hanging indent are allowed).
// A paragraph's alignment comes from its lines' edges, its indents from where its lines start
// against the text's left edge, its line spacing from its baselines (set exactly, so that the
// page holds as many lines as the source did) and its space before from the gap above it. A
// word split by a hyphen at a line end is joined when the next line goes on in lower case.
// A short paragraph markedly larger than the body text, or bold and alone on its line, becomes
// a heading (level by size). The structure layer sees a list as a table of two columns, marker
// and text; such a table comes back as list items. Words the structure marks as underlined
// (a drawn rule below them) are underlined runs, a filled cell is shaded, and a vector drawing
// is a picture placed before the first item that starts below its top.
//
// Not handled: paragraphs that continue in the other column of a page (they become two); a
// drawing with text labels in it (a drawing holds no text, so a chart is left out, its labels
// kept as text); drop capitals; text set along a path or rotated (kept as lines of their own);
// tab stops inside a line (the gap becomes one space).

#include "page_flow.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "core/text.hpp"

namespace quorvane::docx {

using extract::Box;
using extract::LayoutLine;
using extract::LayoutWord;
using extract::PageStructure;

namespace {

// Fonts that stand in for a common family under another name, with the family they replace.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> font_substitutes = {{
    {"LiberationSerif", "Times New Roman"},
    {"LiberationSans", "Arial"},
    {"LiberationMono", "Courier New"},
    {"LiberationSansNarrow", "Arial Narrow"},
    {"Carlito", "Calibri"},
    {"Caladea", "Cambria"},
    {"TimesNewRoman", "Times New Roman"},
    {"TimesNewRomanPS", "Times New Roman"},
    {"Times", "Times New Roman"},
    {"Arial", "Arial"},
    {"ArialMT", "Arial"},
    {"Helvetica", "Arial"},
    {"CourierNew", "Courier New"},
    {"Courier", "Courier New"},
    {"DejaVuSans", "DejaVu Sans"},
    {"DejaVuSerif", "DejaVu Serif"},
}};

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool is_bullet(std::string_view word) {
    static constexpr std::array<std::string_view, 12> bullets = {
        "\xe2\x80\xa2",  // U+2022 bullet
        "\xe2\x97\xa6",  // U+25E6 white bullet
        "\xe2\x96\xaa",  // U+25AA small square
        "\xe2\x96\xa0",  // U+25A0 square
        "\xe2\x97\x8f",  // U+25CF black circle
        "\xe2\x80\xa3",  // U+2023 triangular bullet
        "\xe2\x81\x83",  // U+2043 hyphen bullet
        "\xc2\xb7",      // U+00B7 middle dot
        "\xef\x82\xb7",  // U+F0B7 the Symbol font's bullet
        "\xef\x82\xa7",  // U+F0A7 Wingdings' square
        "\xef\x83\x98",  // U+F0D8 Wingdings' arrow
        "\xe2\x80\x93",  // U+2013 en dash used as a bullet
    };
    return std::find(bullets.begin(), bullets.end(), word) != bullets.end();
}

std::optional<int> roman_value(std::string_view text) {
    int value = 0;
    int last = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        int digit = 0;
        switch (*it | 0x20) {
            case 'i':
                digit = 1;
                break;
            case 'v':
                digit = 5;
                break;
            case 'x':
                digit = 10;
                break;
            case 'l':
                digit = 50;
                break;
            case 'c':
                digit = 100;
                break;
            default:
                return std::nullopt;
        }
        value += digit < last ? -digit : digit;
        last = std::max(last, digit);
    }
    return value > 0 ? std::optional<int>(value) : std::nullopt;
}

struct Marker {
    ListKind kind = ListKind::none;
    int number = 1;
};

// A list marker as the first word of a line: a bullet, or "1." "1)" "a)" "iv." and the like.
std::optional<Marker> list_marker(std::string_view word) {
    if (is_bullet(word) || word == "-" || word == "*") {
        return Marker{ListKind::bullet, 1};
    }
    if (word.size() < 2 || word.size() > 5 || (word.back() != '.' && word.back() != ')')) {
        return std::nullopt;
    }
    const std::string_view label = word.substr(0, word.size() - 1);
    if (std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Marker{ListKind::decimal, std::stoi(std::string(label))};
    }
    const bool lower =
        std::all_of(label.begin(), label.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool upper =
        std::all_of(label.begin(), label.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!lower && !upper) {
        return std::nullopt;
    }
    // "i." is roman, as is "iv."; a single other letter counts as a letter.
    if (const auto roman = roman_value(label);
        roman && (label.size() > 1 || (label[0] | 0x20) == 'i')) {
        return Marker{lower ? ListKind::lower_roman : ListKind::upper_roman, *roman};
    }
    if (label.size() == 1) {
        return Marker{lower ? ListKind::lower_letter : ListKind::upper_letter,
                      (label[0] | 0x20) - 'a' + 1};
    }
    return std::nullopt;
}

const extract::TextStyle& style_of(const PageStructure& page, const LayoutWord& word) {
    static const extract::TextStyle none;
    return word.style < page.styles.size() ? page.styles[word.style] : none;
}

double size_of(const PageStructure& page, const LayoutWord& word) {
    const double size = style_of(page, word).size;
    return size > 0 ? size : word.box.height();
}

// The size most of a line's characters have.
double line_size(const PageStructure& page, const LayoutLine& line) {
    std::map<double, std::size_t> counts;
    for (const LayoutWord& word : line.words) {
        counts[size_of(page, word)] += word.text.size();
    }
    double best = 0;
    std::size_t most = 0;
    for (const auto& [size, count] : counts) {
        if (count > most) {
            best = size;
            most = count;
        }
    }
    return best;
}

bool line_is_bold(const PageStructure& page, const LayoutLine& line) {
    return !line.words.empty() &&
           std::all_of(line.words.begin(), line.words.end(),
                       [&](const LayoutWord& word) { return style_of(page, word).bold; });
}

RunStyle run_style(const PageStructure& page, const LayoutWord& word, double line_baseline,
                   double body) {
    const extract::TextStyle& style = style_of(page, word);
    RunStyle run;
    run.font = font_family(style.font);
    run.size_points = std::round(size_of(page, word) * 2) / 2;
    run.bold = style.bold;
    run.italic = style.italic;
    run.colour = style.colour;
    run.underline = word.underlined;
    // A smaller word off the line's baseline is raised or lowered.
    const double shift = line_baseline - word.baseline;
    if (run.size_points < body * 0.85 && std::abs(shift) > run.size_points * 0.2) {
        run.position = shift > 0 ? RunStyle::Position::superscript : RunStyle::Position::subscript;
        // Word shows a raised run smaller by itself; the size stays the body's.
        run.size_points = std::round(body * 2) / 2;
    }
    return run;
}

bool starts_lower(std::string_view word) {
    return !word.empty() && word[0] >= 'a' && word[0] <= 'z';
}

bool ends_sentence(std::string_view word) {
    return !word.empty() && std::string_view(".:!?").find(word.back()) != std::string_view::npos;
}

// Appends a line's words to the runs, joining a word split by a hyphen at the line before.
void append_words(const PageStructure& page, const LayoutLine& line, std::size_t first, double body,
                  std::vector<Run>& runs) {
    for (std::size_t i = first; i < line.words.size(); ++i) {
        const LayoutWord& word = line.words[i];
        const RunStyle style = run_style(page, word, line.baseline, body);
        std::string separator = " ";
        if (runs.empty()) {
            separator.clear();
        } else if (i == first && runs.back().text.size() > 1 && runs.back().text.back() == '-' &&
                   starts_lower(word.text)) {
            runs.back().text.pop_back();
            separator.clear();
        }
        if (!runs.empty() && runs.back().style == style) {
            runs.back().text += separator + word.text;
        } else {
            if (!runs.empty()) {
                runs.back().text += separator;
            }
            runs.push_back(Run{Run::Kind::text, word.text, style});
        }
    }
}

// The left and right edges text lines run between: the page's columns or, with one column, the
// extent of its text.
struct Measure {
    double left = 0;
    double right = 0;
};

struct ParagraphLines {
    std::vector<const LayoutLine*> lines;
    std::optional<Marker> marker;
    double size = 0;
};

Alignment alignment_of(const ParagraphLines& p, const Measure& measure) {
    const double tolerance = 2;
    const auto& lines = p.lines;
    const double mid = (measure.left + measure.right) / 2;
    const auto centred = [&](const LayoutLine* l) {
        return std::abs((l->box.x0 + l->box.x1) / 2 - mid) < tolerance &&
               l->box.x0 - measure.left > 12;
    };
    const auto at_right = [&](const LayoutLine* l) {
        return std::abs(l->box.x1 - measure.right) < tolerance;
    };
    const auto at_left = [&](const LayoutLine* l) {
        return std::abs(l->box.x0 - measure.left) < tolerance;
    };
    if (std::all_of(lines.begin(), lines.end(), centred)) {
        return Alignment::centre;
    }
    if (std::all_of(lines.begin(), lines.end(), at_right) &&
        !std::all_of(lines.begin(), lines.end(), at_left)) {
        return Alignment::right;
    }
    if (lines.size() >= 2 && std::all_of(lines.begin(), lines.end() - 1, at_right)) {
        return Alignment::justified;
    }
    return Alignment::left;
}

double word_width(const LayoutWord& word) {
    return word.box.x1 - word.box.x0;
}

// The block's lines cut into paragraphs.
std::vector<ParagraphLines> split_paragraphs(const PageStructure& page,
                                             const std::vector<const LayoutLine*>& lines,
                                             const Measure& measure) {
    std::vector<ParagraphLines> out;
    std::vector<double> pitches;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        pitches.push_back(lines[i]->baseline - lines[i - 1]->baseline);
    }
    const double usual_pitch = median(pitches);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const LayoutLine& line = *lines[i];
        const double size = line_size(page, line);
        std::optional<Marker> marker;
        if (line.words.size() >= 2) {
            marker = list_marker(line.words.front().text);
        }
        bool fresh = out.empty() || marker.has_value();
        if (!fresh) {
            const ParagraphLines& current = out.back();
            const LayoutLine& previous = *current.lines.back();
            const double pitch = line.baseline - previous.baseline;
            const double space = size * 0.3;
            const bool short_before =
                previous.box.x1 + space + word_width(line.words.front()) < measure.right - 1;
            const bool gap = usual_pitch > 0 && pitch > std::min(usual_pitch, size * 1.5) * 1.3;
            const double continuation = current.lines.size() >= 2
                                            ? current.lines[1]->box.x0
                                            : (current.marker ? line.box.x0 : previous.box.x0);
            const bool first_line_indent = current.lines.size() == 1 && !current.marker &&
                                           line.box.x0 < previous.box.x0 &&
                                           previous.box.x0 - line.box.x0 < 60;
            const bool left_moved = std::abs(line.box.x0 - continuation) > 2 && !first_line_indent;
            fresh = std::abs(size - current.size) > 0.6 || gap || short_before || left_moved;
        }
        if (fresh) {
            out.push_back(ParagraphLines{{&line}, marker, size});
        } else {
            out.back().lines.push_back(&line);
        }
    }
    return out;
}

class PageBuilder {
  public:
    PageBuilder(const PageStructure& page, const std::vector<RunningLine>& running, int& list_base)
        : page_(page), running_(running), list_base_(list_base) {
        find_body_size();
        find_extent();
    }

    std::optional<Box> extent() const {
        return have_extent_ ? std::optional<Box>(extent_) : std::nullopt;
    }

    // Measures from the section's text area rather than from this page's own text.
    void set_body(const Box& body) {
        body_ = body;
        last_bottom_ = body.top;
    }

    PageFlow build() {
        PageFlow flow;
        flow.page.width = page_.width;
        flow.page.height = page_.height;
        if (have_extent_) {
            flow.page.margin_left = extent_.x0;
            flow.page.margin_right = std::max(0.0, page_.width - extent_.x1);
            flow.page.margin_top = extent_.top;
            flow.page.margin_bottom = std::max(0.0, page_.height - extent_.bottom);
        }
        flow_ = &flow;
        int columns = 1;
        std::size_t drawings = 0;
        for (const extract::FlowItem& item : page_.order) {
            // A drawing goes before the first item below its top.
            for (; drawings < page_.drawings.size() && page_.drawings[drawings].top < top_of(item);
                 ++drawings) {
                add_picture(page_.drawings[drawings], std::nullopt);
            }
            const int wanted = columns_for(item);
            if (wanted != columns) {
                flow.elements.push_back(ColumnBreak{wanted});
                columns = wanted;
                last_bottom_.reset();
            }
            switch (item.kind) {
                case extract::FlowItem::Kind::block:
                    if (item.index < page_.blocks.size()) {
                        add_block(page_.blocks[item.index]);
                    }
                    break;
                case extract::FlowItem::Kind::table:
                    if (item.index < page_.tables.size()) {
                        add_table(page_.tables[item.index]);
                    }
                    break;
                case extract::FlowItem::Kind::image:
                    if (item.index < page_.images.size()) {
                        add_image(page_.images[item.index]);
                    }
                    break;
            }
        }
        if (columns != 1) {
            flow.elements.push_back(ColumnBreak{1});
        }
        for (; drawings < page_.drawings.size(); ++drawings) {
            add_picture(page_.drawings[drawings], std::nullopt);
        }
        attach_anchored_pictures();
        flow.scattered = scattered();
        return flow;
    }

  private:
    bool is_running(const LayoutLine& line) const {
        for (const RunningLine& r : running_) {
            if (std::abs(r.line.box.top - line.box.top) < 0.5 &&
                std::abs(r.line.box.x0 - line.box.x0) < 0.5 && r.line.text() == line.text()) {
                return true;
            }
        }
        return false;
    }

    void find_body_size() {
        std::map<double, std::size_t> counts;
        for (const auto& block : page_.blocks) {
            for (const auto& line : block.lines) {
                for (const auto& word : line.words) {
                    counts[size_of(page_, word)] += word.text.size();
                }
            }
        }
        std::size_t most = 0;
        for (const auto& [size, count] : counts) {
            if (count > most) {
                body_size_ = size;
                most = count;
            }
        }
        if (body_size_ <= 0) {
            body_size_ = 11;
        }
    }

    void grow(const Box& box) {
        if (!have_extent_) {
            extent_ = box;
            have_extent_ = true;
            return;
        }
        extent_.x0 = std::min(extent_.x0, box.x0);
        extent_.top = std::min(extent_.top, box.top);
        extent_.x1 = std::max(extent_.x1, box.x1);
        extent_.bottom = std::max(extent_.bottom, box.bottom);
    }

    void find_extent() {
        for (const auto& block : page_.blocks) {
            for (const auto& line : block.lines) {
                if (!is_running(line)) {
                    grow(line.box);
                }
            }
        }
        for (const auto& table : page_.tables) {
            grow(table.box);
        }
        for (const auto& image : page_.images) {
            grow(Box{image.x0, image.top, image.x1, image.bottom});
        }
    }

    Box item_box(const extract::FlowItem& item) const {
        switch (item.kind) {
            case extract::FlowItem::Kind::block:
                return item.index < page_.blocks.size() ? page_.blocks[item.index].box : Box{};
            case extract::FlowItem::Kind::table:
                return item.index < page_.tables.size() ? page_.tables[item.index].box : Box{};
            case extract::FlowItem::Kind::image:
                break;
        }
        if (item.index < page_.images.size()) {
            const auto& image = page_.images[item.index];
            return Box{image.x0, image.top, image.x1, image.bottom};
        }
        return Box{};
    }

    // An item set in one of several columns, or across the text's whole width.
    int columns_for(const extract::FlowItem& item) const {
        if (page_.columns.size() < 2 || !have_extent_) {
            return 1;
        }
        const Box box = item_box(item);
        return box.width() > extent_.width() * 0.6 ? 1 : static_cast<int>(page_.columns.size());
    }

    Measure measure_for(const Box& box) const {
        if (page_.columns.size() >= 2) {
            for (const auto& column : page_.columns) {
                if (box.x0 >= column.box.x0 - 1 && box.x1 <= column.box.x1 + 1) {
                    // The column's text, not its share of the page.
                    double left = box.x0;
                    double right = box.x1;
                    for (const auto& block : page_.blocks) {
                        if (block.box.x0 >= column.box.x0 - 1 &&
                            block.box.x1 <= column.box.x1 + 1) {
                            left = std::min(left, block.box.x0);
                            right = std::max(right, block.box.x1);
                        }
                    }
                    return {left, right};
                }
            }
        }
        if (body_) {
            return Measure{body_->x0, std::max(body_->x1, have_extent_ ? extent_.x1 : box.x1)};
        }
        return have_extent_ ? Measure{extent_.x0, extent_.x1} : Measure{box.x0, box.x1};
    }

    double space_before(double top) {
        if (!last_bottom_) {
            return 0;
        }
        return std::clamp(top - *last_bottom_, 0.0, 200.0);
    }

    void add_block(const extract::TextBlock& block) {
        std::vector<const LayoutLine*> lines;
        for (const auto& line : block.lines) {
            if (!is_running(line) && !line.words.empty()) {
                lines.push_back(&line);
            }
        }
        if (lines.empty()) {
            return;
        }
        if (add_two_columns(lines)) {
            return;
        }
        Measure measure = measure_for(block.box);
        // A block of several lines narrower than the page's text is set to its own measure
        // (a column of a section, a narrow box): its longest line shows it.
        if (lines.size() >= 3 && block.box.x1 < measure.right - 20) {
            measure.right = block.box.x1;
        }
        for (const ParagraphLines& p : split_paragraphs(page_, lines, measure)) {
            add_paragraph(p, measure);
        }
    }

    // `marker_apart`: the list marker stands in a column of its own, not among the words.
    // A line cut at `gutter`: its words left and right of it.
    static std::pair<LayoutLine, LayoutLine> cut_line(const LayoutLine& line, double gutter) {
        std::pair<LayoutLine, LayoutLine> halves;
        for (const LayoutWord& word : line.words) {
            (word.box.x1 <= gutter ? halves.first : halves.second).words.push_back(word);
        }
        for (LayoutLine* half : {&halves.first, &halves.second}) {
            if (!half->words.empty()) {
                half->box = Box{half->words.front().box.x0, line.box.top, half->words.back().box.x1,
                                line.box.bottom};
                half->baseline = line.baseline;
            }
        }
        return halves;
    }

    // Two columns the structure layer read across as one block: a gap that runs down through
    // nearly every line near the middle of the block. The left column's lines come first.
    bool add_two_columns(const std::vector<const LayoutLine*>& lines) {
        if (lines.size() < 6 || !have_extent_) {
            return false;
        }
        const double x0 = extent_.x0;
        const double width = extent_.width();
        for (double gutter = x0 + width * 0.35; gutter <= x0 + width * 0.65; gutter += 2) {
            std::size_t crossed = 0;
            std::size_t both_sides = 0;
            for (const LayoutLine* line : lines) {
                bool left = false;
                bool right = false;
                for (const LayoutWord& word : line->words) {
                    if (word.box.x1 > gutter - 4 && word.box.x0 < gutter + 4) {
                        ++crossed;
                        break;
                    }
                    left = left || word.box.x1 <= gutter;
                    right = right || word.box.x0 >= gutter;
                }
                both_sides += left && right;
            }
            // Lines of the two columns need not share baselines, so only some hold both.
            if (crossed > 0 || both_sides * 5 < lines.size()) {
                continue;
            }
            std::vector<LayoutLine> left_lines;
            std::vector<LayoutLine> right_lines;
            for (const LayoutLine* line : lines) {
                auto [left, right] = cut_line(*line, gutter);
                if (!left.words.empty()) {
                    left_lines.push_back(std::move(left));
                }
                if (!right.words.empty()) {
                    right_lines.push_back(std::move(right));
                }
            }
            flow_->elements.push_back(ColumnBreak{2});
            for (const std::vector<LayoutLine>* column : {&left_lines, &right_lines}) {
                std::vector<const LayoutLine*> pointers;
                Measure measure{1e9, -1e9};
                for (const LayoutLine& line : *column) {
                    pointers.push_back(&line);
                    measure.left = std::min(measure.left, line.box.x0);
                    measure.right = std::max(measure.right, line.box.x1);
                }
                last_bottom_.reset();
                for (const ParagraphLines& p : split_paragraphs(page_, pointers, measure)) {
                    add_paragraph(p, measure);
                }
            }
            flow_->elements.push_back(ColumnBreak{1});
            last_bottom_ = lines.back()->box.bottom;
            return true;
        }
        return false;
    }

    Paragraph make_paragraph(const ParagraphLines& p, const Measure& measure,
                             bool marker_apart = false) {
        Paragraph paragraph;
        std::size_t skip = 0;
        if (p.marker) {
            skip = marker_apart ? 0 : 1;
            paragraph.list = list_item(*p.marker);
        } else {
            open_list_.reset();
        }
        for (const LayoutLine* line : p.lines) {
            append_words(page_, *line, line == p.lines.front() ? skip : 0, body_size_,
                         paragraph.runs);
        }
        paragraph.alignment = alignment_of(p, measure);
        const LayoutLine& first = *p.lines.front();
        const double text_left =
            p.marker && first.words.size() > 1 ? first.words[1].box.x0 : first.box.x0;
        double rest_left = text_left;
        if (p.lines.size() >= 2) {
            rest_left = p.lines[1]->box.x0;
        }
        if (paragraph.alignment == Alignment::left || paragraph.alignment == Alignment::justified) {
            paragraph.left_indent = std::max(0.0, rest_left - measure.left);
            paragraph.first_line_indent = (p.marker ? first.box.x0 : first.box.x0) - rest_left;
            if (std::abs(paragraph.first_line_indent) < 1) {
                paragraph.first_line_indent = 0;
            }
            if (paragraph.left_indent < 1) {
                paragraph.left_indent = 0;
            }
        }
        std::vector<double> pitches;
        for (std::size_t i = 1; i < p.lines.size(); ++i) {
            pitches.push_back(p.lines[i]->baseline - p.lines[i - 1]->baseline);
        }
        const double pitch = pitches.empty() ? 0 : median(pitches);
        // Single lines take the spacing that lines of their size have on the page.
        paragraph.line_spacing = pitch > 0 ? pitch : p.size * pitch_ratio();
        if (pitch > 0) {
            ratios_.push_back(pitch / p.size);
        }
        // The gap above, less what the spacing of the first line already leaves above its text.
        const double leading = std::max(0.0, paragraph.line_spacing - first.box.height());
        paragraph.space_before = std::max(0.0, space_before(first.box.top) - leading);
        last_bottom_ = p.lines.back()->box.bottom;
        heading_level(p, paragraph);
        return paragraph;
    }

    double pitch_ratio() const {
        if (ratios_.empty()) {
            return 1.15;
        }
        return median(ratios_);
    }

    void heading_level(const ParagraphLines& p, Paragraph& paragraph) const {
        if (p.marker || p.lines.size() > 2) {
            return;
        }
        const double ratio = p.size / body_size_;
        const bool bold = std::all_of(p.lines.begin(), p.lines.end(),
                                      [&](const LayoutLine* l) { return line_is_bold(page_, *l); });
        const LayoutLine& last = *p.lines.back();
        if (ratio >= 1.8 && p.size >= 18) {
            paragraph.heading_level = 1;
        } else if (ratio >= 1.3 && p.size >= 13) {
            paragraph.heading_level = 2;
        } else if (ratio >= 1.15 || (bold && p.lines.size() == 1 && last.words.size() <= 10 &&
                                     !ends_sentence(last.words.back().text) && ratio >= 1)) {
            paragraph.heading_level = 3;
        }
    }

    ListItem list_item(const Marker& marker) {
        if (!open_list_ || open_list_->kind != marker.kind) {
            open_list_ = ListItem{marker.kind, 0, ++list_base_, std::max(marker.number, 1)};
        }
        return *open_list_;
    }

    void add_paragraph(const ParagraphLines& p, const Measure& measure) {
        flow_->elements.push_back(FlowParagraph{make_paragraph(p, measure), {}});
    }

    // A table of two columns whose first holds only list markers is a list.
    bool add_list_table(const extract::LayoutTable& table) {
        if (table.column_count != 2 || table.rules != extract::LayoutTable::Rules::none) {
            return false;
        }
        std::vector<std::pair<Marker, const extract::LayoutCell*>> items;
        const extract::LayoutCell* marker_cell = nullptr;
        for (const auto& cell : table.cells) {
            if (cell.column == 0) {
                marker_cell = &cell;
                continue;
            }
            const auto marker =
                marker_cell != nullptr ? list_marker(marker_cell->text) : std::nullopt;
            if (!marker || marker_cell->row != cell.row || cell.lines.empty()) {
                return false;
            }
            items.emplace_back(*marker, &cell);
        }
        if (items.empty()) {
            return false;
        }
        for (const auto& [marker, cell] : items) {
            std::vector<const LayoutLine*> lines;
            for (const auto& line : cell->lines) {
                lines.push_back(&line);
            }
            ParagraphLines p{lines, marker, line_size(page_, *lines.front())};
            Paragraph paragraph = make_paragraph(p, measure_for(table.box), true);
            paragraph.alignment = Alignment::left;
            paragraph.heading_level = 0;
            // The marker stands in its own column; the text starts at the cell.
            const Measure measure = measure_for(table.box);
            paragraph.left_indent = std::max(0.0, cell->box.x0 - measure.left);
            paragraph.first_line_indent = -(cell->box.x0 - table.box.x0);
            flow_->elements.push_back(FlowParagraph{std::move(paragraph), {}});
        }
        return true;
    }

    // A table found from the text's alignment alone that is thin (fewer than three columns) or
    // sparse (many empty cells) is more likely text that happens to line up: in a document it
    // is kept as text.
    static bool doubtful_table(const extract::LayoutTable& table) {
        if (table.rules != extract::LayoutTable::Rules::none) {
            return false;
        }
        const auto empty =
            std::count_if(table.cells.begin(), table.cells.end(),
                          [](const extract::LayoutCell& c) { return c.lines.empty(); });
        return table.column_count < 3 ||
               static_cast<double>(empty) > 0.3 * static_cast<double>(table.cells.size());
    }

    void add_table_as_text(const extract::LayoutTable& table) {
        std::vector<const LayoutLine*> lines;
        for (const auto& cell : table.cells) {
            for (const auto& line : cell.lines) {
                if (!line.words.empty()) {
                    lines.push_back(&line);
                }
            }
        }
        std::stable_sort(lines.begin(), lines.end(), [](const LayoutLine* a, const LayoutLine* b) {
            return a->box.top + 2 < b->box.top ||
                   (std::abs(a->box.top - b->box.top) <= 2 && a->box.x0 < b->box.x0);
        });
        // The cells of one text line are one line again.
        std::vector<LayoutLine> joined;
        for (const LayoutLine* line : lines) {
            if (!joined.empty() && std::abs(joined.back().baseline - line->baseline) < 1) {
                LayoutLine& back = joined.back();
                back.words.insert(back.words.end(), line->words.begin(), line->words.end());
                back.box.x1 = std::max(back.box.x1, line->box.x1);
                back.box.bottom = std::max(back.box.bottom, line->box.bottom);
            } else {
                joined.push_back(*line);
            }
        }
        if (joined.empty()) {
            return;
        }
        std::vector<const LayoutLine*> pointers;
        for (const LayoutLine& line : joined) {
            pointers.push_back(&line);
        }
        const Measure measure = measure_for(table.box);
        for (const ParagraphLines& p : split_paragraphs(page_, pointers, measure)) {
            add_paragraph(p, measure);
        }
    }

    void add_table(const extract::LayoutTable& table) {
        if (add_list_table(table)) {
            return;
        }
        if (doubtful_table(table)) {
            add_table_as_text(table);
            return;
        }
        open_list_.reset();
        Table out;
        out.ruled = table.rules != extract::LayoutTable::Rules::none;
        for (std::size_t c = 0; c + 1 < table.column_edges.size(); ++c) {
            out.column_widths.push_back(
                std::max(1.0, table.column_edges[c + 1] - table.column_edges[c]));
        }
        const Measure measure = measure_for(table.box);
        out.left_indent = table.box.x0 - measure.left;
        out.rows.resize(table.row_count);
        for (std::size_t r = 0; r < table.row_count; ++r) {
            out.rows[r].header = r < table.header_rows;
            if (r + 1 < table.row_edges.size()) {
                out.rows[r].height = table.row_edges[r + 1] - table.row_edges[r];
            }
        }
        // Cells by their top-left position; a cell spanning rows leaves merged cells below.
        std::map<std::pair<std::size_t, std::size_t>, const extract::LayoutCell*> at;
        for (const auto& cell : table.cells) {
            at[{cell.row, cell.column}] = &cell;
        }
        std::vector<const extract::LayoutCell*> covering(table.column_count, nullptr);
        for (std::size_t r = 0; r < table.row_count; ++r) {
            for (std::size_t c = 0; c < table.column_count;) {
                const auto found = at.find({r, c});
                Cell cell;
                const extract::LayoutCell* source = nullptr;
                if (found != at.end()) {
                    source = found->second;
                    covering[c] = source->row_span > 1 ? source : nullptr;
                    cell.paragraphs = cell_paragraphs(*source);
                    if (source->row_span > 1) {
                        cell.vertical_merge = Cell::VerticalMerge::restart;
                    }
                } else if (covering[c] != nullptr && covering[c]->row + covering[c]->row_span > r) {
                    source = covering[c];
                    cell.vertical_merge = Cell::VerticalMerge::merged;
                }
                if (source != nullptr) {
                    cell.shading = source->fill;
                }
                const std::size_t span =
                    source != nullptr ? std::max<std::size_t>(source->column_span, 1) : 1;
                cell.grid_span = static_cast<int>(std::min(span, table.column_count - c));
                c += static_cast<std::size_t>(cell.grid_span);
                out.rows[r].cells.push_back(std::move(cell));
            }
        }
        // A table has no space before of its own: the paragraph above keeps the gap after it.
        if (!flow_->elements.empty() && last_bottom_) {
            if (auto* above = std::get_if<FlowParagraph>(&flow_->elements.back())) {
                above->paragraph.space_after =
                    std::clamp(table.box.top - *last_bottom_, 0.0, 200.0);
            }
        }
        flow_->elements.push_back(FlowTable{std::move(out), table.continues_previous});
        last_bottom_ = table.box.bottom;
    }

    std::vector<Paragraph> cell_paragraphs(const extract::LayoutCell& cell) const {
        std::vector<const LayoutLine*> lines;
        for (const auto& line : cell.lines) {
            if (!line.words.empty()) {
                lines.push_back(&line);
            }
        }
        std::vector<Paragraph> out;
        const Measure measure{cell.box.x0, cell.box.x1};
        for (const ParagraphLines& p : split_paragraphs(page_, lines, measure)) {
            Paragraph paragraph;
            for (const LayoutLine* line : p.lines) {
                append_words(page_, *line, 0, body_size_, paragraph.runs);
            }
            paragraph.alignment = alignment_of(p, measure);
            if (paragraph.alignment == Alignment::justified) {
                paragraph.alignment = Alignment::left;
            }
            out.push_back(std::move(paragraph));
        }
        return out;
    }

    double top_of(const extract::FlowItem& item) const {
        switch (item.kind) {
            case extract::FlowItem::Kind::block:
                return item.index < page_.blocks.size() ? page_.blocks[item.index].box.top : 0;
            case extract::FlowItem::Kind::table:
                return item.index < page_.tables.size() ? page_.tables[item.index].box.top : 0;
            case extract::FlowItem::Kind::image:
                return item.index < page_.images.size() ? page_.images[item.index].top : 0;
        }
        return 0;
    }

    void add_image(const extract::ImageBox& image) {
        add_picture(Box{image.x0, image.top, image.x1, image.bottom}, image.index);
    }

    // A picture of the page's image `image`, or of a drawing without.
    void add_picture(const Box& box, std::optional<std::uint32_t> image) {
        if (box.width() < 1 || box.height() < 1) {
            return;
        }
        open_list_.reset();
        // Text beside the picture (overlapping it from above to below, not across it) wraps
        // around it: the picture is anchored where it stands.
        bool beside = false;
        for (const auto& block : page_.blocks) {
            const bool overlaps_vertically =
                block.box.top < box.bottom - 2 && block.box.bottom > box.top + 2;
            const bool apart = block.box.x1 < box.x0 || block.box.x0 > box.x1;
            beside = beside || (overlaps_vertically && apart);
        }
        flow_->pictures.push_back(PagePicture{box, beside, image.value_or(0), !image.has_value()});
        const std::size_t index = flow_->pictures.size() - 1;
        if (beside) {
            anchored_.push_back(index);
            return;
        }
        FlowParagraph paragraph;
        paragraph.pictures.push_back(index);
        const Measure measure = measure_for(box);
        const double mid = (measure.left + measure.right) / 2;
        if (std::abs((box.x0 + box.x1) / 2 - mid) < 3 && box.x0 - measure.left > 12) {
            paragraph.paragraph.alignment = Alignment::centre;
        } else {
            paragraph.paragraph.left_indent = std::max(0.0, box.x0 - measure.left);
        }
        paragraph.paragraph.space_before = space_before(box.top);
        last_bottom_ = box.bottom;
        flow_->elements.push_back(std::move(paragraph));
    }

    // Anchored pictures go with the first paragraph of the page, positioned on the page.
    void attach_anchored_pictures() {
        if (anchored_.empty()) {
            return;
        }
        for (FlowElement& element : flow_->elements) {
            if (auto* paragraph = std::get_if<FlowParagraph>(&element)) {
                paragraph->pictures.insert(paragraph->pictures.end(), anchored_.begin(),
                                           anchored_.end());
                return;
            }
        }
        FlowParagraph holder;
        holder.pictures = anchored_;
        flow_->elements.push_back(std::move(holder));
    }

    // Labels scattered over the page (a poster, a diagram) rather than running text.
    bool scattered() const {
        std::size_t lines = 0;
        std::size_t words = 0;
        for (const auto& block : page_.blocks) {
            lines += block.lines.size();
            for (const auto& line : block.lines) {
                words += line.words.size();
            }
        }
        return page_.blocks.size() >= 30 && lines < page_.blocks.size() * 3 / 2 &&
               words < lines * 3;
    }

    const PageStructure& page_;
    const std::vector<RunningLine>& running_;
    int& list_base_;
    PageFlow* flow_ = nullptr;
    double body_size_ = 11;
    Box extent_;
    bool have_extent_ = false;
    std::optional<Box> body_;
    std::optional<double> last_bottom_;
    std::optional<ListItem> open_list_;
    std::vector<double> ratios_;
    std::vector<std::size_t> anchored_;
};

std::string digits_as_hash(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= '0' && c <= '9') {
            c = '#';
        }
    }
    return out;
}

}  // namespace

std::string font_family(const std::string& pdf_font) {
    std::string name = pdf_font;
    if (const std::size_t plus = name.find('+'); plus != std::string::npos && plus == 6) {
        name.erase(0, plus + 1);
    }
    // "Name-BoldItalic", "Name,Bold": the style is in the run's properties.
    if (const std::size_t cut = name.find_first_of("-,"); cut != std::string::npos && cut > 0) {
        name.erase(cut);
    }
    for (const auto& [known, family] : font_substitutes) {
        if (name == known) {
            return std::string(family);
        }
    }
    for (const std::string_view suffix : {"PSMT", "MT", "PS"}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.erase(name.size() - suffix.size());
            break;
        }
    }
    for (const auto& [known, family] : font_substitutes) {
        if (name == known) {
            return std::string(family);
        }
    }
    return name;
}

void set_line_heights_by_baseline(PageStructure& page) {
    const auto set = [&page](LayoutLine& line) {
        const double size = line_size(page, line);
        if (size > 0) {
            line.box.top = line.baseline - 0.75 * size;
            line.box.bottom = line.baseline + 0.25 * size;
        }
    };
    for (extract::TextBlock& block : page.blocks) {
        for (LayoutLine& line : block.lines) {
            set(line);
        }
    }
    // Cells too: a list set as a table of markers and texts becomes paragraphs measured alike.
    for (extract::LayoutTable& table : page.tables) {
        for (extract::LayoutCell& cell : table.cells) {
            for (LayoutLine& line : cell.lines) {
                set(line);
            }
        }
    }
}

std::vector<RunningLine> running_line_candidates(const PageStructure& page) {
    std::vector<const LayoutLine*> lines;
    for (const auto& block : page.blocks) {
        for (const auto& line : block.lines) {
            if (!line.words.empty()) {
                lines.push_back(&line);
            }
        }
    }
    if (lines.size() < 2) {
        return {};
    }
    std::vector<RunningLine> out;
    const auto by_top = [](const LayoutLine* a, const LayoutLine* b) {
        return a->box.top < b->box.top;
    };
    std::sort(lines.begin(), lines.end(), by_top);
    const double band = page.height * 0.12;
    // The topmost lines of the top band, and the bottommost of the bottom band, each standing
    // apart from the text next to it.
    if (lines.front()->box.bottom < band &&
        lines[1]->box.top - lines.front()->box.bottom > lines.front()->box.height() * 0.8) {
        out.push_back({digits_as_hash(lines.front()->text()), *lines.front(), true});
    }
    const LayoutLine* last = lines.back();
    const LayoutLine* before = lines[lines.size() - 2];
    if (last->box.top > page.height - band &&
        last->box.top - before->box.bottom > last->box.height() * 0.8) {
        out.push_back({digits_as_hash(last->text()), *last, false});
    }
    return out;
}

bool repeats(const RunningLine& line, const std::vector<RunningLine>& others) {
    return std::any_of(others.begin(), others.end(), [&](const RunningLine& other) {
        const Box& a = line.line.box;
        const Box& b = other.line.box;
        const bool same_place = std::abs(a.top - b.top) < 3 &&
                                (std::abs(a.x0 - b.x0) < 3 || std::abs(a.x1 - b.x1) < 3 ||
                                 std::abs((a.x0 + a.x1) / 2 - (b.x0 + b.x1) / 2) < 3);
        return other.top == line.top && other.pattern == line.pattern && same_place;
    });
}

PageFlow rebuild_page(const PageStructure& page, const std::vector<RunningLine>& running,
                      int& list_base, const Box& body) {
    PageBuilder builder(page, running, list_base);
    builder.set_body(body);
    return builder.build();
}

std::optional<Box> text_extent(const PageStructure& page, const std::vector<RunningLine>& running) {
    int unused = 0;
    return PageBuilder(page, running, unused).extent();
}

Paragraph running_paragraph(const RunningLine& line, const PageStructure& page, int page_number) {
    Paragraph paragraph;
    const std::string number = std::to_string(page_number);
    const double body = line_size(page, line.line);
    for (const LayoutWord& word : line.line.words) {
        const RunStyle style = run_style(page, word, line.line.baseline, body);
        if (!paragraph.runs.empty()) {
            paragraph.runs.back().text += ' ';
        }
        if (word.text == number) {
            paragraph.runs.push_back(Run{Run::Kind::page_number, {}, style});
            paragraph.runs.push_back(Run{Run::Kind::text, {}, style});
            continue;
        }
        if (!paragraph.runs.empty() && paragraph.runs.back().kind == Run::Kind::text &&
            paragraph.runs.back().style == style) {
            paragraph.runs.back().text += word.text;
        } else {
            paragraph.runs.push_back(Run{Run::Kind::text, word.text, style});
        }
    }
    const Box& box = line.line.box;
    const double mid = page.width / 2;
    if (std::abs((box.x0 + box.x1) / 2 - mid) < 6) {
        paragraph.alignment = Alignment::centre;
    } else if (box.x0 > mid) {
        paragraph.alignment = Alignment::right;
    }
    return paragraph;
}

}  // namespace quorvane::docx
