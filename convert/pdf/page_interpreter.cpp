#include "page_interpreter.hpp"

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
        pdf_process_contents(ctx, proc, page->doc, pdf_page_resources(ctx, page),
                             pdf_page_contents(ctx, page), cookie);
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
