#include "font_metrics.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_set>

#include "page_interpreter.hpp"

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

// What the codes of a simple font stand for by its encoding's glyph names (the Adobe glyph
// list), for the glyphs MuPDF finds no Unicode for: a name it does not know, or a ToUnicode map
// that leaves the code out. Code 32 of a simple font is a space whatever its glyph is named.
struct CodeTexts {
    int gids[256];
    char32_t texts[256];  // 0 where the code gives nothing
};

// Runs inside fz_try.
void read_code_texts(fz_context* ctx, pdf_obj* dict, const pdf_font_desc* font, CodeTexts& out) {
    const char* names[256] = {};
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
                names[code] = pdf_to_name(ctx, entry);
            }
            ++code;
        }
    }
    for (code = 0; code < 256; ++code) {
        const auto index = static_cast<std::size_t>(code);
        out.gids[code] = font->cid_to_gid != nullptr && index < font->cid_to_gid_len
                             ? font->cid_to_gid[code]
                             : code;
        const int unicode = names[code] != nullptr ? fz_unicode_from_glyph_name(names[code]) : 0;
        out.texts[code] = unicode > 0 && unicode != FZ_REPLACEMENT_CHARACTER
                              ? static_cast<char32_t>(unicode)
                          : code == 32 ? U' '
                                       : 0;
    }
}

// Where the walk over a page's resources puts what it finds. It is called from inside MuPDF's
// error handling, so it never throws: a failed insertion is remembered and reported after.
struct FontSink {
    std::unordered_set<int> visited;
    std::vector<pdf_font_desc*>& fonts;
    std::unordered_map<const fz_font*, float>& descents;
    std::unordered_map<const fz_font*, std::unordered_map<int, char32_t>>& code_texts;
    bool out_of_memory = false;

    // Glyphs that several codes with different texts share give none.
    void add_code_texts(const fz_font* font, const CodeTexts& codes) noexcept {
        try {
            std::unordered_map<int, char32_t>& texts = code_texts[font];
            for (int code = 0; code < 256; ++code) {
                if (codes.texts[code] == 0) {
                    continue;
                }
                const auto [at, added] = texts.emplace(codes.gids[code], codes.texts[code]);
                if (!added && at->second != codes.texts[code]) {
                    at->second = 0;
                }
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
    CodeTexts codes;
    fz_try(ctx) {
        sink.add(ctx, font, declared_descent(ctx, dict, font->font));
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type0))) {
            read_code_texts(ctx, dict, font, codes);
            sink.add_code_texts(font->font, codes);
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
    code_texts_.clear();
}

void FontMetrics::read_page_fonts(pdf_page* page) {
    forget_page_fonts();
    FontSink sink{{}, page_fonts_, descents_, code_texts_};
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

char32_t FontMetrics::code_text(fz_font* font, int gid) const {
    const auto found = code_texts_.find(font);
    if (found == code_texts_.end()) {
        return 0;
    }
    const auto text = found->second.find(gid);
    return text != found->second.end() ? text->second : 0;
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
