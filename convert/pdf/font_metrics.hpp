#pragma once
// The metrics of the fonts a page shows, as the PDF declares them: a glyph's advance from the
// font's /Widths (or /W and /DW), its descent from the FontDescriptor's /Descent, or for the
// standard fonts without a descriptor from their AFM metrics. The font program (its FontBBox,
// its own advances) is only the fallback where the dictionary has no value: the program's
// figures often differ from what positions the text, and glyph boxes built on them split lines.
//
// MuPDF keeps a font's PDF widths on the fz_font it hands the device, so advances need no lock,
// but one per glyph: where codes share a glyph, the width of the code that showed it comes from
// the font dictionary (shared_glyphs). The descent lives in the font dictionary too, which the
// device does not see, so the fonts of the page's resources are read before the page is
// interpreted and matched to their fz_font.

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mupdf.hpp"

namespace quorvane::pdf {

class FontMetrics {
  public:
    explicit FontMetrics(fz_context* ctx) : ctx_(ctx) {}
    ~FontMetrics();
    FontMetrics(const FontMetrics&) = delete;
    FontMetrics& operator=(const FontMetrics&) = delete;

    // Loads the fonts that the page's content can show (its resources, and those of its forms,
    // patterns and Type 3 glyphs) and reads their descents; forgets the previous page's.
    // Throws std::bad_alloc when memory ran out; a font MuPDF cannot load is left to the
    // interpreter, which substitutes one, and gets the program's metrics.
    void read_page_fonts(pdf_page* page);

    // In units of the font size (ems), for a horizontal font.
    float descent(fz_font* font) const;
    float advance(fz_font* font, int gid);
    // What a glyph stands for by the font's own description where MuPDF's Unicode for it may
    // fall short: for a simple font, its glyph name in the encoding (or code 32 as a space); for
    // a CID font without a ToUnicode map, its program's cmap.
    struct GlyphText {
        std::u32string text;
        // MuPDF reads a glyph name as one code point of 16 bits: a ligature's name ("f_f_i",
        // "uni00660069") up to its first part, a code point past U+FFFF cut short. Where the
        // name says more and no ToUnicode map says otherwise, this text replaces MuPDF's;
        // otherwise it only stands in for U+FFFD.
        bool replaces = false;
    };
    // Null where the font says nothing of its own about the glyph.
    const GlyphText* glyph_text(fz_font* font, int gid) const;

    // The glyphs of a font that it shows with more than one width, by the code that shows them:
    // several of its codes share the glyph but not their widths, while MuPDF keeps one width per
    // glyph (the largest). Their advances then need their codes (shown_codes.hpp). Vertical and
    // Type 3 fonts have none (a Type 3 glyph is its code).
    struct SharedGlyphs {
        std::vector<bool> by_gid;
        // For a simple font, whose codes are single bytes and their own CIDs: the codes that show
        // a shared glyph, with that glyph and the code's width in ems.
        bool single_byte = false;
        std::bitset<256> codes;
        int code_gids[256] = {};
        float code_widths[256] = {};
        bool contains(int gid) const {
            return gid >= 0 && static_cast<std::size_t>(gid) < by_gid.size() &&
                   by_gid[static_cast<std::size_t>(gid)];
        }
    };
    // Null for a font without any, or not of the page's resources.
    const SharedGlyphs* shared_glyphs(const fz_font* font) const;
    const SharedGlyphs* shared_glyphs(const pdf_font_desc* font) const;
    bool any_shared_glyphs() const { return !by_code_.empty(); }
    // A font of the page with shared glyphs.
    struct ByCode {
        const pdf_font_desc* desc;
        const fz_font* font;
        const SharedGlyphs* shared;
    };

  private:
    struct PageFonts;
    void forget_page_fonts() noexcept;
    float program_advance(fz_font* font, int gid);

    fz_context* ctx_;
    // The fonts of the page at hand, held so that the interpreter finds the same ones.
    std::vector<pdf_font_desc*> page_fonts_;
    std::unordered_map<const fz_font*, float> descents_;
    std::unordered_map<const fz_font*, std::unordered_map<int, GlyphText>> glyph_texts_;
    // The page's fonts that have shared glyphs; a handful at most, mostly none.
    std::vector<ByCode> by_code_;
    // The shared glyphs of each font program, found once per document (a CID font's codes are
    // tens of thousands); null for none. The fonts are held, with those below.
    std::unordered_map<const fz_font*, std::unique_ptr<SharedGlyphs>> shared_glyphs_;
    // What CID fonts' programs say of their glyphs, read once per document (a program's cmap can
    // map tens of thousands of glyphs); the fonts are held, with those below.
    std::unordered_map<const fz_font*, std::unordered_map<int, GlyphText>> program_texts_;
    // Advances asked of a font program (only fonts that carry no PDF widths), once per glyph for
    // the document: each question takes MuPDF's process-wide FreeType lock. The fonts are held
    // so that their addresses stay theirs.
    struct GlyphKey {
        const fz_font* font;
        int gid;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& key) const noexcept;
    };
    std::unordered_map<GlyphKey, float, GlyphKeyHash> program_advances_;
    std::vector<fz_font*> held_fonts_;
};

}  // namespace quorvane::pdf
