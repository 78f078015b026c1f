// How well recognition reads scans of real pages: page 1 of each corpus PDF whose first page has
// text, drawn in grey at 200 dpi, wrapped as the only content of a new PDF, and read back as the
// converters read a textless page, each page in its own language. Words are compared as multisets,
// case folded, so that the order in which columns are read does not count. A copy with what a
// scanner adds (a slight tilt, blur, specks) is measured too; its figures are reported, not held to
// a bound. The character error rate compares the words in the order read, so pages in columns raise
// it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "ocr/recognise_pdf_page.hpp"
#include "ocr/text_recogniser.hpp"
#include "pdf/extract_pdf.hpp"
#include "scanned_pdf.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

constexpr int scan_dpi = 200;

bool is_letter_or_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7 && (c < 0x2000 || c > 0x2BFF) &&
            (c < 0x3000 || c > 0x303F) && (c < 0xFF00 || c > 0xFF0F));
}

// A word as it is compared: case folded and without the punctuation at its ends; nothing for a
// token without a letter or digit (rules and dashes in the picture read as "|" or "—").
std::string comparable_word(const std::string& token) {
    std::size_t first = token.size();
    std::size_t last = 0;
    std::size_t pos = 0;
    while (pos < token.size()) {
        const std::size_t start = pos;
        if (is_letter_or_digit(decode_utf8(token, pos))) {
            first = std::min(first, start);
            last = pos;
        }
    }
    return first < last ? ascii_lower(token.substr(first, last - first)) : std::string();
}

// Chinese writes no space between words, so each of its characters counts as a word.
bool is_han(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

std::vector<std::string> words_of(const std::vector<std::string>& lines) {
    std::vector<std::string> words;
    const auto add = [&](std::string& token) {
        if (std::string word = comparable_word(token); !word.empty()) {
            words.push_back(std::move(word));
        }
        token.clear();
    };
    for (const std::string& line : lines) {
        std::string token;
        std::size_t pos = 0;
        while (pos < line.size()) {
            const std::size_t start = pos;
            const char32_t c = decode_utf8(line, pos);
            if (is_white_space(c)) {
                add(token);
            } else if (is_han(c)) {
                add(token);
                token.append(line, start, pos - start);
                add(token);
            } else {
                token.append(line, start, pos - start);
            }
        }
        add(token);
    }
    return words;
}

// The words in both texts, each counted as often as it is in both.
std::size_t common_words(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::map<std::string, long> counts;
    for (const std::string& word : a) {
        ++counts[word];
    }
    std::size_t common = 0;
    for (const std::string& word : b) {
        if (--counts[word] >= 0) {
            ++common;
        }
    }
    return common;
}

// The words joined by single spaces.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

struct Tally {
    std::size_t original_words = 0;
    std::size_t recognised_words = 0;
    std::size_t common = 0;
    std::size_t original_characters = 0;
    std::size_t character_edits = 0;

    void add(const std::vector<std::string>& original, const std::vector<std::string>& read) {
        original_words += original.size();
        recognised_words += read.size();
        common += common_words(original, read);
        const std::string original_text = joined(original);
        original_characters += original_text.size();
        character_edits += edit_distance(original_text, joined(read));
    }
    double found() const {
        return 100.0 * static_cast<double>(common) / static_cast<double>(original_words);
    }
    double right() const {
        return 100.0 * static_cast<double>(common) / static_cast<double>(recognised_words);
    }
    double character_error_rate() const {
        return 100.0 * static_cast<double>(character_edits) /
               static_cast<double>(original_characters);
    }
};

std::vector<std::string> recognised_words(const std::string& scanned_pdf,
                                          const ocr::TextRecogniser& recogniser) {
    const PdfExtractor pdf(scanned_pdf);
    return words_of(recognise_pdf_page(pdf, 0, recogniser));
}

void report(const char* what, const Tally& tally) {
    std::printf(
        "%s: %zu original words, %zu recognised; words found %.1f %%, words right %.1f %%, "
        "character error rate %.1f %%\n",
        what, tally.original_words, tally.recognised_words, tally.found(), tally.right(),
        tally.character_error_rate());
}

// Each page is read in its own language, as a user would ask for it; English for the rest.
const std::map<std::string, std::string> page_languages = {
    {"2023-06-20-PV.pdf", "fra"},
    {"issue-336-example.pdf", "chi_sim"},
};

// A page measured and reported but left out of the bound: its reference is not words.
const std::map<std::string, std::string> outside_the_bound = {
    {"senate-expenditures.pdf",
     "its text layer runs the words of each cell together (\"airfareforcweihswashington...\"), "
     "which the picture does not"},
};

TEST(OcrAccuracy, ScansOfTheCorpusFirstPages) {
    std::map<std::string, ocr::TextRecogniser> recognisers;
    const auto recogniser_for = [&](const std::string& name) -> const ocr::TextRecogniser& {
        const auto language = page_languages.find(name);
        const std::string lang = language == page_languages.end() ? "eng" : language->second;
        return recognisers.try_emplace(lang, lang).first->second;
    };
    Tally clean;
    Tally noisy;
    Tally all_clean;
    Tally all_noisy;
    std::size_t pages = 0;
    for (const std::string& name : testing::corpus_pdf_names()) {
        const std::string path = (testing::shared_dir() / "corpus/pdf" / name).string();
        std::vector<std::string> original;
        {
            const PdfExtractor pdf(path);
            original = words_of(split_lines(pdf.page(0, PageParts::text).text));
        }
        if (original.empty()) {
            continue;
        }
        ++pages;
        TempDir dir;
        const ocr::GreyImage scan = testing::scan_page(path, 0, scan_dpi);
        testing::write_scanned_pdf(dir.file("clean.pdf"), {scan});
        testing::write_scanned_pdf(dir.file("noisy.pdf"), {testing::with_scanner_noise(scan)});
        const ocr::TextRecogniser& recogniser = recogniser_for(name);
        const std::vector<std::string> read_clean =
            recognised_words(dir.file("clean.pdf"), recogniser);
        const std::vector<std::string> read_noisy =
            recognised_words(dir.file("noisy.pdf"), recogniser);
        Tally page_clean;
        Tally page_noisy;
        page_clean.add(original, read_clean);
        page_noisy.add(original, read_noisy);
        all_clean.add(original, read_clean);
        all_noisy.add(original, read_noisy);
        const auto outside = outside_the_bound.find(name);
        if (outside == outside_the_bound.end()) {
            clean.add(original, read_clean);
            noisy.add(original, read_noisy);
        } else {
            std::printf("%s is outside the bound: %s\n", name.c_str(), outside->second.c_str());
        }
        report((name + " clean").c_str(), page_clean);
        report((name + " noisy").c_str(), page_noisy);
    }
    ASSERT_GT(pages, outside_the_bound.size());
    report("pages within the bound, clean", clean);
    report("pages within the bound, noisy", noisy);
    report("all pages, clean", all_clean);
    report("all pages, noisy", all_noisy);
    EXPECT_GE(clean.found(), 95.0);
    EXPECT_GE(clean.right(), 95.0);
}

}  // namespace
}  // namespace quorvane
