// The page-content path of the PDF converters: a PDF file in, its pages' glyphs and painted
// paths, their text lines and their tables out. And the table finder alone on geometry made up
// from the input, which reaches layouts that no PDF generator writes.

#include <cmath>
#include <limits>

#include "byte_reader.hpp"
#include "core/errors.hpp"
#include "extract/page_structure.hpp"
#include "extract/table_finder.hpp"
#include "extract/text_lines.hpp"
#include "fuzz_entries.hpp"
#include "pdf/pdf_document.hpp"

namespace quorvane::fuzz {

namespace {

// Enough pages to reach page trees and shared resources; more would only repeat the work.
constexpr int page_limit = 4;

// Tighter than the converters' own, so that a document asking for too much fails as it does
// there, before libFuzzer's limits on one input (30 s, 2.5 GB under the sanitizer) end the run.
const PdfLimits fuzz_limits{.max_memory_bytes = std::size_t{512} << 20,
                            .page_timeout = std::chrono::seconds(5)};

void extract(const extract::PageContent& content) {
    (void)extract::page_text(content);
    for (const extract::Table& table : extract::find_tables(content)) {
        for (const extract::Row& row : table) {
            if (row.empty()) {
                fuzz_fault("a table row without positions");
            }
        }
    }
}

// Mostly on a coarse grid, so that rulings meet and cells form; now and then any double at all,
// infinities and NaN included, as a damaged content stream can make MuPDF report.
double coordinate(ByteReader& in) {
    const std::uint8_t b = in.byte();
    if (b == 0xFF) {
        return in.raw_double();
    }
    if (b == 0xFE) {
        return in.u16() / 16.0 - 2048;
    }
    return b * 4.0;
}

extract::Point point(ByteReader& in) {
    const double x = coordinate(in);
    return {x, coordinate(in)};
}

extract::PageContent made_up_page(Bytes input) {
    ByteReader in(input);
    extract::PageContent page;
    page.width = coordinate(in);
    page.height = coordinate(in);
    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        switch (op % 4) {
            case 0: {
                extract::Glyph glyph;
                glyph.text = in.text(op / 4 % 5);
                glyph.x0 = coordinate(in);
                glyph.x1 = glyph.x0 + in.byte() / 16.0;
                glyph.top = coordinate(in);
                glyph.bottom = glyph.top + in.byte() / 16.0;
                glyph.upright = op & 0x80;
                glyph.baseline = glyph.bottom;
                glyph.size = glyph.bottom - glyph.top;
                glyph.font = op / 32 % 3;
                glyph.run = op / 8 % 4;
                page.glyphs.push_back(std::move(glyph));
                break;
            }
            case 1: {
                extract::PathObject line{extract::PathObject::Kind::line, {point(in), point(in)}};
                page.paths.push_back(std::move(line));
                break;
            }
            case 2: {
                const extract::Point a = point(in);
                const extract::Point b = point(in);
                page.paths.push_back(
                    {extract::PathObject::Kind::rect, {a, {b.x, a.y}, b, {a.x, b.y}, a}});
                break;
            }
            default: {
                extract::PathObject curve{extract::PathObject::Kind::curve, {}};
                for (int n = op / 4 % 8; n >= 0; --n) {
                    curve.points.push_back(point(in));
                }
                page.paths.push_back(std::move(curve));
                break;
            }
        }
    }
    page.fonts = {{"Plain"}, {"Bold", true}, {"Italic", false, true}};
    return page;
}

// Every position of a table's grid is covered by exactly one cell, and spans stay inside it.
void check_structure(const extract::PageStructure& page) {
    for (const extract::LayoutTable& table : page.tables) {
        if (table.column_edges.size() != table.column_count + 1 ||
            table.row_edges.size() != table.row_count + 1) {
            fuzz_fault("a table's edges do not match its rows and columns");
        }
        std::vector<int> covered(table.row_count * table.column_count);
        for (const extract::LayoutCell& c : table.cells) {
            if (c.row_span == 0 || c.column_span == 0 || c.row + c.row_span > table.row_count ||
                c.column + c.column_span > table.column_count) {
                fuzz_fault("a cell outside its table");
            }
            for (std::size_t r = c.row; r < c.row + c.row_span; ++r) {
                for (std::size_t k = c.column; k < c.column + c.column_span; ++k) {
                    ++covered[r * table.column_count + k];
                }
            }
        }
        if (std::any_of(covered.begin(), covered.end(), [](int n) { return n != 1; })) {
            fuzz_fault("a grid position covered by no cell or by two");
        }
        if (table.header_rows > table.row_count) {
            fuzz_fault("more header rows than rows");
        }
    }
    for (const extract::FlowItem& item : page.order) {
        const std::size_t count = item.kind == extract::FlowItem::Kind::block ? page.blocks.size()
                                  : item.kind == extract::FlowItem::Kind::table
                                      ? page.tables.size()
                                      : page.images.size();
        if (item.index >= count) {
            fuzz_fault("the reading order names an item that is not there");
        }
    }
    if (page.order.size() != page.blocks.size() + page.tables.size() + page.images.size()) {
        fuzz_fault("the reading order misses an item");
    }
}

}  // namespace

void fuzz_page_content(Bytes input) {
    const std::string path = scratch_file("input.pdf");
    write_bytes(path, input);
    try {
        const pdf::PdfDocument document(path, fuzz_limits);
        for (int i = 0; i < std::min(document.page_count(), page_limit); ++i) {
            try {
                extract(document.page_content(i));
                check_structure(document.page_structure(i));
            } catch (const PdfError&) {
                // A damaged page fails alone; the next may still read.
            }
        }
    } catch (const Error&) {
    }
}

void fuzz_table_finder(Bytes input) {
    extract(made_up_page(input));
}

// The page twice, the second time shifted down, so that a table may carry on from one to the other.
void fuzz_page_structure(Bytes input) {
    const extract::PageContent content = made_up_page(input);
    const extract::PageStructure first = extract::build_page_structure(content);
    check_structure(first);
    extract::PageStructure second = extract::build_page_structure(content);
    extract::link_continued_table(first, second);
    check_structure(second);
}

}  // namespace quorvane::fuzz
