// Page text from glyphs in three steps: put the glyphs in reading order, gather them into words,
// and break the word sequence into lines where the words' chain-clustered tops change (turned
// words are gathered by their clusters instead). Every tolerance is 3 points: tops that close
// together share a line, and a wider gap between two glyphs ends a word as a space glyph does.

#include "text_lines.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "chain_cluster.hpp"
#include "core/text.hpp"

namespace quorvane::extract {
namespace {

constexpr double tolerance = 3;

bool is_blank(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        if (!is_white_space(decode_utf8(text, pos))) {
            return false;
        }
    }
    return true;
}

// Upright text runs along x with lines stacked along y; other text the other way round.
double line_key(const Glyph& g) {
    return g.upright ? g.top : g.x0;
}
double run_key(const Glyph& g) {
    return g.upright ? g.x0 : g.top;
}

// A glyph that steps back, jumps ahead past a gap, or drops to a lower line begins a new word.
bool begins_new_word(const Glyph& previous, const Glyph& g) {
    if (previous.upright != g.upright) {
        return true;
    }
    if (g.upright) {
        return g.x0 < previous.x0 || g.x0 > previous.x1 + tolerance ||
               g.top > previous.top + tolerance;
    }
    return g.top < previous.top || g.top > previous.bottom + tolerance ||
           g.x0 > previous.x0 + tolerance;
}

std::vector<const Glyph*> pointers_to(std::span<const Glyph> glyphs) {
    std::vector<const Glyph*> pointers;
    pointers.reserve(glyphs.size());
    for (const Glyph& g : glyphs) {
        pointers.push_back(&g);
    }
    return pointers;
}

}  // namespace

std::vector<const Glyph*> reading_order(std::span<const Glyph* const> glyphs) {
    std::vector<const Glyph*> ordered;
    ordered.reserve(glyphs.size());
    std::vector<const Glyph*> group;
    std::vector<double> keys;
    std::vector<std::size_t> order;
    group.reserve(glyphs.size());
    keys.reserve(glyphs.size());
    for (const bool upright : {true, false}) {
        group.clear();
        for (const Glyph* g : glyphs) {
            if (g->upright == upright) {
                group.push_back(g);
            }
        }
        keys.clear();
        for (const Glyph* g : group) {
            keys.push_back(line_key(*g));
        }
        const Clusters lines = chain_cluster(keys, tolerance);
        order.resize(group.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Glyphs mostly come in reading order already: when every neighbouring pair is in order
        // (and comparable, so not NaN), the stable sort would change nothing.
        const auto in_order = [&](std::size_t a, std::size_t b) {
            return lines.of[a] < lines.of[b] ||
                   (lines.of[a] == lines.of[b] && run_key(*group[a]) <= run_key(*group[b]));
        };
        bool sorted = true;
        for (std::size_t k = 1; sorted && k < order.size(); ++k) {
            sorted = in_order(k - 1, k);
        }
        if (!sorted) {
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                if (lines.of[a] != lines.of[b]) {
                    return lines.of[a] < lines.of[b];
                }
                return run_key(*group[a]) < run_key(*group[b]);
            });
        }
        for (const std::size_t i : order) {
            ordered.push_back(group[i]);
        }
    }
    return ordered;
}

std::vector<Glyph> reading_order(std::span<const Glyph> glyphs) {
    std::vector<Glyph> ordered;
    ordered.reserve(glyphs.size());
    for (const Glyph* g : reading_order(pointers_to(glyphs))) {
        ordered.push_back(*g);
    }
    return ordered;
}

std::vector<Word> make_words(std::span<const Glyph* const> glyphs) {
    std::vector<Word> words;
    const Glyph* previous = nullptr;  // the last glyph of the open word; null when none is open
    for (const Glyph* glyph : glyphs) {
        const Glyph& g = *glyph;
        if (is_blank(g.text)) {
            previous = nullptr;
            continue;
        }
        if (previous == nullptr || begins_new_word(*previous, g)) {
            words.push_back(Word{g.text, g.x0, g.x1, g.top, g.bottom, g.upright});
        } else {
            Word& word = words.back();
            word.text += g.text;
            word.x0 = std::min(word.x0, g.x0);
            word.x1 = std::max(word.x1, g.x1);
            word.top = std::min(word.top, g.top);
            word.bottom = std::max(word.bottom, g.bottom);
        }
        previous = &g;
    }
    return words;
}

std::vector<Word> make_words(std::span<const Glyph> glyphs) {
    return make_words(pointers_to(glyphs));
}

std::string page_text(const PageContent& page) {
    const std::vector<Word> words = make_words(reading_order(pointers_to(page.glyphs)));
    std::vector<double> tops;
    tops.reserve(words.size());
    for (const Word& w : words) {
        tops.push_back(w.top);
    }
    Clusters lines = chain_cluster(tops, tolerance);

    // Upright words are not re-sorted: a line is a run of consecutive words that share a
    // cluster. The turned words (which come after them) are gathered by their own clusters: they
    // come column by column, so the rows of turned labels would otherwise alternate word by word.
    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto first_turned = static_cast<std::size_t>(
        std::find_if(words.begin(), words.end(), [](const Word& w) { return !w.upright; }) -
        words.begin());
    if (first_turned < words.size()) {
        const Clusters turned_lines =
            chain_cluster(std::span(tops).subspan(first_turned), tolerance);
        for (std::size_t i = first_turned; i < words.size(); ++i) {
            lines.of[i] = lines.count + turned_lines.of[i - first_turned];
        }
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(first_turned), order.end(),
                         [&](std::size_t a, std::size_t b) { return lines.of[a] < lines.of[b]; });
    }
    std::string text;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k > 0) {
            text += lines.of[order[k]] == lines.of[order[k - 1]] ? ' ' : '\n';
        }
        text += words[order[k]].text;
    }
    return text;
}

}  // namespace quorvane::extract
