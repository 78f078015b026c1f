#include "page_interpreter.hpp"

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
    pdf_processor original;  // the run processor's own operators
};

HookedRun* current_run(fz_context* ctx) {
    return static_cast<HookedRun*>(fz_user_context(ctx));
}

template <auto Operator>
void painting_operator(fz_context* ctx, pdf_processor* proc) {
    HookedRun* const run = current_run(ctx);
    run->hooks->begin_painting_operator();
    fz_try(ctx) {
        (run->original.*Operator)(ctx, proc);
    }
    fz_always(ctx) {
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
// to find where it ends. False where the image's size cannot be told; throws where its data
// cannot be read. Runs inside fz_try.
bool skip_inline_image(fz_context* ctx, pdf_document* doc, pdf_obj* resources, fz_stream* in,
                       pdf_lexbuf* lex) {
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
        const std::int64_t stride = (static_cast<std::int64_t>(width) * components * bits + 7) / 8;
        const std::int64_t length = stride * height;
        if (width > 0 && height > 0 && bits > 0 && bits <= 16 && components > 0 &&
            length <= INT_MAX) {
            // The one white-space byte after ID (CR LF counts as one).
            if (fz_read_byte(ctx, in) == '\r' && fz_peek_byte(ctx, in) == '\n') {
                fz_read_byte(ctx, in);
            }
            fz_compression_params params{};
            int subsampling = 0;
            filtered =
                pdf_open_inline_stream(ctx, doc, dict, static_cast<int>(length), in, &params);
            decoded = fz_open_image_decomp_stream(ctx, filtered, &params, &subsampling);
            while (fz_skip(ctx, decoded, 1 << 16) > 0) {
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

// The content with its inline images left out, each replaced by a space; null where it has none
// or where one of them cannot be told exactly, and the content must run as it is. Runs inside
// fz_try.
fz_buffer* without_inline_images(fz_context* ctx, pdf_document* doc, pdf_obj* resources,
                                 fz_buffer* content) {
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, content, &data);
    if (size < 2 || memmem(data, size, "BI", 2) == nullptr) {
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
            exact = skip_inline_image(ctx, doc, resources, in, &lex);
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

// Runs the page's own content, or for a reading without images the same content with its
// inline images left out where that can be done exactly. Any failure to read the content here
// leaves it to the interpreter, which reads what it can.
void process_page_contents(fz_context* ctx, pdf_processor* proc, pdf_page* page, fz_cookie* cookie,
                           bool with_images) {
    pdf_document* doc = page->doc;
    pdf_obj* resources = pdf_page_resources(ctx, page);
    pdf_obj* contents = pdf_page_contents(ctx, page);
    fz_buffer* plain = nullptr;
    if (!with_images) {
        fz_stream* stream = nullptr;
        fz_buffer* content = nullptr;
        fz_var(stream);
        fz_var(content);
        fz_var(plain);
        fz_try(ctx) {
            stream = pdf_open_contents_stream(ctx, doc, contents);
            content = fz_read_all(ctx, stream, 0);
            plain = without_inline_images(ctx, doc, resources, content);
        }
        fz_always(ctx) {
            fz_drop_stream(ctx, stream);
            fz_drop_buffer(ctx, content);
        }
        fz_catch(ctx) {
            if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT) {
                fz_rethrow(ctx);
            }
            plain = nullptr;
        }
    }
    if (plain == nullptr) {
        pdf_process_contents(ctx, proc, doc, resources, contents, cookie);
        return;
    }
    pdf_obj* replacement = nullptr;
    fz_var(replacement);
    fz_try(ctx) {
        replacement = pdf_add_stream(ctx, doc, plain, nullptr, 0);
        pdf_process_contents(ctx, proc, doc, resources, replacement, cookie);
    }
    fz_always(ctx) {
        if (replacement != nullptr) {
            const int number = pdf_to_num(ctx, replacement);
            pdf_drop_obj(ctx, replacement);
            pdf_delete_object(ctx, doc, number);
        }
        fz_drop_buffer(ctx, plain);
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
                       fz_cookie* cookie, InterpreterHooks& hooks, bool with_images) {
    HookedRun run{&hooks, {}};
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
