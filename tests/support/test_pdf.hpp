#pragma once
// Small PDFs for tests, written with qpdf: pages of a given size with text in Helvetica, ruled
// lines and rectangles, and grey images (a "scan" without text). Coordinates are page space:
// origin top-left, y growing downwards, in points, as the extractor reports them.

#include <string>
#include <vector>

namespace quorvane::testing {

class TestPage {
  public:
    TestPage(double width = 612, double height = 792) : width_(width), height_(height) {}

    // Text with its baseline `baseline` points below the top edge. The text is Latin-1
    // (WinAnsi) in the PDF; pass UTF-8 limited to that range.
    TestPage& text(double x, double baseline, double size, const std::string& utf8);
    // Text in render mode 3 (invisible), like the text layer of a scanned page.
    TestPage& invisible_text(double x, double baseline, double size, const std::string& utf8);
    TestPage& line(double x0, double y0, double x1, double y1);       // stroked
    TestPage& rect(double x0, double top, double x1, double bottom);  // stroked
    TestPage& filled_rect(double x0, double top, double x1, double bottom);
    // A grey gradient image covering the box; no text.
    TestPage& image(double x0, double top, double x1, double bottom);
    // Raw content-stream operators in PDF user space (y up), for cases the helpers do not cover.
    TestPage& raw(const std::string& operators);

    double width() const { return width_; }
    double height() const { return height_; }
    const std::string& content() const { return content_; }
    bool has_image() const { return has_image_; }

  private:
    double width_;
    double height_;
    std::string content_;
    bool has_image_ = false;
};

// A table ruled on every row and column boundary, with `cells[r][c]` written inside each cell
// (an empty text writes nothing). Rows are `row_height` high, columns `col_width` wide.
TestPage& ruled_table(TestPage& page, double x0, double top, double col_width, double row_height,
                      const std::vector<std::vector<std::string>>& cells, double font_size = 10);

void write_test_pdf(const std::string& path, const std::vector<TestPage>& pages);

}  // namespace quorvane::testing
