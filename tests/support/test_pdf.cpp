/*
 * Builds small PDFs from content-stream text and writes them with qpdf. Each TestPage method
 * appends operators to content_ and returns the page for chaining. Callers pass y growing
 * downwards, and each helper turns it into PDF user space by subtracting it from height_.
 * ruled_table composes line and text calls. write_test_pdf gives every page the same Helvetica
 * font as /F1 and, on pages where image() was called, the same 64x64 grey image as /Im1, so
 * content streams must use exactly those resource names.
 */
#include "test_pdf.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <sstream>

namespace quorvane::testing {

namespace {

// Fixed notation with three decimals, e.g. 72 becomes "72.000", so coordinates never appear in
// exponent form.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// UTF-8 to a PDF literal string in WinAnsi (Latin-1 range), escaped.
std::string pdf_literal(const std::string& utf8) {
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Folds a two-byte UTF-8 sequence into one byte: lead 0xC3 with continuation 0xA9 gives
        // (0x03 << 6) | 0x29 = 0xE9. Only leads 0xC0 to 0xDF are folded, ASCII passes unchanged,
        // and a lead byte at the very end is copied as is.
        if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
            c = static_cast<unsigned char>(((c & 0x1F) << 6) | (utf8[++i] & 0x3F));
        }
        latin1 += static_cast<char>(c);
    }
    std::string out = "(";
    for (char c : latin1) {
        // Parentheses and backslash delimit or escape a PDF literal string, so each one gets a
        // backslash; every other byte goes in raw.
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + ")";
}

}  // namespace

TestPage& TestPage::text(double x, double baseline, double size, const std::string& utf8) {
    // Tf selects /F1 at the given size and Td moves to the baseline start; a baseline of 60 on a
    // 792-point page sits at y 732.
    content_ += "BT /F1 " + number(size) + " Tf " + number(x) + " " + number(height_ - baseline) +
                " Td " + pdf_literal(utf8) + " Tj ET\n";
    return *this;
}

TestPage& TestPage::invisible_text(double x, double baseline, double size,
                                   const std::string& utf8) {
    // Identical to text except for 3 Tr, which sets render mode 3 before the font is selected.
    content_ += "BT 3 Tr /F1 " + number(size) + " Tf " + number(x) + " " +
                number(height_ - baseline) + " Td " + pdf_literal(utf8) + " Tj ET\n";
    return *this;
}

TestPage& TestPage::line(double x0, double y0, double x1, double y1) {
    // Both endpoints are flipped separately; S strokes the path with the current line width and
    // colour.
    content_ += number(x0) + " " + number(height_ - y0) + " m " + number(x1) + " " +
                number(height_ - y1) + " l S\n";
    return *this;
}

TestPage& TestPage::rect(double x0, double top, double x1, double bottom) {
    // re takes the lower-left corner plus width and height, so the corner's y comes from bottom:
    // top 100 and bottom 120 on a 792-point page give y 672 and height 20.
    content_ += number(x0) + " " + number(height_ - bottom) + " " + number(x1 - x0) + " " +
                number(bottom - top) + " re S\n";
    return *this;
}

TestPage& TestPage::filled_rect(double x0, double top, double x1, double bottom) {
    content_ += number(x0) + " " + number(height_ - bottom) + " " + number(x1 - x0) + " " +
                number(bottom - top) + " re f\n";
    return *this;
}

TestPage& TestPage::image(double x0, double top, double x1, double bottom) {
    // cm scales the unit-square image to the box and moves it to the lower-left corner; q and Q
    // keep that transform from affecting later operators.
    content_ += "q " + number(x1 - x0) + " 0 0 " + number(bottom - top) + " " + number(x0) + " " +
                number(height_ - bottom) + " cm /Im1 Do Q\n";
    // Tells write_test_pdf to add /Im1 to this page's resources; without it Do would name a
    // missing XObject.
    has_image_ = true;
    return *this;
}

TestPage& TestPage::raw(const std::string& operators) {
    // No y flip happens here; the newline keeps the next helper's operators on their own line.
    content_ += operators;
    content_ += '\n';
    return *this;
}

TestPage& ruled_table(TestPage& page, double x0, double top, double col_width, double row_height,
                      const std::vector<std::vector<std::string>>& cells, double font_size) {
    // The grid is as wide as the longest row, so short rows still get every vertical rule; two
    // rows of three cells give 3 horizontal and 4 vertical lines.
    std::size_t columns = 0;
    for (const auto& row : cells) {
        columns = std::max(columns, row.size());
    }
    const double x1 = x0 + col_width * static_cast<double>(columns);
    const double bottom = top + row_height * static_cast<double>(cells.size());
    for (std::size_t r = 0; r <= cells.size(); ++r) {
        const double y = top + row_height * static_cast<double>(r);
        page.line(x0, y, x1, y);
    }
    for (std::size_t c = 0; c <= columns; ++c) {
        const double x = x0 + col_width * static_cast<double>(c);
        page.line(x, top, x, bottom);
    }
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            if (!cells[r][c].empty()) {
                // Each text starts 2 points right of its cell's left rule, with the baseline 4
                // points above the cell's lower rule.
                page.text(x0 + col_width * static_cast<double>(c) + 2,
                          top + row_height * static_cast<double>(r + 1) - 4, font_size,
                          cells[r][c]);
            }
        }
    }
    return page;
}

void write_test_pdf(const std::string& path, const std::vector<TestPage>& pages) {
    QPDF pdf;
    pdf.emptyPDF();
    // One indirect font object is shared by every page's resources.
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    constexpr int image_size = 64;
    std::string grey(image_size * image_size, '\0');
    for (int y = 0; y < image_size; ++y) {
        for (int x = 0; x < image_size; ++x) {
            // The sample is (4x + y) mod 256, a gradient across the 64x64 8-bit grey samples.
            grey[static_cast<std::size_t>(y * image_size + x)] =
                static_cast<char>((x * 4 + y) & 0xFF);
        }
    }
    QPDFObjectHandle image = pdf.newStream(grey);
    // Width and Height must agree with image_size, since the stream holds exactly 64 * 64 one-byte
    // samples.
    image.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 >>"));
    QPDFPageDocumentHelper helper(pdf);
    for (const TestPage& page : pages) {
        // Each page gets its own resource dictionaries, but they point to the one shared font and
        // image.
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        if (page.has_image()) {
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im1", image);
            resources.replaceKey("/XObject", xobjects);
        }
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        dict.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                         0, 0, page.width(), page.height())));
        dict.replaceKey("/Resources", resources);
        dict.replaceKey("/Contents", pdf.newStream(page.content()));
        // false appends the page after those already added, so pages keep the order of the vector.
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

}  // namespace quorvane::testing
