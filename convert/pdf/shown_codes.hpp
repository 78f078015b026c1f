#pragma once
// Which code of its font showed each glyph of a page, for the fonts where that decides the
// glyph's width. MuPDF's text objects carry a glyph id and its Unicode, not the code, and MuPDF
// keeps one width per glyph: where several codes of a font show one glyph, the largest of their
// widths. A comma whose glyph another code shows with a width of 1000 would get a box that
// covers the space after it.
//
// The interpreter reports each string a text-showing operator shows, and follows the font of the
// text state through Tf, q/Q and the content that runs nested (forms, soft masks, a painting
// operator's pattern). Each glyph such a string shows that is one of its font's shared glyphs
// (FontMetrics::SharedGlyphs) is kept here with its code's width, in the order shown.
//
// MuPDF gathers the glyphs shown into a text object and hands that to the device when it paints
// it, so a text object's shared glyphs are the last ones kept: a soft mask's content runs while the
// text is painted and shows its own text first, which the device takes while inside the mask. Text
// that is never painted (hidden optional content) leaves glyphs behind, which the next text
// painted outside a mask discards. The device takes a text object's shared glyphs from the end
// and uses their widths only where every one of them is the glyph kept (same font, same id);
// otherwise, and for any font or content the interpreter could not follow, the glyph's own width
// stands as before.

#include <cstddef>
#include <span>
#include <vector>

#include "font_metrics.hpp"
#include "mupdf.hpp"

namespace quorvane::pdf {

class ShownCodes {
  public:
    explicit ShownCodes(const FontMetrics& fonts) : fonts_(fonts) {}
    ShownCodes(const ShownCodes&) = delete;
    ShownCodes& operator=(const ShownCodes&) = delete;

    // The interpreter's side; none of these throws (they are called from MuPDF's frames): where
    // memory runs out, the rest of the page loses the codes and keeps its glyphs' own widths.
    void font_selected(const pdf_font_desc* font) noexcept;
    void state_saved() noexcept;
    void state_restored() noexcept;
    // Content run inside the present state, which is as it was once the content is done.
    void nested_begun() noexcept;
    void nested_ended() noexcept;
    // Whether the text state's font has shared glyphs: only then is a string worth reporting.
    bool following() const { return shared_ != nullptr; }
    void string_shown(fz_context* ctx, const unsigned char* codes, std::size_t length) noexcept;
    // An operator failed part way: what it showed is not known.
    void forget() noexcept;

    // The device's side. Whether there is anything to take on this page at all.
    bool active() const { return fonts_.any_shared_glyphs(); }
    // The widths of `text`'s shared glyphs by their codes, in order (what the next item that is a
    // shared glyph of its font takes); empty where they do not all match. `inside_mask` keeps
    // what was shown before, which belongs to the text whose mask this is.
    std::span<const float> take(const fz_text& text, bool inside_mask) noexcept;

  private:
    struct KeptGlyph {
        const fz_font* font;
        int gid;
        float advance;
    };
    struct Level {
        const pdf_font_desc* font;
        const FontMetrics::SharedGlyphs* shared;
        std::size_t floor;  // of the nested run this level begins; unused for q
    };
    void lose_track() noexcept;

    const FontMetrics& fonts_;
    // The text state's font and its shared glyphs where it has any, null otherwise.
    const pdf_font_desc* font_ = nullptr;
    const FontMetrics::SharedGlyphs* shared_ = nullptr;
    std::vector<Level> saved_;
    // Q never restores past the state a nested run began with, as MuPDF's interpreter keeps it.
    std::size_t floor_ = 0;
    bool lost_ = false;
    std::vector<KeptGlyph> kept_;
    std::vector<float> taken_;
};

}  // namespace quorvane::pdf
