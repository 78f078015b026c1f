#pragma once
// Runs a page's own content stream through a device, as MuPDF's interpreter does, with what our
// extraction needs besides the device's calls: the device cannot tell a path filled with a
// pattern or shading (MuPDF clips to it and paints the pattern) from a clip that bounds an `sh`
// operator, nor a pattern's cell from the page's content, nor the inside of a Type 3 glyph's
// procedure from the page. The hooks say when the interpreter is inside a path-painting operator
// or a glyph procedure. Images are loaded only for a reading that asks for them: no other part
// of the extraction looks at them, so an image that cannot be decoded (or would pass the memory
// budget) costs the page nothing. MuPDF's interpreter decodes an inline image (BI ... EI) into a
// pixmap before any processor sees it; a reading without images runs the page's content with its
// inline images left out, each read through its filters only to find its end. The strings the
// text-showing operators show, and the font they show them in, are reported to `codes`
// (shown_codes.hpp), which the device asks for the codes of the glyphs it is given.

#include "mupdf.hpp"
#include "shown_codes.hpp"

namespace quorvane::pdf {

class InterpreterHooks {
  public:
    // Around each path-painting operator (S s F f f* B B* b b*).
    virtual void begin_painting_operator() noexcept = 0;
    virtual void end_painting_operator() noexcept = 0;
    // Around each run of a Type 3 glyph's procedure through the device.
    virtual void begin_glyph_procedure() noexcept = 0;
    virtual void end_glyph_procedure() noexcept = 0;

  protected:
    ~InterpreterHooks() = default;
};

// Interprets the page's content stream (annotations excluded) into `dev` with `ctm` after the
// page's own transform, polling `cookie`. Images reach the device only `with_images`: MuPDF
// loads each one first, and a broken or oversized image then fails the whole page. Runs
// inside fz_try like any MuPDF call (MuPDF errors propagate as MuPDF errors); only plain C
// state lives across it.
void run_page_contents(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm,
                       fz_cookie* cookie, InterpreterHooks& hooks, ShownCodes& codes,
                       bool with_images);

// Lets the hooks see the runs of this Type 3 font's glyph procedures; other fonts are left as
// they are. The font keeps the change for the life of its document, outside runs as before.
void watch_glyph_procedures(fz_font* font);

}  // namespace quorvane::pdf
