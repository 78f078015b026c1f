// PDF to DOCX in layout mode: the document rebuilt page by page from the page structure.
//
// Pages are read one ahead of the one being written, so that a line at the top or bottom can be
// compared with the pages on either side (a running header or footer repeats there) and a
// paragraph or a table cut by the page end can be joined with its rest; the last paragraph or
// table of a page waits for the next page for that. Nothing else of a page is kept once it is
// written, so memory stays flat in the number of pages.

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "core/text.hpp"
#include "docx/docx_writer.hpp"
#include "docx/page_flow.hpp"
#include "docx/pdf_to_docx.hpp"
#include "docx/png_encoder.hpp"
#include "ocr/recognise_pdf_page.hpp"
#include "pdf/extract_pdf.hpp"
#include "pdf/pdf_document.hpp"

namespace quorvane {

namespace {

using docx::PageSetup;

constexpr double textless_scale = 1.5;                  // 108 pixels per inch, as the plain mode
constexpr std::int64_t textless_width_emu = 5'943'600;  // 6.5 inches
constexpr double picture_scale = 2;  // 144 pixels per inch, for pictures cut from the page
constexpr double space_after_points = 3;
// Our fonts' metrics may differ from the source's by a little; this keeps a full line or a
// full page of the source from spilling over.
constexpr double right_slack = 2;
constexpr double bottom_slack = 4;

struct LoadedPage {
    std::string text;
    extract::PageStructure structure;
    std::vector<docx::RunningLine> candidates;
};

LoadedPage load(const PdfExtractor& pdf, int index) {
    PdfExtractor::Layout layout = pdf.layout(index);
    LoadedPage page{std::move(layout.text), std::move(layout.structure), {}};
    docx::set_line_heights_by_baseline(page.structure);
    page.candidates = docx::running_line_candidates(page.structure);
    return page;
}

// The picture of `box` cut from the page drawn at picture_scale.
docx::PictureData cut_picture(const RgbImage& page, const extract::Box& box,
                              const std::string& output) {
    const auto clampi = [](double v, int high) {
        return std::clamp(static_cast<int>(std::lround(v * picture_scale)), 0, high);
    };
    const int x0 = clampi(box.x0, page.width - 1);
    const int y0 = clampi(box.top, page.height - 1);
    const int x1 = std::max(clampi(box.x1, page.width), x0 + 1);
    const int y1 = std::max(clampi(box.bottom, page.height), y0 + 1);
    RgbImage cut{x1 - x0, y1 - y0, {}};
    cut.pixels.reserve(cut.row_bytes() * static_cast<std::size_t>(cut.height));
    for (int y = y0; y < y1; ++y) {
        const auto start =
            page.pixels.begin() +
            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * page.row_bytes() +
                                        static_cast<std::size_t>(x0) * 3);
        cut.pixels.insert(cut.pixels.end(), start,
                          start + static_cast<std::ptrdiff_t>(cut.row_bytes()));
    }
    const std::vector<std::uint8_t> png = docx::encode_png(cut, output);
    return {docx::PictureData::Format::png, std::string(png.begin(), png.end())};
}

// The image's own data as a picture file: its JPEG as it is, else its pixels as PNG.
docx::PictureData picture_of(const pdf::PageImage& image, const std::string& output) {
    if (!image.jpeg.empty()) {
        return {docx::PictureData::Format::jpeg, image.jpeg};
    }
    const std::vector<std::uint8_t> png =
        docx::encode_png(image.width, image.height, image.channels, image.pixels, output);
    return {docx::PictureData::Format::png, std::string(png.begin(), png.end())};
}

bool same_paper(const PageSetup& a, const PageSetup& b) {
    return std::abs(a.width - b.width) < 1 && std::abs(a.height - b.height) < 1;
}

// Whether `next` goes on with the text of `last` across a page end.
bool continues(const docx::Paragraph& last, const docx::Paragraph& next) {
    if (last.runs.empty() || next.runs.empty() || last.heading_level != 0 ||
        next.heading_level != 0 || next.list.kind != docx::ListKind::none ||
        !next.pictures.empty() || last.runs.back().kind != docx::Run::Kind::text ||
        next.runs.front().kind != docx::Run::Kind::text) {
        return false;
    }
    const std::string& end = last.runs.back().text;
    const std::string& start = next.runs.front().text;
    if (end.empty() || start.empty() ||
        std::string_view(".:!?").find(end.back()) != std::string_view::npos) {
        return false;
    }
    return start[0] >= 'a' && start[0] <= 'z' && next.first_line_indent == 0 &&
           std::abs(next.runs.front().style.size_points - last.runs.back().style.size_points) < 0.6;
}

class LayoutConversion {
  public:
    LayoutConversion(const std::string& pdf_path, const std::string& output,
                     const PdfLimits& limits, const ocr::TextRecogniser* recogniser)
        : output_(output),
          recogniser_(recogniser),
          pdf_(std::in_place, pdf_path, limits),
          safe_(output),
          writer_(safe_.temp_path(), output, docx::DocxWriter::Content::layout) {}

    void run() {
        const int pages = pdf_->page_count();
        std::optional<LoadedPage> previous;
        std::optional<LoadedPage> current;
        std::optional<LoadedPage> next;
        if (pages > 0) {
            next = load(*pdf_, 0);
        }
        for (int i = 0; i < pages; ++i) {
            previous = std::move(current);
            current = std::move(next);
            next.reset();
            if (i + 1 < pages) {
                next = load(*pdf_, i + 1);
                extract::link_continued_table(current->structure, next->structure);
            }
            write_page(i, *current, previous ? &*previous : nullptr, next ? &*next : nullptr);
        }
        flush_pending();
        pdf_.reset();
        writer_.finish(finished_section());
        safe_.commit();
    }

  private:
    void write_page(int index, const LoadedPage& page, const LoadedPage* before,
                    const LoadedPage* after) {
        PageSetup paper;
        paper.width = page.structure.width;
        paper.height = page.structure.height;
        const std::vector<docx::RunningLine> running = running_lines(page, before, after);
        const bool new_section = open_section(index, paper, page, running, after);
        const bool needs_break = index > 0 && !new_section;
        if (trim(page.text).empty()) {
            write_textless(index, needs_break);
            return;
        }
        for (const docx::RunningLine& line : running) {
            take_running_line(line, page.structure, index + 1);
        }
        const extract::Box body{section_.margin_left, section_.margin_top,
                                section_.width - section_.margin_right,
                                section_.height - section_.margin_bottom};
        docx::PageFlow flow = docx::rebuild_page(page.structure, running, list_base_, body);
        if (flow.scattered) {
            write_lines(page.text, needs_break);
            return;
        }
        grow_section(flow.page);
        std::vector<docx::PictureData> pictures;
        std::optional<RgbImage> drawn;
        for (const docx::PagePicture& picture : flow.pictures) {
            if (std::optional<docx::PictureData> own = own_picture(index, picture)) {
                pictures.push_back(std::move(*own));
                continue;
            }
            if (!drawn) {
                drawn = pdf_->render_page(index, picture_scale);
            }
            pictures.push_back(cut_picture(*drawn, picture.box, output_));
        }
        bool first = true;
        bool break_due = needs_break;
        for (docx::FlowElement& element : flow.elements) {
            if (auto* column_break = std::get_if<docx::ColumnBreak>(&element)) {
                flush_pending();
                writer_.end_section(finished_section());
                section_.columns = column_break->columns;
                // A page that opens in columns starts its section on a new page.
                section_.continuous = !(first && break_due);
                if (first) {
                    break_due = false;
                }
                continue;
            }
            if (auto* table = std::get_if<docx::FlowTable>(&element)) {
                // A table that carries on across the page end stays one table: the word
                // processor breaks it where the page fills and repeats its header rows.
                if (first && break_due && table->continues_previous && pending_table_) {
                    first = false;
                    for (docx::Row& row : table->table.rows) {
                        pending_table_->rows.push_back(std::move(row));
                    }
                    continue;
                }
                flush_pending();
                if (first && break_due) {
                    writer_.page_break();
                }
                first = false;
                pending_table_ = std::move(table->table);
                continue;
            }
            auto& flowing = std::get<docx::FlowParagraph>(element);
            docx::Paragraph paragraph = std::move(flowing.paragraph);
            for (const std::size_t p : flowing.pictures) {
                const docx::PagePicture& box = flow.pictures[p];
                paragraph.pictures.push_back(docx::Picture{pictures[p], box.box.width(),
                                                           box.box.height(), box.anchored,
                                                           box.box.x0, box.box.top});
            }
            if (first) {
                first = false;
                if (pending_ && break_due && continues(*pending_, paragraph)) {
                    join(*pending_, paragraph);
                    continue;
                }
                flush_pending();
                paragraph.page_break_before = break_due;
            } else {
                flush_pending();
            }
            pending_ = std::move(paragraph);
        }
        if (first && break_due) {
            flush_pending();
            writer_.page_break();
        }
    }

    // The picture from the image's own data; nullopt for a vector drawing, or where the page
    // turns or mirrors the image or its data cannot be read (the picture is then cut from the
    // page as drawn, which shows it as the page does).
    std::optional<docx::PictureData> own_picture(int index, const docx::PagePicture& picture) {
        if (picture.drawing) {
            return std::nullopt;
        }
        std::optional<pdf::PageImage> image;
        try {
            image = pdf_->page_image(index, picture.image);
        } catch (const PdfError&) {
            return std::nullopt;
        }
        if (!image) {
            return std::nullopt;
        }
        return picture_of(*image, output_);
    }

    static void join(docx::Paragraph& into, docx::Paragraph& rest) {
        std::string& end = into.runs.back().text;
        if (end.size() > 1 && end.back() == '-') {
            end.pop_back();
        } else {
            end += ' ';
        }
        for (docx::Run& run : rest.runs) {
            into.runs.push_back(std::move(run));
        }
    }

    void flush_pending() {
        if (pending_) {
            writer_.paragraph(*pending_);
            pending_.reset();
        }
        if (pending_table_) {
            writer_.table(*pending_table_);
            pending_table_.reset();
        }
    }

    static std::vector<docx::RunningLine> running_lines(const LoadedPage& page,
                                                        const LoadedPage* before,
                                                        const LoadedPage* after) {
        std::vector<docx::RunningLine> running;
        for (const docx::RunningLine& line : page.candidates) {
            if ((before != nullptr && docx::repeats(line, before->candidates)) ||
                (after != nullptr && docx::repeats(line, after->candidates))) {
                running.push_back(line);
            }
        }
        return running;
    }

    // Starts the first section, or a new one where the paper changes; true when it did. The
    // left and top margins are fixed here, from this page and the next one on the same paper,
    // since the text is placed from them; the others grow with the section's pages.
    bool open_section(int index, const PageSetup& paper, const LoadedPage& page,
                      const std::vector<docx::RunningLine>& running, const LoadedPage* after) {
        const bool fresh = index == 0 || !same_paper(section_, paper);
        if (!fresh) {
            return false;
        }
        if (index > 0) {
            flush_pending();
            writer_.end_section(finished_section());
        }
        const docx::PageSetup old = section_;
        section_ = paper;
        if (index > 0) {
            section_.header_distance = old.header_distance;
            section_.footer_distance = old.footer_distance;
        }
        std::optional<extract::Box> area = docx::text_extent(page.structure, running);
        if (after != nullptr && std::abs(after->structure.width - paper.width) < 1 &&
            std::abs(after->structure.height - paper.height) < 1) {
            if (const auto next_area =
                    docx::text_extent(after->structure, running_lines(*after, &page, nullptr))) {
                area = area ? extract::Box{std::min(area->x0, next_area->x0),
                                           std::min(area->top, next_area->top),
                                           std::max(area->x1, next_area->x1),
                                           std::max(area->bottom, next_area->bottom)}
                            : next_area;
            }
        }
        if (area) {
            section_.margin_left = std::max(0.0, area->x0);
            section_.margin_top = std::max(0.0, area->top);
            section_.margin_right = std::max(0.0, paper.width - area->x1);
            section_.margin_bottom = std::max(0.0, paper.height - area->bottom);
        }
        return index > 0;
    }

    // The right and bottom margins hold the text of all the section's pages.
    void grow_section(const PageSetup& page) {
        section_.margin_right = std::min(section_.margin_right, page.margin_right);
        section_.margin_bottom = std::min(section_.margin_bottom, page.margin_bottom);
    }

    PageSetup finished_section() const {
        PageSetup page = section_;
        page.margin_right = std::max(0.0, page.margin_right - right_slack);
        page.margin_bottom = std::max(0.0, page.margin_bottom - bottom_slack);
        page.header_distance = std::min(page.header_distance, page.margin_top);
        page.footer_distance = std::min(page.footer_distance, page.margin_bottom);
        return page;
    }

    void take_running_line(const docx::RunningLine& line, const extract::PageStructure& page,
                           int page_number) {
        if (line.top && !header_set_) {
            writer_.set_header({docx::running_paragraph(line, page, page_number)});
            section_.header_distance = line.line.box.top;
            header_set_ = true;
        } else if (!line.top && !footer_set_) {
            writer_.set_footer({docx::running_paragraph(line, page, page_number)});
            section_.footer_distance = std::max(0.0, page.height - line.line.box.bottom);
            footer_set_ = true;
        }
    }

    void write_textless(int index, bool needs_break) {
        flush_pending();
        if (needs_break) {
            writer_.page_break();
        }
        writer_.picture_paragraph(pdf_->render_page(index, textless_scale), textless_width_emu);
        if (recogniser_ != nullptr) {
            for (const std::string& line : recognise_pdf_page(*pdf_, index, *recogniser_)) {
                writer_.text_paragraph(line, space_after_points);
            }
        }
    }

    void write_lines(const std::string& text, bool needs_break) {
        flush_pending();
        if (needs_break) {
            writer_.page_break();
        }
        for (const std::string& line : split_lines(text)) {
            const std::string trimmed = trim(line);
            if (!trimmed.empty()) {
                writer_.text_paragraph(trimmed, space_after_points);
            }
        }
    }

    std::string output_;
    const ocr::TextRecogniser* recogniser_;
    // Opened before anything is created in the output's folder.
    std::optional<PdfExtractor> pdf_;
    SafeOutput safe_;
    docx::DocxWriter writer_;
    PageSetup section_;
    // The last paragraph or table written, held until the next page shows whether it goes on
    // there; at most one of the two.
    std::optional<docx::Paragraph> pending_;
    std::optional<docx::Table> pending_table_;
    int list_base_ = 0;
    bool header_set_ = false;
    bool footer_set_ = false;
};

}  // namespace

void pdf_to_docx_layout(const std::string& pdf_path, const std::string& output,
                        const PdfLimits& limits, const ocr::TextRecogniser* recogniser) {
    LayoutConversion(pdf_path, output, limits, recogniser).run();
}

}  // namespace quorvane
