#include "page_interpreter.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace quorvane::pdf {

namespace {

// What a run needs in MuPDF's callbacks, which carry no pointer of ours: the context's user
// pointer (each document's context is its own and used by one thread at a time) points here
// while the page runs.
struct HookedRun {
    InterpreterHooks* hooks;
    ShownCodes* codes;
    pdf_processor original;  // the run processor's own operators
};

HookedRun* current_run(fz_context* ctx) {
    return static_cast<HookedRun*>(fz_user_context(ctx));
}

// A pattern that paints the path runs its content inside the operator.
template <auto Operator>
void painting_operator(fz_context* ctx, pdf_processor* proc) {
    HookedRun* const run = current_run(ctx);
    run->hooks->begin_painting_operator();
    run->codes->nested_begun();
    fz_try(ctx) {
        (run->original.*Operator)(ctx, proc);
    }
    fz_always(ctx) {
        run->codes->nested_ended();
        run->hooks->end_painting_operator();
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

void hook_painting_operators(pdf_processor* proc) {
    proc->op_S = painting_operator<&pdf_processor::op_S>;
    proc->op_s = painting_operator<&pdf_processor::op_s>;
    proc->op_F = painting_operator<&pdf_processor::op_F>;
    proc->op_f = painting_operator<&pdf_processor::op_f>;
    proc->op_fstar = painting_operator<&pdf_processor::op_fstar>;
    proc->op_B = painting_operator<&pdf_processor::op_B>;
    proc->op_Bstar = painting_operator<&pdf_processor::op_Bstar>;
    proc->op_b = painting_operator<&pdf_processor::op_b>;
    proc->op_bstar = painting_operator<&pdf_processor::op_bstar>;
}

// The text state's font, as the run processor keeps it: set by Tf (and an ExtGState's /Font, which
// MuPDF passes as Tf), saved and restored with the graphics state, and as it was after a form.
void select_font(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font,
                 float size) {
    HookedRun* const run = current_run(ctx);
    run->original.op_Tf(ctx, proc, name, font, size);
    run->codes->font_selected(font);
}

void save_state(fz_context* ctx, pdf_processor* proc) {
    HookedRun* const run = current_run(ctx);
    run->original.op_q(ctx, proc);
    run->codes->state_saved();
}

void restore_state(fz_context* ctx, pdf_processor* proc) {
    HookedRun* const run = current_run(ctx);
    run->original.op_Q(ctx, proc);
    run->codes->state_restored();
}

void run_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
              pdf_obj* page_resources) {
    HookedRun* const run = current_run(ctx);
    run->codes->nested_begun();
    fz_try(ctx) {
        run->original.op_Do_form(ctx, proc, name, form, page_resources);
    }
    fz_always(ctx) {
        run->codes->nested_ended();
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// Runs one text-showing operator, for the codes to report after it; where it failed part way,
// what it showed is not known. Fonts without shared glyphs report nothing.
template <typename Show>
void show_text(fz_context* ctx, HookedRun* run, Show&& show) {
    if (!run->codes->following()) {
        show();
        return;
    }
    fz_try(ctx) {
        show();
    }
    fz_catch(ctx) {
        run->codes->forget();
        fz_rethrow(ctx);
    }
}

void show_string(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
    HookedRun* const run = current_run(ctx);
    show_text(ctx, run, [&] { run->original.op_Tj(ctx, proc, str, len); });
    run->codes->string_shown(ctx, reinterpret_cast<unsigned char*>(str), len);
}

void show_on_next_line(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
    HookedRun* const run = current_run(ctx);
    show_text(ctx, run, [&] { run->original.op_squote(ctx, proc, str, len); });
    run->codes->string_shown(ctx, reinterpret_cast<unsigned char*>(str), len);
}

void show_spaced_on_next_line(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str,
                              size_t len) {
    HookedRun* const run = current_run(ctx);
    show_text(ctx, run, [&] { run->original.op_dquote(ctx, proc, aw, ac, str, len); });
    run->codes->string_shown(ctx, reinterpret_cast<unsigned char*>(str), len);
}

void show_strings(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
    HookedRun* const run = current_run(ctx);
    show_text(ctx, run, [&] { run->original.op_TJ(ctx, proc, array); });
    if (!run->codes->following()) {
        return;
    }
    const int count = pdf_array_len(ctx, array);
    for (int i = 0; i < count; ++i) {
        pdf_obj* item = pdf_array_get(ctx, array, i);
        if (pdf_is_string(ctx, item)) {
            run->codes->string_shown(ctx,
                                     reinterpret_cast<unsigned char*>(pdf_to_str_buf(ctx, item)),
                                     pdf_to_str_len(ctx, item));
        }
    }
}

void hook_text_operators(pdf_processor* proc) {
    proc->op_Tf = select_font;
    proc->op_q = save_state;
    proc->op_Q = restore_state;
    proc->op_Do_form = run_form;
    proc->op_Tj = show_string;
    proc->op_squote = show_on_next_line;
    proc->op_dquote = show_spaced_on_next_line;
    proc->op_TJ = show_strings;
}

// Runs a Type 3 glyph's procedure as MuPDF's own callback does, inside the hooks while a page of
// ours runs.
void run_glyph_procedure(fz_context* ctx, void* doc, void* resources, fz_buffer* contents,
                         fz_device* dev, fz_matrix ctm, void* gstate,
                         fz_default_colorspaces* default_cs) {
    HookedRun* const run = current_run(ctx);
    if (run == nullptr) {
        pdf_run_glyph(ctx, static_cast<pdf_document*>(doc), static_cast<pdf_obj*>(resources),
                      contents, dev, ctm, gstate, default_cs);
        return;
    }
    run->hooks->begin_glyph_procedure();
    fz_try(ctx) {
        pdf_run_glyph(ctx, static_cast<pdf_document*>(doc), static_cast<pdf_obj*>(resources),
                      contents, dev, ctm, gstate, default_cs);
    }
    fz_always(ctx) {
        run->hooks->end_glyph_procedure();
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// The colour components of an inline image's samples; 0 where they cannot be told.
int inline_image_components(fz_context* ctx, pdf_obj* dict, pdf_obj* resources) {
    if (pdf_to_bool(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(ImageMask), PDF_NAME(IM)))) {
        return 1;
    }
    pdf_obj* space = pdf_dict_geta(ctx, dict, PDF_NAME(ColorSpace), PDF_NAME(CS));
    if (pdf_name_eq(ctx, space, PDF_NAME(G)) || pdf_name_eq(ctx, space, PDF_NAME(DeviceGray)) ||
        pdf_name_eq(ctx, space, PDF_NAME(I)) || pdf_name_eq(ctx, space, PDF_NAME(Indexed))) {
        return 1;
    }
    if (pdf_name_eq(ctx, space, PDF_NAME(RGB)) || pdf_name_eq(ctx, space, PDF_NAME(DeviceRGB))) {
        return 3;
    }
    if (pdf_name_eq(ctx, space, PDF_NAME(CMYK)) || pdf_name_eq(ctx, space, PDF_NAME(DeviceCMYK))) {
        return 4;
    }
    if (pdf_is_name(ctx, space)) {
        space = pdf_dict_get(ctx, pdf_dict_get(ctx, resources, PDF_NAME(ColorSpace)), space);
    }
    if (pdf_is_array(ctx, space)) {
        pdf_obj* family = pdf_array_get(ctx, space, 0);
        if (pdf_name_eq(ctx, family, PDF_NAME(Indexed)) || pdf_name_eq(ctx, family, PDF_NAME(I))) {
            return 1;
        }
    }
    if (space == nullptr) {
        return 0;
    }
    fz_colorspace* loaded = pdf_load_colorspace(ctx, space);
    const int components = fz_colorspace_n(ctx, loaded);
    fz_drop_colorspace(ctx, loaded);
    return components;
}

// Reads one inline image from just after its BI to just after its EI, as MuPDF's interpreter
// does but without decoding the samples into an image: the data goes through its filters only
// to find where it ends. Where no size can be told for unfiltered data, which MuPDF refuses
// along with the rest of the page, the first EI that stands as a word ends it. False where no EI
// follows; throws where the data cannot be read. Runs inside fz_try.
bool skip_inline_image(fz_context* ctx, pdf_document* doc, pdf_obj* resources, fz_stream* in,
                       pdf_lexbuf* lex, const fz_cookie* cookie) {
    pdf_obj* dict = pdf_parse_dict(ctx, doc, in, lex);  // up to and with ID
    fz_stream* filtered = nullptr;
    fz_stream* decoded = nullptr;
    bool found = false;
    fz_var(filtered);
    fz_var(decoded);
    fz_var(found);
    fz_try(ctx) {
        const int mask =
            pdf_to_bool(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(ImageMask), PDF_NAME(IM)));
        const int width = pdf_to_int(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(Width), PDF_NAME(W)));
        const int height = pdf_to_int(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(Height), PDF_NAME(H)));
        const int bits = mask != 0
                             ? 1
                             : pdf_to_int(ctx, pdf_dict_geta(ctx, dict, PDF_NAME(BitsPerComponent),
                                                             PDF_NAME(BPC)));
        const int components = inline_image_components(ctx, dict, resources);
        // The size of unfiltered data; -1 where the dictionary does not tell it.
        std::int64_t length = -1;
        if (width > 0 && height > 0 && bits > 0 && bits <= 16 && components > 0 &&
            components <= FZ_MAX_COLORS) {
            const std::int64_t stride =
                (static_cast<std::int64_t>(width) * components * bits + 7) / 8;
            if (stride <= INT_MAX / height) {
                length = stride * height;
            }
        }
        const bool has_filter = pdf_dict_geta(ctx, dict, PDF_NAME(Filter), PDF_NAME(F)) != nullptr;
        // The one white-space byte after ID (CR LF counts as one).
        if (fz_read_byte(ctx, in) == '\r' && fz_peek_byte(ctx, in) == '\n') {
            fz_read_byte(ctx, in);
        }
        if (length >= 0 || has_filter) {
            fz_compression_params params{};
            int subsampling = 0;
            filtered = pdf_open_inline_stream(
                ctx, doc, dict, static_cast<int>(std::max<std::int64_t>(length, 0)), in, &params);
            decoded = fz_open_image_decomp_stream(ctx, filtered, &params, &subsampling);
            // As many samples as the image has, or all the filters give where that is not known;
            // a compression bomb takes time here, so the page's time is watched.
            std::int64_t left = length > 0 ? length : INT64_MAX;
            while (left > 0) {
                if (cookie != nullptr && cookie->abort != 0) {
                    fz_throw(ctx, FZ_ERROR_ABORT, "the page's time is up");
                }
                const std::size_t got = fz_skip(
                    ctx, decoded, static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 16)));
                if (got == 0) {
                    break;
                }
                left -= static_cast<std::int64_t>(got);
            }
        }
        // The data may stop short of its EI: look for it as MuPDF does.
        int c = fz_read_byte(ctx, in);
        while (!found && c != EOF) {
            if (c == 'E' && (c = fz_read_byte(ctx, in)) == 'I') {
                c = fz_peek_byte(ctx, in);
                found = c <= 32 || c == EOF || c == '<' || c == '/';
            } else if (c != 'E') {
                c = fz_read_byte(ctx, in);
            }
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, decoded);
        fz_drop_stream(ctx, filtered);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return found;
}

// Whether "BI" stands anywhere in the content as a word of its own, as the operator does; a
// page without one needs no lexing.
bool may_have_inline_images(const unsigned char* data, std::size_t size) {
    const auto delimits = [](unsigned char c) {
        return c <= ' ' || std::strchr("()<>[]{}/%", c) != nullptr;
    };
    for (std::size_t at = 0; at + 1 < size;) {
        const void* found = std::memchr(data + at, 'B', size - at - 1);
        if (found == nullptr) {
            return false;
        }
        const auto pos = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
        if (data[pos + 1] == 'I' && (pos == 0 || delimits(data[pos - 1])) &&
            (pos + 2 == size || delimits(data[pos + 2]))) {
            return true;
        }
        at = pos + 1;
    }
    return false;
}

// The content with its inline images left out, each replaced by a space; null where it has none
// or where one of them cannot be told exactly, and the content must run as it is. Runs inside
// fz_try.
fz_buffer* without_inline_images(fz_context* ctx, pdf_document* doc, pdf_obj* resources,
                                 fz_buffer* content, const fz_cookie* cookie) {
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, content, &data);
    if (!may_have_inline_images(data, size)) {
        return nullptr;
    }
    fz_stream* in = nullptr;
    fz_buffer* out = nullptr;
    pdf_lexbuf lex;
    pdf_lexbuf_init(ctx, &lex, PDF_LEXBUF_SMALL);
    bool exact = true;
    fz_var(in);
    fz_var(out);
    fz_var(exact);
    fz_try(ctx) {
        in = fz_open_buffer(ctx, content);
        std::size_t copied = 0;
        for (pdf_token token = pdf_lex(ctx, in, &lex); exact && token != PDF_TOK_EOF;
             token = pdf_lex(ctx, in, &lex)) {
            if (token != PDF_TOK_KEYWORD || std::strcmp(lex.scratch, "BI") != 0) {
                continue;
            }
            const auto start = static_cast<std::size_t>(fz_tell(ctx, in)) - 2;
            exact = skip_inline_image(ctx, doc, resources, in, &lex, cookie);
            if (out == nullptr) {
                out = fz_new_buffer(ctx, size);
            }
            fz_append_data(ctx, out, data + copied, start - copied);
            fz_append_byte(ctx, out, ' ');
            copied = static_cast<std::size_t>(fz_tell(ctx, in));
        }
        if (exact && out != nullptr) {
            fz_append_data(ctx, out, data + copied, size - copied);
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, in);
        pdf_lexbuf_fin(ctx, &lex);
    }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    if (!exact) {
        fz_drop_buffer(ctx, out);
        return nullptr;
    }
    return out;
}

// Content past this is left to the interpreter, which reads it as it goes instead of holding it.
constexpr std::size_t largest_content_held = std::size_t{64} << 20;

// The page's decoded content, or null where it is larger than the above. Runs inside fz_try.
fz_buffer* read_page_content(fz_context* ctx, pdf_document* doc, pdf_obj* contents) {
    fz_stream* stream = nullptr;
    fz_buffer* content = nullptr;
    fz_var(stream);
    fz_var(content);
    fz_try(ctx) {
        stream = pdf_open_contents_stream(ctx, doc, contents);
        content = fz_new_buffer(ctx, 4096);
        while (content != nullptr) {
            unsigned char chunk[4096];
            const std::size_t got = fz_read(ctx, stream, chunk, sizeof chunk);
            if (got == 0) {
                break;
            }
            if (fz_buffer_storage(ctx, content, nullptr) + got > largest_content_held) {
                fz_drop_buffer(ctx, content);
                content = nullptr;
            } else {
                fz_append_data(ctx, content, chunk, got);
            }
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, content);
        fz_rethrow(ctx);
    }
    return content;
}

// The content a reading without images runs on: the page's own, decoded once here, with its
// inline images left out where that can be done exactly. Null where the page is better left to
// the interpreter as it is: its content is too large to hold, or cannot be read here (the
// interpreter then reads what it can). Runs inside fz_try.
fz_buffer* content_without_images(fz_context* ctx, pdf_page* page, const fz_cookie* cookie) {
    pdf_document* doc = page->doc;
    fz_buffer* content = nullptr;
    fz_buffer* plain = nullptr;
    fz_var(content);
    fz_var(plain);
    fz_try(ctx) {
        content = read_page_content(ctx, doc, pdf_page_contents(ctx, page));
        if (content != nullptr) {
            plain = without_inline_images(ctx, doc, pdf_page_resources(ctx, page), content, cookie);
        }
    }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, content);
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT) {
            fz_rethrow(ctx);
        }
        return nullptr;
    }
    if (plain == nullptr) {
        return content;
    }
    fz_drop_buffer(ctx, content);
    return plain;
}

// Runs the page's own content, or for a reading without images the content above as a stream
// object of its own for the time of the run.
void process_page_contents(fz_context* ctx, pdf_processor* proc, pdf_page* page, fz_cookie* cookie,
                           bool with_images) {
    pdf_document* doc = page->doc;
    pdf_obj* resources = pdf_page_resources(ctx, page);
    fz_buffer* content = with_images ? nullptr : content_without_images(ctx, page, cookie);
    if (content == nullptr) {
        pdf_process_contents(ctx, proc, doc, resources, pdf_page_contents(ctx, page), cookie);
        return;
    }
    pdf_obj* replacement = nullptr;
    fz_var(replacement);
    fz_try(ctx) {
        replacement = pdf_add_stream(ctx, doc, content, nullptr, 0);
        pdf_process_contents(ctx, proc, doc, resources, replacement, cookie);
    }
    fz_always(ctx) {
        if (replacement != nullptr) {
            const int number = pdf_to_num(ctx, replacement);
            pdf_drop_obj(ctx, replacement);
            pdf_delete_object(ctx, doc, number);
        }
        fz_drop_buffer(ctx, content);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace

void watch_glyph_procedures(fz_font* font) {
    if (font->t3procs != nullptr && font->t3run != nullptr) {
        font->t3run = run_glyph_procedure;
    }
}

void run_page_contents(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm,
                       fz_cookie* cookie, InterpreterHooks& hooks, ShownCodes& codes,
                       bool with_images) {
    HookedRun run{&hooks, &codes, {}};
    void* const outer = fz_user_context(ctx);
    pdf_processor* proc = nullptr;
    fz_var(proc);
    fz_try(ctx) {
        fz_rect mediabox;
        fz_matrix page_ctm;
        pdf_page_transform(ctx, page, &mediabox, &page_ctm);
        proc = pdf_new_run_processor(ctx, dev, fz_concat(page_ctm, ctm), "View", nullptr, nullptr,
                                     cookie);
        run.original = *proc;
        hook_painting_operators(proc);
        hook_text_operators(proc);
        if (!with_images) {
            proc->op_Do_image = nullptr;
        }
        fz_set_user_context(ctx, &run);
        process_page_contents(ctx, proc, page, cookie, with_images);
        pdf_close_processor(ctx, proc);
    }
    fz_always(ctx) {
        fz_set_user_context(ctx, outer);
        pdf_drop_processor(ctx, proc);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace quorvane::pdf
