/*
 * Tests render_pdf_page on PDFs written by write_test_pdf. They check image size against page size
 * and scale, pixel colours, and repeatability. They also check the PdfError for inputs it refuses
 * and that threads rendering at once get equal results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "pdf/render_pdf_page.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane {
namespace {

using quorvane::testing::TempDir;
using quorvane::testing::TestPage;
using quorvane::testing::write_test_pdf;
using ::testing::HasSubstr;

const std::uint8_t* pixel(const RgbImage& image, int x, int y) {
    // Rows are row_bytes apart and pixels are three bytes wide, so (10, 10) starts at 10 *
    // row_bytes + 30.
    return image.pixels.data() + static_cast<std::size_t>(y) * image.row_bytes() + x * 3;
}

TEST(RenderPdfPage, SizeIsThePageTimesTheScale) {
    TempDir dir;
    const std::string path = dir.file("page.pdf");
    write_test_pdf(path, {TestPage(400, 200), TestPage(612, 792)});
    struct Case {
        int index;
        double scale;
        int width, height;
    };
    for (const Case& c : {Case{0, 1.5, 600, 300}, Case{0, 1.0, 400, 200}, Case{1, 1.5, 918, 1188},
                          Case{1, 0.5, 306, 396}}) {
        // The first case calls without a scale, so it checks that the default is 1.5: 400 x 200
        // becomes 600 x 300.
        const RgbImage image = c.index == 0 && c.scale == 1.5
                                   ? render_pdf_page(path, c.index)
                                   : render_pdf_page(path, c.index, c.scale);
        EXPECT_EQ(image.width, c.width) << c.index << " " << c.scale;
        EXPECT_EQ(image.height, c.height) << c.index << " " << c.scale;
        // A byte count of exactly width * height * 3 means the rows carry no padding at these
        // widths.
        EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 3);
    }
}

TEST(RenderPdfPage, DrawsThePageTopDownOnWhite) {
    TempDir dir;
    const std::string path = dir.file("page.pdf");
    write_test_pdf(path, {TestPage(400, 200).filled_rect(0, 0, 100, 50).image(300, 150, 400, 200)});
    const RgbImage image = render_pdf_page(path, 0, 1.0);
    // At scale 1, pixel (10, 10) is expected inside the filled rect and (390, 160) inside the
    // image placed at (300, 150)-(400, 200).
    const std::uint8_t* black = pixel(image, 10, 10);
    const std::uint8_t* white = pixel(image, 200, 100);
    EXPECT_EQ(std::vector<int>(black, black + 3), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(std::vector<int>(white, white + 3), std::vector<int>({255, 255, 255}));
    const std::uint8_t* grey = pixel(image, 390, 160);
    EXPECT_EQ(grey[0], grey[1]);  // the grey image comes out as equal channels
    EXPECT_LT(grey[0], 255);
}

TEST(RenderPdfPage, IsDeterministic) {
    TempDir dir;
    const std::string path = dir.file("page.pdf");
    write_test_pdf(path, {TestPage(400, 200).text(20, 50, 24, "Quorvane").line(10, 60, 390, 60)});
    const RgbImage first = render_pdf_page(path, 0);
    const RgbImage second = render_pdf_page(path, 0);
    EXPECT_EQ(first.pixels, second.pixels);
}

TEST(RenderPdfPage, RefusesWhatItCannotRender) {
    TempDir dir;
    const std::string path = dir.file("page.pdf");
    write_test_pdf(path, {TestPage(400, 200)});
    const std::string text = dir.file("text.pdf");
    quorvane::testing::write_file(text, "not a pdf at all");
    struct Case {
        std::string path;
        int index;
        double scale;
    };
    // The cases are a file that is not a PDF, a page past the last, a negative index, a zero scale
    // and a huge scale. Each must throw PdfError naming the file; any other exception ends the
    // test.
    for (const Case& c : {Case{text, 0, 1.5}, Case{path, 1, 1.5}, Case{path, -1, 1.5},
                          Case{path, 0, 0}, Case{path, 0, 1e9}}) {
        try {
            render_pdf_page(c.path, c.index, c.scale);
            ADD_FAILURE() << c.path << " " << c.index << " " << c.scale << " rendered";
        } catch (const PdfError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.path));
        }
    }
}

TEST(RenderPdfPage, ThreadsRenderingAtOnceGetTheSameImage) {
    TempDir dir;
    const std::string path = dir.file("page.pdf");
    write_test_pdf(path, {TestPage(400, 200).text(20, 50, 24, "Quorvane").image(0, 100, 200, 200)});
    const RgbImage expected = render_pdf_page(path, 0, 1.0);
    std::vector<int> equal(3, 0);
    std::vector<std::thread> threads;
    // Each thread adds only to its own slot of equal, and the join loop finishes before the check
    // reads them.
    for (std::size_t t = 0; t < equal.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                equal[t] += render_pdf_page(path, 0, 1.0).pixels == expected.pixels;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Every one of the 3 threads must match the single-threaded image in all 10 rounds.
    EXPECT_EQ(equal, std::vector<int>(3, 10));
}

}  // namespace
}  // namespace quorvane
