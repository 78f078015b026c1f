#include "font_metrics.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "page_interpreter.hpp"
#include "truetype_cmap.hpp"

namespace quorvane::pdf {

namespace {

// The descenders of the AFM metrics of the standard fonts, in thousandths of an em: a simple
// font that names one of them and has no descriptor is measured by these.
struct StandardDescent {
    const char* name;
    float descent;
};
constexpr StandardDescent standard_descents[] = {
    {"Courier", -194},
    {"Courier-Bold", -194},
    {"Courier-Oblique", -194},
    {"Courier-BoldOblique", -194},
    {"Helvetica", -207},
    {"Helvetica-Bold", -207},
    {"Helvetica-Oblique", -207},
    {"Helvetica-BoldOblique", -207},
    {"Times-Roman", -217},
    {"Times-Bold", -217},
    {"Times-Italic", -217},
    {"Times-BoldItalic", -217},
    {"Symbol", 0},
    {"ZapfDingbats", 0},
};

const StandardDescent* standard_font(const char* name) {
    for (const StandardDescent& font : standard_descents) {
        if (std::strcmp(font.name, name) == 0) {
            return &font;
        }
    }
    return nullptr;
}

// The text of a glyph name by the rules of the Adobe glyph list: the name up to its first
// period, split at underscores into components ("f_f_i" is a ligature of three letters), each of
// them "uni" with groups of four hex digits (one code point each), "u" with four to six hex
// digits, or a name of the list. A component that is none of these gives nothing.
std::u32string glyph_name_text(std::string_view name) {
    name = name.substr(0, name.find('.'));
    const auto hex_value = [](std::string_view digits) -> std::optional<char32_t> {
        char32_t value = 0;
        for (const char c : digits) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<char32_t>(digit);
        }
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return std::nullopt;
        }
        return value;
    };
    std::u32string text;
    while (!name.empty()) {
        const std::size_t end = name.find('_');
        const std::string_view part = name.substr(0, end);
        name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
        if (part.size() > 3 && part.substr(0, 3) == "uni" && (part.size() - 3) % 4 == 0) {
            bool all_hex = true;
            for (std::size_t at = 3; all_hex && at < part.size(); at += 4) {
                all_hex = hex_value(part.substr(at, 4)).has_value();
            }
            if (all_hex) {
                for (std::size_t at = 3; at < part.size(); at += 4) {
                    text.push_back(*hex_value(part.substr(at, 4)));
                }
                continue;
            }
        }
        if (part.size() >= 5 && part.size() <= 7 && part[0] == 'u') {
            if (const auto code = hex_value(part.substr(1))) {
                text.push_back(*code);
                continue;
            }
        }
        if (part.size() < 64) {
            char buffer[64];
            part.copy(buffer, part.size());
            buffer[part.size()] = '\0';
            const int code = fz_unicode_from_glyph_name(buffer);
            if (code > 0 && code != FZ_REPLACEMENT_CHARACTER) {
                text.push_back(static_cast<char32_t>(code));
            }
        }
    }
    return text;
}

// A simple font's codes as MuPDF reads them: the glyph each shows, its name in the /Differences
// of the encoding, the one code point MuPDF makes of it, and whether a ToUnicode map has its own
// entry for it (which then stands, as it does for MuPDF).
struct SimpleCodes {
    int gids[256];
    const char* names[256];
    int mupdf_text[256];
    bool mapped[256];
};

// Runs inside fz_try.
void read_simple_codes(fz_context* ctx, pdf_obj* dict, const pdf_font_desc* font,
                       SimpleCodes& out) {
    std::fill(std::begin(out.names), std::end(out.names), nullptr);
    pdf_obj* differences =
        pdf_dict_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Encoding)), PDF_NAME(Differences));
    int code = 0;
    const int entries = pdf_array_len(ctx, differences);
    for (int i = 0; i < entries; ++i) {
        pdf_obj* entry = pdf_array_get(ctx, differences, i);
        if (pdf_is_int(ctx, entry)) {
            code = pdf_to_int(ctx, entry);
        } else if (pdf_is_name(ctx, entry)) {
            if (code >= 0 && code < 256) {
                out.names[code] = pdf_to_name(ctx, entry);
            }
            ++code;
        }
    }
    for (code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        out.gids[code] = font->cid_to_gid != nullptr && index < font->cid_to_gid_len
                             ? font->cid_to_gid[code]
                             : code;
        out.mupdf_text[code] = font->cid_to_ucs != nullptr && index < font->cid_to_ucs_len
                                   ? font->cid_to_ucs[code]
                                   : FZ_REPLACEMENT_CHARACTER;
        int unicode[PDF_MRANGE_CAP];
        out.mapped[code] =
            font->to_unicode != nullptr &&
            pdf_lookup_cmap_full(font->to_unicode, static_cast<unsigned>(code), unicode) > 0;
    }
}

// The glyphs that some code of the font shows with another width than the one MuPDF keeps for
// the glyph: its width table has one entry per glyph, the largest width of the codes that show
// it (and its default width past the table). `last_code` is the font's last code (255 for a
// simple font). Null where there are none. Runs inside fz_try; none of MuPDF's calls throws.
std::unique_ptr<FontMetrics::SharedGlyphs> find_shared_glyphs(fz_context* ctx, pdf_font_desc* font,
                                                              bool simple) {
    const fz_font* program = font->font;
    if (program->t3procs != nullptr || font->wmode != 0 || program->width_table == nullptr) {
        return nullptr;
    }
    // Past the last code with a width, an entry of cid_to_gid or of the width table, each code
    // is its own glyph (one without a width entry) with the default width; unless the glyphs
    // come from the program's own cmap, by the Unicode of each code.
    const unsigned last_code = simple ? 255 : 0xFFFF;
    std::size_t end = std::max<std::size_t>(
        font->cid_to_gid_len, static_cast<std::size_t>(std::max(program->width_count, 0)));
    for (int i = 0; i < font->hmtx_len; ++i) {
        end = std::max<std::size_t>(end, std::size_t{font->hmtx[i].hi} + 1);
    }
    if (font->to_ttf_cmap != nullptr || program->width_default != font->dhmtx.w) {
        end = last_code + 1;
    }
    const int last = static_cast<int>(std::min<std::size_t>(end, std::size_t{last_code} + 1)) - 1;
    // The widths of consecutive codes, walking the ranges of /Widths or /W in order where they are
    // ordered and apart, as MuPDF leaves them, instead of searching them for each code.
    bool ranges_apart = true;
    for (int i = 1; i < font->hmtx_len; ++i) {
        ranges_apart = ranges_apart && font->hmtx[i].lo > font->hmtx[i - 1].hi;
    }
    int range = 0;
    const auto code_width = [&](int cid) {
        if (!ranges_apart) {
            return pdf_lookup_hmtx(ctx, font, cid).w;
        }
        while (range < font->hmtx_len && font->hmtx[range].hi < cid) {
            ++range;
        }
        return range < font->hmtx_len && font->hmtx[range].lo <= cid ? font->hmtx[range].w
                                                                     : font->dhmtx.w;
    };
    auto shared = std::make_unique<FontMetrics::SharedGlyphs>();
    for (int cid = 0; cid <= last; ++cid) {
        const int gid = pdf_font_cid_to_gid(ctx, font, cid);
        if (gid < 0) {
            continue;
        }
        const int kept =
            gid < program->width_count ? program->width_table[gid] : program->width_default;
        if (code_width(cid) != kept) {
            const auto index = static_cast<std::size_t>(gid);
            if (index >= shared->by_gid.size()) {
                shared->by_gid.resize(index + 1);
            }
            shared->by_gid[index] = true;
        }
    }
    if (shared->by_gid.empty()) {
        return nullptr;
    }
    // A simple font's encoding reads single bytes, each its own CID, unless MuPDF read it as a
    // CJK font (and then found its glyphs through the program's cmap).
    shared->single_byte = simple && font->to_ttf_cmap == nullptr;
    if (shared->single_byte) {
        for (int code = 0; code < 256; ++code) {
            const int gid = pdf_font_cid_to_gid(ctx, font, code);
            shared->codes[static_cast<std::size_t>(code)] = shared->contains(gid);
            shared->code_gids[code] = gid;
            shared->code_widths[code] =
                static_cast<float>(pdf_lookup_hmtx(ctx, font, code).w) / 1000;
        }
    }
    return shared;
}

using GlyphText = FontMetrics::GlyphText;
using GlyphTexts = std::unordered_map<const fz_font*, std::unordered_map<int, GlyphText>>;

// Where the walk over a page's resources puts what it finds. It is called from inside MuPDF's
// error handling, so it never throws: a failed insertion is remembered and reported after.
struct FontSink {
    std::unordered_set<int> visited;
    std::vector<pdf_font_desc*>& fonts;
    std::unordered_map<const fz_font*, float>& descents;
    GlyphTexts& glyph_texts;
    GlyphTexts& program_texts;
    std::vector<fz_font*>& held_fonts;
    std::unordered_map<const fz_font*, std::unique_ptr<FontMetrics::SharedGlyphs>>& shared_glyphs;
    std::vector<FontMetrics::ByCode>& by_code;
    bool out_of_memory = false;

    // Keeps a reference to the font for the life of the document, so that its address stays
    // its own in the maps kept that long.
    void hold(fz_context* ctx, fz_font* font) {
        if (std::find(held_fonts.begin(), held_fonts.end(), font) == held_fonts.end()) {
            held_fonts.reserve(held_fonts.size() + 1);
            held_fonts.push_back(fz_keep_font(ctx, font));
        }
    }

    // Runs inside fz_try.
    void add_shared_glyphs(fz_context* ctx, pdf_font_desc* font, bool simple) noexcept {
        try {
            auto known = shared_glyphs.find(font->font);
            if (known == shared_glyphs.end()) {
                hold(ctx, font->font);
                known =
                    shared_glyphs.emplace(font->font, find_shared_glyphs(ctx, font, simple)).first;
            }
            if (known->second != nullptr) {
                by_code.push_back({font, font->font, known->second.get()});
            }
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    }

    // Glyphs that several codes with different texts share give none.
    void add_simple_codes(const fz_font* font, const SimpleCodes& codes) noexcept {
        try {
            std::unordered_map<int, GlyphText>& texts = glyph_texts[font];
            for (int code = 0; code < 256; ++code) {
                GlyphText text;
                if (codes.names[code] != nullptr) {
                    text.text = glyph_name_text(codes.names[code]);
                    text.replaces = !text.text.empty() && !codes.mapped[code] &&
                                    (text.text.size() > 1 ||
                                     text.text[0] != static_cast<char32_t>(codes.mupdf_text[code]));
                }
                if (text.text.empty() && code == 32) {
                    text.text.push_back(U' ');
                }
                if (text.text.empty()) {
                    continue;
                }
                const auto [at, added] = texts.emplace(codes.gids[code], text);
                if (!added && at->second.text != text.text) {
                    at->second = GlyphText{};
                }
            }
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    }

    // The texts of an embedded program's glyphs by its cmap, for a CID font that has no
    // ToUnicode map (MuPDF then gives U+FFFD for every glyph).
    void add_program_texts(fz_context* ctx, const pdf_font_desc* font) noexcept {
        if (font->to_unicode != nullptr || font->cid_to_ucs != nullptr || !font->is_embedded ||
            font->font->buffer == nullptr) {
            return;
        }
        if (program_texts.contains(font->font)) {
            return;
        }
        unsigned char* data = nullptr;
        const std::size_t size = fz_buffer_storage(ctx, font->font->buffer, &data);
        try {
            hold(ctx, font->font);
            std::unordered_map<int, GlyphText>& texts = program_texts[font->font];
            for (const auto& [gid, code_point] : unicode_by_glyph({data, size})) {
                texts.emplace(gid, GlyphText{std::u32string(1, code_point), false});
            }
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    }

    // False when the object was seen before (resources are shared and may refer to each other).
    bool first_visit(fz_context* ctx, pdf_obj* obj) noexcept {
        if (!pdf_is_indirect(ctx, obj)) {
            return true;
        }
        try {
            return visited.insert(pdf_to_num(ctx, obj)).second;
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
            return false;
        }
    }

    // Takes over the reference to `font`.
    void add(fz_context* ctx, pdf_font_desc* font, float descent) noexcept {
        try {
            fonts.push_back(font);
        } catch (const std::bad_alloc&) {
            pdf_drop_font(ctx, font);
            out_of_memory = true;
            return;
        }
        try {
            descents[font->font] = descent;
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    }
};

// The descent a font dictionary declares, in ems; the program's where it declares none. The
// walk calls this inside fz_try.
float declared_descent(fz_context* ctx, pdf_obj* dict, fz_font* font) {
    pdf_obj* subtype = pdf_dict_get(ctx, dict, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Type3))) {
        return fz_font_descender(ctx, font);
    }
    pdf_obj* described = dict;
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Type0))) {
        described = pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
    } else if (const StandardDescent* standard =
                   standard_font(pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(BaseFont))))) {
        return standard->descent / 1000;
    }
    pdf_obj* descent = pdf_dict_get(ctx, pdf_dict_get(ctx, described, PDF_NAME(FontDescriptor)),
                                    PDF_NAME(Descent));
    if (pdf_is_number(ctx, descent)) {
        return pdf_to_real(ctx, descent) / 1000;
    }
    return fz_font_descender(ctx, font);
}

constexpr int deepest_resources = 32;

void walk_resources(fz_context* ctx, pdf_document* doc, pdf_obj* resources, int depth,
                    FontSink& sink);

// Loads one font of a resource dictionary. A font that cannot be loaded is skipped (the
// interpreter will substitute one); running out of memory is not a property of the font.
void load_font(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* dict, int depth,
               FontSink& sink) {
    if (!pdf_is_dict(ctx, dict) || !sink.first_visit(ctx, dict)) {
        return;
    }
    pdf_font_desc* volatile loaded = nullptr;
    fz_try(ctx) {
        loaded = pdf_load_font(ctx, doc, resources, dict);
    }
    fz_catch(ctx) {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY) {
            fz_rethrow(ctx);
        }
        loaded = nullptr;
    }
    pdf_font_desc* font = loaded;
    if (font == nullptr) {
        return;
    }
    watch_glyph_procedures(font->font);
    SimpleCodes codes;
    fz_try(ctx) {
        sink.add(ctx, font, declared_descent(ctx, dict, font->font));
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type0))) {
            sink.add_program_texts(ctx, font);
            sink.add_shared_glyphs(ctx, font, false);
        } else {
            read_simple_codes(ctx, dict, font, codes);
            sink.add_simple_codes(font->font, codes);
            sink.add_shared_glyphs(ctx, font, true);
        }
    }
    fz_catch(ctx) {
        pdf_drop_font(ctx, font);
        fz_rethrow(ctx);
    }
    // A Type 3 glyph is a content stream of its own, with its own resources.
    walk_resources(ctx, doc, pdf_dict_get(ctx, dict, PDF_NAME(Resources)), depth + 1, sink);
}

void walk_entries(fz_context* ctx, pdf_document* doc, pdf_obj* resources, pdf_obj* entries,
                  int depth, FontSink& sink, bool fonts) {
    const int count = pdf_dict_len(ctx, entries);
    for (int i = 0; i < count; ++i) {
        pdf_obj* value = pdf_dict_get_val(ctx, entries, i);
        if (fonts) {
            load_font(ctx, doc, resources, value, depth, sink);
        } else if (sink.first_visit(ctx, value)) {
            // Forms and tiling patterns draw with their own resources.
            walk_resources(ctx, doc, pdf_dict_get(ctx, value, PDF_NAME(Resources)), depth + 1,
                           sink);
        }
    }
}

void walk_resources(fz_context* ctx, pdf_document* doc, pdf_obj* resources, int depth,
                    FontSink& sink) {
    if (depth > deepest_resources || !pdf_is_dict(ctx, resources) ||
        !sink.first_visit(ctx, resources)) {
        return;
    }
    walk_entries(ctx, doc, resources, pdf_dict_get(ctx, resources, PDF_NAME(Font)), depth, sink,
                 true);
    walk_entries(ctx, doc, resources, pdf_dict_get(ctx, resources, PDF_NAME(XObject)), depth, sink,
                 false);
    walk_entries(ctx, doc, resources, pdf_dict_get(ctx, resources, PDF_NAME(Pattern)), depth, sink,
                 false);
}

}  // namespace

std::size_t FontMetrics::GlyphKeyHash::operator()(const GlyphKey& key) const noexcept {
    return std::hash<const void*>()(key.font) ^ (static_cast<std::size_t>(key.gid) * 0x9E3779B1u);
}

FontMetrics::~FontMetrics() {
    forget_page_fonts();
    for (fz_font* font : held_fonts_) {
        fz_drop_font(ctx_, font);
    }
}

void FontMetrics::forget_page_fonts() noexcept {
    for (pdf_font_desc* font : page_fonts_) {
        pdf_drop_font(ctx_, font);
    }
    page_fonts_.clear();
    descents_.clear();
    glyph_texts_.clear();
    by_code_.clear();
}

void FontMetrics::read_page_fonts(pdf_page* page) {
    forget_page_fonts();
    FontSink sink{{},          page_fonts_,    descents_, glyph_texts_, program_texts_,
                  held_fonts_, shared_glyphs_, by_code_};
    fz_context* ctx = ctx_;
    pdf_document* doc = page->doc;
    MupdfFailure failure;
    const bool read = mupdf_try(
        ctx, failure, [&] { walk_resources(ctx, doc, pdf_page_resources(ctx, page), 0, sink); });
    // Any other failure leaves the rest of the page's fonts to the program's metrics.
    if ((!read && failure.code == FZ_ERROR_MEMORY) || sink.out_of_memory) {
        throw std::bad_alloc();
    }
}

float FontMetrics::descent(fz_font* font) const {
    const auto found = descents_.find(font);
    if (found != descents_.end()) {
        return found->second;
    }
    // Not a font of the page's resources: one the interpreter substituted.
    return fz_font_descender(ctx_, font);
}

const FontMetrics::GlyphText* FontMetrics::glyph_text(fz_font* font, int gid) const {
    for (const auto* texts : {&glyph_texts_, &program_texts_}) {
        const auto found = texts->find(font);
        if (found != texts->end()) {
            const auto text = found->second.find(gid);
            return text != found->second.end() && !text->second.text.empty() ? &text->second
                                                                             : nullptr;
        }
    }
    return nullptr;
}

const FontMetrics::SharedGlyphs* FontMetrics::shared_glyphs(const fz_font* font) const {
    for (const ByCode& entry : by_code_) {
        if (entry.font == font) {
            return entry.shared;
        }
    }
    return nullptr;
}

const FontMetrics::SharedGlyphs* FontMetrics::shared_glyphs(const pdf_font_desc* font) const {
    for (const ByCode& entry : by_code_) {
        if (entry.desc == font) {
            return entry.shared;
        }
    }
    return nullptr;
}

float FontMetrics::advance(fz_font* font, int gid) {
    if (gid < 0) {
        return 0;
    }
    if (font->t3procs != nullptr) {
        return gid < 256 ? font->t3widths[gid] : 0;
    }
    if (font->width_table != nullptr) {
        return (gid < font->width_count ? font->width_table[gid] : font->width_default) / 1000.0f;
    }
    return program_advance(font, gid);
}

float FontMetrics::program_advance(fz_font* font, int gid) {
    const GlyphKey key{font, gid};
    const auto found = program_advances_.find(key);
    if (found != program_advances_.end()) {
        return found->second;
    }
    if (std::find(held_fonts_.begin(), held_fonts_.end(), font) == held_fonts_.end()) {
        held_fonts_.reserve(held_fonts_.size() + 1);
        held_fonts_.push_back(fz_keep_font(ctx_, font));
    }
    float advance = 0;
    fz_context* ctx = ctx_;
    mupdf_guarded(ctx, "Cannot read a font's metrics",
                  [&] { advance = fz_advance_glyph(ctx, font, gid, 0); });
    program_advances_.emplace(key, advance);
    return advance;
}

}  // namespace quorvane::pdf
