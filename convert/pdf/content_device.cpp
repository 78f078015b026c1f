// A MuPDF device that records what the extractor works on: every glyph the content stream shows
// (filled, stroked, clipping or invisible; colour and visibility do not matter) and every
// subpath of a painted path. Only the paths of path-painting operators count: MuPDF hands a path
// filled or stroked with a pattern or a shading over as a clip, and those are kept, but a clip
// that only bounds an `sh` operator or an image is not a painted path, and what a pattern's cell
// or a Type 3 glyph's procedure draws is not the page's own content (page_interpreter.hpp).
//
// Glyph boxes follow the font's metrics as the PDF declares them (font_metrics.hpp), not MuPDF's
// glyph outlines: in glyph space (one unit per em) a glyph spans x from 0 to its advance and y
// from the descent to the descent plus one, and only these two corners are mapped to page space.
// Where a font's codes share glyphs but not widths, the advance is the width of the code that
// showed the glyph (shown_codes.hpp).
//
// What the device keeps counts against the document's memory budget, as MuPDF's own allocations
// do: a page that draws a form a million times fails as soon as its glyphs and paths would pass
// the budget. The scratch of one path being split is not counted; MuPDF holds the path itself.
//
// MuPDF calls the device from C; an exception must never unwind through its frames. Each
// callback catches, keeps the first exception, asks the interpreter to stop and ignores the
// rest; read_page_content rethrows it once MuPDF has returned.

#include "content_device.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text.hpp"
#include "page_interpreter.hpp"
#include "shown_codes.hpp"

namespace quorvane::pdf {

using extract::FontFace;
using extract::Glyph;
using extract::ImageBox;
using extract::PathObject;
using extract::Point;

namespace {

// The Latin ligatures of Unicode's presentation forms, spelt out.
void append_text(std::string& out, int code_point) {
    static constexpr const char* ligatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    if (code_point >= 0xFB00 && code_point <= 0xFB06) {
        out += ligatures[code_point - 0xFB00];
    } else {
        append_utf8(out, code_point < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(code_point));
    }
}

// MuPDF computes in single precision, which puts noise of some 1e-5 points on every coordinate.
// The extractor compares coordinates with tolerances (a gap of 3 points or less joins), and
// layouts often sit exactly on those tolerances; rounding to a thousandth of a point, far below
// anything a PDF means, lets such ties resolve as exact arithmetic would.
double settle(double v) {
    return std::round(v * 1000) / 1000;
}

Point to_point(fz_point p) {
    return {settle(p.x), settle(p.y)};
}

// The heap memory that a string holds besides itself: none while its text fits inside it.
std::size_t heap_bytes(const std::string& text) {
    static const std::size_t inline_capacity = std::string().capacity();
    return text.capacity() > inline_capacity ? MemoryBudget::block_bytes(text.capacity() + 1) : 0;
}

// A font as layout sees it. The name loses a subset tag ("ABCDEF+Name"); bold and italic come
// from the font's flags or, since many embedded fonts set none, from words in its name.
FontFace face_of(fz_context* ctx, fz_font* font) {
    FontFace face;
    const char* name = nullptr;
    fz_font_flags_t flags{};
    mupdf_guarded(ctx, "Cannot read a font's name", [&] {
        name = fz_font_name(ctx, font);
        flags = *fz_font_flags(font);
    });
    std::string_view n = name != nullptr ? name : "";
    if (n.size() > 7 && n[6] == '+' &&
        std::all_of(n.begin(), n.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        n.remove_prefix(7);
    }
    face.name = std::string(n);
    const auto has = [&n](std::string_view word) { return n.find(word) != std::string_view::npos; };
    face.bold = flags.is_bold != 0 || has("Bold") || has("Black") || has("Heavy") ||
                has("Semibold") || has("SemiBold") || has("Demi");
    face.italic = flags.is_italic != 0 || has("Italic") || has("Oblique");
    face.monospaced = flags.is_mono != 0;
    face.serif = flags.is_serif != 0;
    return face;
}

// A colour as 0xRRGGBB, black where it cannot be said.
std::uint32_t rgb_of(fz_context* ctx, fz_colorspace* space, const float* values,
                     fz_color_params params) {
    if (space == nullptr || values == nullptr) {
        return 0;
    }
    float rgb[3] = {0, 0, 0};
    MupdfFailure ignored;
    if (!mupdf_try(ctx, ignored, [&] {
            fz_convert_color(ctx, space, values, fz_device_rgb(ctx), rgb, nullptr, params);
        })) {
        return 0;
    }
    std::uint32_t out = 0;
    for (const float c : rgb) {
        out = out << 8 | static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0F, 1.0F) * 255));
    }
    return out;
}

// Charges the budget for the content kept from one page, and gives it all back at the end: the
// content then belongs to the caller. The vectors grow here, by doubling, once the new storage
// is charged; the old storage is given back when it is gone.
class ContentCharge {
  public:
    ContentCharge(MemoryBudget& budget, const PageContent& content) : budget_(budget) {
        add(content.glyphs.capacity() * sizeof(Glyph) +
            content.paths.capacity() * sizeof(PathObject));
    }
    ~ContentCharge() { budget_.release(charged_); }
    ContentCharge(const ContentCharge&) = delete;
    ContentCharge& operator=(const ContentCharge&) = delete;

    void add(std::size_t bytes) {
        budget_.charge(bytes);
        charged_ += bytes;
    }

    template <typename T>
    void room_for_one_more(std::vector<T>& items) {
        if (items.size() < items.capacity()) {
            return;
        }
        const std::size_t old_bytes = items.capacity() * sizeof(T);
        const std::size_t capacity = std::max<std::size_t>(64, items.capacity() * 2);
        add(capacity * sizeof(T));
        items.reserve(capacity);
        budget_.release(old_bytes);
        charged_ -= old_bytes;
    }

  private:
    MemoryBudget& budget_;
    std::size_t charged_ = 0;
};

// Splits a painted path into subpaths at every move and classifies each one.
class SubpathCollector {
  public:
    SubpathCollector(fz_matrix ctm, std::vector<PathObject>& out, ContentCharge& charge,
                     std::optional<std::uint32_t> fill)
        : ctm_(ctm), out_(out), charge_(charge), fill_(fill) {}

    void move(float x, float y) {
        finish();
        start_ = at(x, y);
        points_.push_back(start_);
        ops_.clear();
        ops_.push_back('m');
    }
    void segment(char op, float x, float y) {
        resume();
        points_.push_back(at(x, y));
        ops_ += op;
    }
    void close() {
        if (points_.empty()) {
            return;
        }
        points_.push_back(start_);
        ops_ += 'h';
        finish();
    }
    void rect(float x0, float y0, float x1, float y1) {
        move(x0, y0);
        segment('l', x1, y0);
        segment('l', x1, y1);
        segment('l', x0, y1);
        close();
    }
    void finish() {
        if (ops_.size() > 1) {
            charge_.room_for_one_more(out_);
            PathObject object = classify();
            object.filled = fill_.has_value();
            object.fill_colour = fill_.value_or(0);
            charge_.add(MemoryBudget::block_bytes(object.points.capacity() * sizeof(Point)));
            out_.push_back(std::move(object));
        }
        points_.clear();
        ops_.clear();
    }

  private:
    Point at(float x, float y) const { return to_point(fz_transform_point_xy(x, y, ctm_)); }

    // A segment after a close continues from the closed subpath's start.
    void resume() {
        if (points_.empty()) {
            points_.push_back(start_);
            ops_.clear();
            ops_.push_back('m');
        }
    }

    PathObject classify() const {
        if (ops_ == "ml" || ops_ == "mlh") {
            return {PathObject::Kind::line, {points_[0], points_[1]}};
        }
        if ((ops_ == "mllll" || ops_ == "mlllh") && points_[0] == points_[4]) {
            const Point* p = points_.data();
            const bool vertical_first =
                p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
            const bool horizontal_first =
                p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
            if (vertical_first || horizontal_first) {
                return {PathObject::Kind::rect, points_};
            }
        }
        return {PathObject::Kind::curve, points_};
    }

    fz_matrix ctm_;
    std::vector<PathObject>& out_;
    ContentCharge& charge_;
    std::optional<std::uint32_t> fill_;
    std::vector<Point> points_;
    std::string ops_;
    Point start_;
};

class ContentRecorder final : public InterpreterHooks {
  public:
    ContentRecorder(fz_context* ctx, PageContent& content, fz_cookie& cookie, MemoryBudget& budget,
                    FontMetrics& fonts)
        : ctx_(ctx),
          content_(content),
          cookie_(cookie),
          charge_(budget, content),
          fonts_(fonts),
          codes_(fonts) {}
    ~ContentRecorder() {
        fz_drop_text(ctx_, last_text_);
        fz_drop_text(ctx_, last_taken_);
        fz_drop_path(ctx_, last_path_);
    }
    ContentRecorder(const ContentRecorder&) = delete;
    ContentRecorder& operator=(const ContentRecorder&) = delete;

    // Runs one callback's work; the first exception is kept and stops the interpretation.
    template <typename Work>
    void guarded(Work&& work) noexcept {
        if (error_) {
            return;
        }
        try {
            work();
        } catch (...) {
            error_ = std::current_exception();
            cookie_.abort = 1;
        }
    }

    void rethrow_error() const {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

    bool in_mask() const { return mask_depth_ > 0; }
    // A soft mask's content runs inside the state of what it masks, and leaves it as it was.
    void begin_mask() {
        ++mask_depth_;
        codes_.nested_begun();
    }
    void end_mask() {
        codes_.nested_ended();
        --mask_depth_;
    }
    ShownCodes& codes() { return codes_; }

    void add_path(const fz_path* path, fz_matrix ctm, std::optional<std::uint32_t> fill);
    // A text object the page's interpreter painted: its glyphs' codes are taken whether or not
    // its glyphs are content.
    void take_text(const fz_text* text, fz_matrix ctm);
    void add_image(const fz_image* image, fz_matrix ctm);
    void set_text_colour(std::uint32_t colour) { text_colour_ = colour; }

    // Painting operators within one are those of a pattern's cell, run in place.
    void begin_painting_operator() noexcept override {
        if (++painting_depth_ == 1) {
            painted_path_ = nullptr;
        }
    }
    void end_painting_operator() noexcept override {
        if (--painting_depth_ == 0) {
            painted_path_ = nullptr;
        }
    }
    void begin_glyph_procedure() noexcept override { ++glyph_procedure_depth_; }
    void end_glyph_procedure() noexcept override { --glyph_procedure_depth_; }

    // A path that the device is asked to fill, stroke or (`clipping`) clip to. A path-painting
    // operator paints its one path, by colour (fill, stroke) or by pattern or shading (clip);
    // any other path during it belongs to a pattern's cell. A clip outside such an operator
    // (`W n`, text clips) paints nothing.
    // `fill` is the colour of a fill.
    void offer_path(const fz_path* path, fz_matrix ctm, bool clipping,
                    std::optional<std::uint32_t> fill = std::nullopt) {
        if (in_mask() || glyph_procedure_depth_ > 0 || painting_depth_ > 1) {
            return;
        }
        if (painting_depth_ == 0) {
            if (!clipping) {
                add_path(path, ctm, fill);
            }
            return;
        }
        if (painted_path_ == nullptr) {
            painted_path_ = path;
        }
        if (path == painted_path_) {
            add_path(path, ctm, fill);
        }
    }

    // Text from the page itself, not from a glyph procedure or a pattern's cell.
    bool text_is_content() const {
        return !in_mask() && glyph_procedure_depth_ == 0 &&
               (painting_depth_ == 0 || (painting_depth_ == 1 && painted_path_ == nullptr));
    }

  private:
    void add_text(const fz_text* text, fz_matrix ctm);
    void add_span(const fz_text_span& span, fz_matrix ctm);
    std::uint32_t font_index(fz_font* font);

    fz_context* ctx_;
    PageContent& content_;
    fz_cookie& cookie_;
    ContentCharge charge_;
    FontMetrics& fonts_;
    ShownCodes codes_;
    // The advances by code of the text at hand's shared glyphs (empty where they are not known),
    // and the next one.
    std::span<const float> code_advances_;
    std::size_t next_code_advance_ = 0;
    std::exception_ptr error_;
    // MuPDF hands the same text or path object to fill, stroke and clip for the operators that
    // do several of these; holding a reference keeps its address from being reused, so comparing
    // pointers finds the repeats.
    const fz_text* last_text_ = nullptr;
    const fz_text* last_taken_ = nullptr;  // the same for the taking of codes
    const fz_path* last_path_ = nullptr;
    int mask_depth_ = 0;
    int painting_depth_ = 0;
    int glyph_procedure_depth_ = 0;
    const fz_path* painted_path_ = nullptr;  // the path of the painting operator at hand
    std::unordered_map<const fz_font*, std::uint32_t> font_indices_;
    std::uint32_t text_colour_ = 0;
    std::uint32_t text_runs_ = 0;
};

// The path walker is called from MuPDF too: each step catches, and the first exception is
// rethrown after fz_walk_path has returned.
struct PathWalk {
    SubpathCollector collector;
    std::exception_ptr error;

    template <typename Step>
    static void step(void* arg, Step&& work) noexcept {
        auto* walk = static_cast<PathWalk*>(arg);
        if (walk->error) {
            return;
        }
        try {
            work(walk->collector);
        } catch (...) {
            walk->error = std::current_exception();
        }
    }
};

void walk_move(fz_context*, void* arg, float x, float y) {
    PathWalk::step(arg, [&](SubpathCollector& c) { c.move(x, y); });
}
void walk_line(fz_context*, void* arg, float x, float y) {
    PathWalk::step(arg, [&](SubpathCollector& c) { c.segment('l', x, y); });
}
void walk_curve(fz_context*, void* arg, float, float, float, float, float x3, float y3) {
    PathWalk::step(arg, [&](SubpathCollector& c) { c.segment('c', x3, y3); });
}
void walk_close(fz_context*, void* arg) {
    PathWalk::step(arg, [&](SubpathCollector& c) { c.close(); });
}
void walk_quad(fz_context*, void* arg, float, float, float x2, float y2) {
    PathWalk::step(arg, [&](SubpathCollector& c) { c.segment('c', x2, y2); });
}
void walk_curve_short(fz_context*, void* arg, float, float, float x3, float y3) {
    PathWalk::step(arg, [&](SubpathCollector& c) { c.segment('c', x3, y3); });
}
void walk_rect(fz_context*, void* arg, float x0, float y0, float x1, float y1) {
    PathWalk::step(arg, [&](SubpathCollector& c) { c.rect(x0, y0, x1, y1); });
}

constexpr fz_path_walker subpath_walker = {
    walk_move, walk_line,        walk_curve,       walk_close,
    walk_quad, walk_curve_short, walk_curve_short, walk_rect,
};

void ContentRecorder::add_path(const fz_path* path, fz_matrix ctm,
                               std::optional<std::uint32_t> fill) {
    if (path == last_path_) {
        return;
    }
    fz_drop_path(ctx_, last_path_);
    last_path_ = fz_keep_path(ctx_, path);
    PathWalk walk{SubpathCollector(ctm, content_.paths, charge_, fill), nullptr};
    fz_walk_path(ctx_, path, &subpath_walker, &walk);
    if (walk.error) {
        std::rethrow_exception(walk.error);
    }
    walk.collector.finish();
}

void ContentRecorder::take_text(const fz_text* text, fz_matrix ctm) {
    code_advances_ = {};
    next_code_advance_ = 0;
    // A glyph procedure's text comes from an interpreter of its own, which reports no codes.
    if (codes_.active() && glyph_procedure_depth_ == 0 && text != last_taken_) {
        fz_drop_text(ctx_, last_taken_);
        last_taken_ = fz_keep_text(ctx_, text);
        code_advances_ = codes_.take(*text, in_mask());
    }
    if (text_is_content()) {
        add_text(text, ctm);
    }
}

void ContentRecorder::add_text(const fz_text* text, fz_matrix ctm) {
    if (text == last_text_) {
        return;
    }
    fz_drop_text(ctx_, last_text_);
    last_text_ = fz_keep_text(ctx_, text);
    ++text_runs_;
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        add_span(*span, ctm);
    }
}

std::uint32_t ContentRecorder::font_index(fz_font* font) {
    const auto known = font_indices_.find(font);
    if (known != font_indices_.end()) {
        return known->second;
    }
    charge_.room_for_one_more(content_.fonts);
    content_.fonts.push_back(face_of(ctx_, font));
    charge_.add(heap_bytes(content_.fonts.back().name));
    const auto index = static_cast<std::uint32_t>(content_.fonts.size() - 1);
    font_indices_.emplace(font, index);
    return index;
}

void ContentRecorder::add_image(const fz_image* image, fz_matrix ctm) {
    const fz_rect box = fz_transform_rect(fz_unit_rect, ctm);
    charge_.room_for_one_more(content_.images);
    const auto index = static_cast<std::uint32_t>(content_.images.size());
    content_.images.push_back(ImageBox{settle(box.x0), settle(box.y0), settle(box.x1),
                                       settle(box.y1), image->w, image->h, index});
}

// The glyph's size is the height of one em on the page, its baseline the origin's y.
void set_style(Glyph& glyph, fz_matrix m, std::uint32_t font, std::uint32_t colour) {
    glyph.size = settle(std::hypot(static_cast<double>(m.c), static_cast<double>(m.d)));
    glyph.baseline = settle(m.f);
    glyph.font = font;
    glyph.colour = colour;
}

void ContentRecorder::add_span(const fz_text_span& span, fz_matrix ctm) {
    const double descent = fonts_.descent(span.font);
    const std::uint32_t font = font_index(span.font);
    const FontMetrics::SharedGlyphs* shared =
        code_advances_.empty() ? nullptr : fonts_.shared_glyphs(span.font);
    bool have_glyph = false;
    bool text_replaced = false;  // the last glyph took its text from the font, not from MuPDF
    for (int i = 0; i < span.len; ++i) {
        const fz_text_item& item = span.items[i];
        if (item.gid < 0) {
            // Further characters of a glyph that stands for several (a ligature).
            if (have_glyph && !text_replaced) {
                std::string& text = content_.glyphs.back().text;
                const std::size_t before = heap_bytes(text);
                append_text(text, item.ucs);
                charge_.add(heap_bytes(text) - before);
            }
            continue;
        }
        // The codes were taken for each shared glyph, in order.
        const float* code_advance = shared != nullptr && shared->contains(item.gid) &&
                                            next_code_advance_ < code_advances_.size()
                                        ? &code_advances_[next_code_advance_++]
                                        : nullptr;
        if (item.ucs < 0) {
            continue;  // a further glyph of one character: the first one carries it
        }
        const fz_matrix m = fz_concat(
            fz_make_matrix(span.trm.a, span.trm.b, span.trm.c, span.trm.d, item.x, item.y), ctm);
        const double advance =
            code_advance != nullptr ? *code_advance : fonts_.advance(span.font, item.gid);
        const auto map = [&m](double x, double y) {
            return Point{x * m.a + y * m.c + m.e, x * m.b + y * m.d + m.f};
        };
        const Point low = map(0, descent);
        const Point high = map(advance, descent + 1);
        charge_.room_for_one_more(content_.glyphs);
        Glyph& glyph = content_.glyphs.emplace_back();
        const FontMetrics::GlyphText* own = fonts_.glyph_text(span.font, item.gid);
        text_replaced = own != nullptr && (own->replaces || item.ucs == FZ_REPLACEMENT_CHARACTER);
        if (text_replaced) {
            for (const char32_t c : own->text) {
                append_text(glyph.text, static_cast<int>(c));
            }
        } else {
            append_text(glyph.text, item.ucs);
        }
        charge_.add(heap_bytes(glyph.text));
        glyph.x0 = settle(std::min(low.x, high.x));
        glyph.x1 = settle(std::max(low.x, high.x));
        glyph.top = settle(std::min(low.y, high.y));
        glyph.bottom = settle(std::max(low.y, high.y));
        // Page space runs y downwards, so the test for text standing upright in PDF user space
        // (a·d > 0, b·c <= 0) flips its signs.
        glyph.upright = static_cast<double>(m.a) * m.d < 0 && static_cast<double>(m.b) * m.c >= 0;
        set_style(glyph, m, font, text_colour_);
        glyph.run = text_runs_;
        have_glyph = true;
    }
}

// The device: MuPDF's struct first, so that MuPDF's pointer is ours.
struct ContentDevice {
    fz_device super;
    ContentRecorder* recorder;
};

ContentRecorder& recorder_of(fz_device* dev) {
    return *reinterpret_cast<ContentDevice*>(dev)->recorder;
}

void on_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
                  fz_colorspace* space, const float* colour, float, fz_color_params params) {
    ContentRecorder& r = recorder_of(dev);
    const std::uint32_t rgb = rgb_of(ctx, space, colour, params);
    r.guarded([&] { r.offer_path(path, ctm, false, rgb); });
}
void on_stroke_path(fz_context*, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                    fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
    ContentRecorder& r = recorder_of(dev);
    r.guarded([&] { r.offer_path(path, ctm, false); });
}
void on_clip_path(fz_context*, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect) {
    ContentRecorder& r = recorder_of(dev);
    r.guarded([&] { r.offer_path(path, ctm, true); });
}
void on_clip_stroke_path(fz_context*, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                         fz_matrix ctm, fz_rect) {
    ContentRecorder& r = recorder_of(dev);
    r.guarded([&] { r.offer_path(path, ctm, true); });
}

void record_text(fz_device* dev, const fz_text* text, fz_matrix ctm) {
    ContentRecorder& r = recorder_of(dev);
    r.guarded([&] { r.take_text(text, ctm); });
}
void record_coloured_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                          fz_colorspace* space, const float* colour, fz_color_params params) {
    recorder_of(dev).set_text_colour(rgb_of(ctx, space, colour, params));
    record_text(dev, text, ctm);
    recorder_of(dev).set_text_colour(0);
}
void on_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                  fz_colorspace* space, const float* colour, float, fz_color_params params) {
    record_coloured_text(ctx, dev, text, ctm, space, colour, params);
}
void on_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                    fz_matrix ctm, fz_colorspace* space, const float* colour, float,
                    fz_color_params params) {
    record_coloured_text(ctx, dev, text, ctm, space, colour, params);
}
void on_clip_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
    record_text(dev, text, ctm);
}
void on_clip_stroke_text(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                         fz_matrix ctm, fz_rect) {
    record_text(dev, text, ctm);
}
void on_ignore_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    record_text(dev, text, ctm);
}

// A pattern's cell is not the page's own content: its paths would repeat once per tile.
// Returning 1 tells MuPDF the cell is cached, so it does not run it.
int on_begin_tile(fz_context*, fz_device*, fz_rect, fz_rect, float, float, fz_matrix, int) {
    return 1;
}
void on_fill_image(fz_context*, fz_device* dev, fz_image* image, fz_matrix ctm, float,
                   fz_color_params) {
    ContentRecorder& r = recorder_of(dev);
    r.guarded([&] {
        if (!r.in_mask()) {
            r.add_image(image, ctm);
        }
    });
}
// The content of a soft mask only shapes transparency; nothing in it is painted on the page.
void on_begin_mask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*,
                   fz_color_params) {
    recorder_of(dev).begin_mask();
}
void on_end_mask(fz_context*, fz_device* dev) {
    recorder_of(dev).end_mask();
}

fz_device* new_content_device(fz_context* ctx, ContentRecorder& recorder) {
    fz_device* dev = nullptr;
    mupdf_guarded(ctx, "Cannot create the content device", [&] {
        auto* device = fz_new_derived_device(ctx, ContentDevice);
        device->recorder = &recorder;
        device->super.fill_path = on_fill_path;
        device->super.stroke_path = on_stroke_path;
        device->super.clip_path = on_clip_path;
        device->super.clip_stroke_path = on_clip_stroke_path;
        device->super.fill_text = on_fill_text;
        device->super.stroke_text = on_stroke_text;
        device->super.clip_text = on_clip_text;
        device->super.clip_stroke_text = on_clip_stroke_text;
        device->super.ignore_text = on_ignore_text;
        device->super.begin_mask = on_begin_mask;
        device->super.end_mask = on_end_mask;
        device->super.begin_tile = on_begin_tile;
        device->super.fill_image = on_fill_image;
        dev = &device->super;
    });
    return dev;
}

}  // namespace

void read_page_content(fz_context* ctx, pdf_page* page, fz_matrix transform, PageContent& content,
                       const std::string& doing, fz_cookie& cookie, MemoryBudget& budget,
                       FontMetrics& fonts, bool with_images) {
    fonts.read_page_fonts(page);
    ContentRecorder recorder(ctx, content, cookie, budget, fonts);
    const DeviceHandle device = mupdf_handle<DeviceHandle>(ctx, new_content_device(ctx, recorder));
    fz_device* dev = device.get();
    fz_cookie* progress = &cookie;
    MupdfFailure failure;
    InterpreterHooks& hooks = recorder;
    ShownCodes& codes = recorder.codes();
    const bool completed = mupdf_try(ctx, failure, [&] {
        run_page_contents(ctx, page, dev, transform, progress, hooks, codes, with_images);
        fz_close_device(ctx, dev);
    });
    recorder.rethrow_error();
    if (!completed) {
        throw_mupdf_failure(failure, doing);
    }
}

}  // namespace quorvane::pdf
