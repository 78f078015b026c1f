/*
 * Follows the text state's font through a stack of saved levels and records, in kept_, each shared
 * glyph a reported string shows together with the width of the code that showed it. take then
 * matches a text object's shared glyphs against the tail of kept_ and returns their widths, so the
 * strings of a text must be reported before take is called for it. Once memory runs out, lost_
 * stays set for the object's life and every interpreter call does nothing.
 */
#include "shown_codes.hpp"

#include <new>

namespace quorvane::pdf {

namespace {

// Glyphs kept at most between two texts painted: far more than one text object holds, and a
// bound for content that shows text it never paints.
constexpr std::size_t most_kept = std::size_t{1} << 18;

}  // namespace

// With shared_ null, string_shown reports nothing more, so take counts more shared glyphs than are
// kept and returns empty.
void ShownCodes::lose_track() noexcept {
    lost_ = true;
    font_ = nullptr;
    shared_ = nullptr;
    saved_.clear();
    kept_.clear();
}

// font_ is set only together with shared_, so string_shown can read font_ whenever shared_ is
// non-null.
void ShownCodes::font_selected(const pdf_font_desc* font) noexcept {
    if (!lost_) {
        shared_ = fonts_.shared_glyphs(font);
        font_ = shared_ != nullptr ? font : nullptr;
    }
}

void ShownCodes::state_saved() noexcept {
    if (lost_) {
        return;
    }
    try {
        saved_.push_back({font_, shared_, 0});
    } catch (const std::bad_alloc&) {
        lose_track();
    }
}

void ShownCodes::state_restored() noexcept {
    // A Q that would reach below floor_ belongs to an enclosing run and is ignored, as is a Q with
    // nothing saved.
    if (!lost_ && saved_.size() > floor_) {
        font_ = saved_.back().font;
        shared_ = saved_.back().shared;
        saved_.pop_back();
    }
}

void ShownCodes::nested_begun() noexcept {
    if (lost_) {
        return;
    }
    try {
        // The pushed level holds the outer floor, and floor_ then points just past it. Example:
        // two q levels open and floor_ 0 give saved_ size 3 and floor_ 3, so a Q inside the run
        // pops only levels from index 3 on.
        saved_.push_back({font_, shared_, floor_});
        floor_ = saved_.size();
    } catch (const std::bad_alloc&) {
        lose_track();
    }
}

void ShownCodes::nested_ended() noexcept {
    if (lost_ || floor_ == 0 || floor_ > saved_.size()) {
        return;
    }
    // A q the nested content left open is closed with it.
    saved_.resize(floor_);
    font_ = saved_.back().font;
    shared_ = saved_.back().shared;
    floor_ = saved_.back().floor;
    saved_.pop_back();
}

void ShownCodes::forget() noexcept {
    kept_.clear();
}

// Decodes the string as MuPDF's interpreter does: each code the font's encoding reads, and a
// glyph for each one that maps to a CID; a simple font's codes are single bytes and their CIDs.
void ShownCodes::string_shown(fz_context* ctx, const unsigned char* codes,
                              std::size_t length) noexcept {
    if (shared_ == nullptr || font_->encoding == nullptr) {
        return;
    }
    // Past the bound the whole store is dropped rather than partly kept, so the next take counts
    // more than is kept and falls back.
    if (kept_.size() + length > most_kept) {
        kept_.clear();
        return;
    }
    auto* font = const_cast<pdf_font_desc*>(font_);
    // The width comes from the font's horizontal metrics for the CID, in thousandths of text
    // space, hence the division by 1000.
    const auto keep = [&](int cid, int gid) {
        kept_.push_back(
            {font->font, gid, static_cast<float>(pdf_lookup_hmtx(ctx, font, cid).w) / 1000});
    };
    try {
        // A single-byte font has its glyph and width for each code worked out in shared_; a code
        // not marked there shows no shared glyph.
        if (shared_->single_byte) {
            for (std::size_t i = 0; i < length; ++i) {
                const unsigned char code = codes[i];
                if (shared_->codes[code]) {
                    kept_.push_back(
                        {font->font, shared_->code_gids[code], shared_->code_widths[code]});
                }
            }
            return;
        }
        auto* at = const_cast<unsigned char*>(codes);
        unsigned char* const end = at + length;
        while (at < end) {
            unsigned int code = 0;
            // pdf_decode_cmap returns the number of bytes the code took, so each pass moves past
            // one whole code.
            at += pdf_decode_cmap(font->encoding, at, end, &code);
            const int cid = pdf_lookup_cmap(font->encoding, code);
            if (cid >= 0) {
                const int gid = pdf_font_cid_to_gid(ctx, font, cid);
                if (shared_->contains(gid)) {
                    keep(cid, gid);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        kept_.clear();
    }
}

// Counts first, then matches from the tail. Example: kept_ holds 5 glyphs and the text has 3
// shared ones, so first is 2 and kept_[2], [3] and [4] must match them in order.
std::span<const float> ShownCodes::take(const fz_text& text, bool inside_mask) noexcept {
    taken_.clear();
    std::size_t count = 0;
    for (const fz_text_span* span = text.head; span != nullptr; span = span->next) {
        if (const FontMetrics::SharedGlyphs* shared = fonts_.shared_glyphs(span->font)) {
            for (int i = 0; i < span->len; ++i) {
                if (span->items[i].gid >= 0 && shared->contains(span->items[i].gid)) {
                    ++count;
                }
            }
        }
    }
    if (count == 0) {
        if (!inside_mask) {
            kept_.clear();
        }
        return {};
    }
    if (count > kept_.size()) {
        kept_.clear();
        return {};
    }
    const std::size_t first = kept_.size() - count;
    try {
        taken_.reserve(count);
    } catch (const std::bad_alloc&) {
        kept_.clear();
        return {};
    }
    std::size_t at = first;
    for (const fz_text_span* span = text.head; span != nullptr; span = span->next) {
        const FontMetrics::SharedGlyphs* shared = fonts_.shared_glyphs(span->font);
        if (shared == nullptr) {
            continue;
        }
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (item.gid < 0 || !shared->contains(item.gid)) {
                continue;
            }
            // One mismatch means the record does not describe this text; everything kept is
            // dropped and the caller keeps its own widths.
            if (kept_[at].font != span->font || kept_[at].gid != item.gid) {
                kept_.clear();
                taken_.clear();
                return {};
            }
            taken_.push_back(kept_[at].advance);
            ++at;
        }
    }
    // Inside a mask the glyphs before first belong to the text the mask is for and stay. taken_ is
    // reused, so the span holds only until the next take.
    kept_.resize(inside_mask ? first : 0);
    return taken_;
}

}  // namespace quorvane::pdf
