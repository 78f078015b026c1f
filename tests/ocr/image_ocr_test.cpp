#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "image_fixtures.hpp"
#include "image_pdf/chunked_deflate.hpp"
#include "image_pdf/image_pdf_writer.hpp"
#include "image_pdf/pdf_from_images.hpp"
#include "image_pdf/text_layer.hpp"
#include "ocr/recognise_pdf_page.hpp"
#include "ocr/text_recogniser.hpp"
#include "ooxml_checks.hpp"
#include "pdf/extract_pdf.hpp"
#include "pdf/pdf_document.hpp"
#include "scanned_pdf.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

// A page of print, as much as orientation detection needs to be sure of a turned page.
const std::vector<std::string> letter = {"Dear Madam,",
                                         "The parcel was shipped on 3 May 2024 by road freight",
                                         "from our warehouse in Leeds, and it should reach you",
                                         "within five working days of this letter. Please check",
                                         "that every item listed on the enclosed delivery note",
                                         "is in the box, and tell us at once if anything is",
                                         "missing or damaged, so that we can replace it.",
                                         "We thank you for your order and hope to serve you",
                                         "again before the end of the year.",
                                         "Kind regards, Harriet Quill"};

struct Word {
    std::string text;
    double x_min, y_min, x_max, y_max;  // points from the top left
};

// The words that pdftotext finds, with their boxes.
std::vector<Word> pdftotext_words(const std::string& pdf) {
    const auto result =
        testing::run_command("pdftotext -bbox " + testing::shell_quote(pdf) + " - 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto it = std::sregex_iterator(result.output.begin(), result.output.end(), word);
         it != std::sregex_iterator(); ++it) {
        words.push_back({(*it)[5].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                         std::stod((*it)[3].str()), std::stod((*it)[4].str())});
    }
    return words;
}

std::string plain_text(const std::string& pdf) {
    const auto result = testing::run_command("pdftotext " + testing::shell_quote(pdf) + " -");
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

void write_png(const std::string& path, const ocr::GreyImage& image) {
    testing::PngFixture png{.width = static_cast<std::uint32_t>(image.width),
                            .height = static_cast<std::uint32_t>(image.height),
                            .colour_type = 0,
                            .rows = image.pixels};
    std::ofstream(path, std::ios::binary) << testing::png_bytes(png);
}

// The printed letter scanned in grey at 200 dpi.
ocr::GreyImage scanned_letter(const TempDir& dir) {
    testing::write_text_pdf(dir.file("letter.pdf"), letter);
    return testing::scan_page(dir.file("letter.pdf"), 0, 200);
}

// A box of the printed letter (points from the top left) where it stands on the page made from
// its 200 dpi scan (150 dpi: a third larger), on that page turned by `turns` quarter turns
// clockwise.
Word on_scan_page(Word box, double page_width, double page_height, int turns) {
    const double scale = 200.0 / 150.0;
    box = {box.text, box.x_min * scale, box.y_min * scale, box.x_max * scale, box.y_max * scale};
    double w = page_width;
    double h = page_height;
    for (int i = 0; i < turns; ++i) {
        // A quarter turn clockwise: (x, y) goes to (h - y, x).
        box = {box.text, h - box.y_max, box.x_min, h - box.y_min, box.x_max};
        std::swap(w, h);
    }
    return box;
}

class ImageOcr : public ::testing::TestWithParam<int> {};

// The scan's page keeps its picture and gets the words on it: pdftotext finds them, each where
// the picture shows it, whichever way up the page was scanned.
TEST_P(ImageOcr, TheWordsLieOnThePictureWhicheverWayUpItWasScanned) {
    const int turns = GetParam();
    const ocr::TextRecogniser english("eng");
    TempDir dir;
    const ocr::GreyImage upright = scanned_letter(dir);
    const std::vector<Word> printed = pdftotext_words(dir.file("letter.pdf"));
    ASSERT_GT(printed.size(), 80u);
    const ocr::GreyImage scanned = turned_upright(upright, (4 - turns) % 4);
    write_png(dir.file("scan.png"), scanned);
    pdf_from_images({dir.file("scan.png")}, dir.file("plain.pdf"));
    pdf_from_images({dir.file("scan.png")}, dir.file("ocr.pdf"), {.ocr = &english});

    EXPECT_EQ(testing::qpdf_complaints(dir.file("ocr.pdf")), "");
    EXPECT_EQ(testing::viewer_complaints(dir.file("ocr.pdf")), "");
    const auto plain_pages = testing::read_pdf_pages(dir.file("plain.pdf"));
    const auto ocr_pages = testing::read_pdf_pages(dir.file("ocr.pdf"));
    ASSERT_EQ(ocr_pages.size(), 1u);
    EXPECT_EQ(ocr_pages[0].colour_space, "/DeviceGray");
    EXPECT_TRUE(ocr_pages[0].data == plain_pages[0].data);
    EXPECT_TRUE(ocr_pages[0].data == std::string(scanned.pixels.begin(), scanned.pixels.end()));

    const double width = std::stod(ocr_pages[0].width);
    const double height = std::stod(ocr_pages[0].height);
    const double upright_width = turns % 2 == 0 ? width : height;
    const double upright_height = turns % 2 == 0 ? height : width;
    const std::vector<Word> found = pdftotext_words(dir.file("ocr.pdf"));
    // Each printed word against the nearest found word of the same text.
    std::size_t matched = 0;
    double distance = 0;
    for (const Word& word : printed) {
        const Word expected = on_scan_page(word, upright_width, upright_height, turns);
        double nearest = -1;
        for (const Word& candidate : found) {
            if (candidate.text == word.text) {
                const double off = std::max({std::abs(candidate.x_min - expected.x_min),
                                             std::abs(candidate.x_max - expected.x_max),
                                             std::abs(candidate.y_min - expected.y_min),
                                             std::abs(candidate.y_max - expected.y_max)});
                nearest = nearest < 0 ? off : std::min(nearest, off);
            }
        }
        if (nearest >= 0) {
            ++matched;
            EXPECT_LT(nearest, 4.0) << word.text << " turned " << turns;
            distance += nearest;
        }
    }
    EXPECT_GE(static_cast<double>(matched), 0.95 * static_cast<double>(printed.size()))
        << plain_text(dir.file("ocr.pdf"));
    EXPECT_LT(distance / static_cast<double>(std::max<std::size_t>(matched, 1)), 2.0);
    if (turns == 0) {
        EXPECT_NE(plain_text(dir.file("ocr.pdf")).find("The parcel was shipped on 3 May 2024"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, ImageOcr, ::testing::Values(0, 1, 2, 3));

// The text is invisible: MuPDF and poppler draw the page exactly as without it.
TEST(ImageOcrLayer, DrawsTheSameAsThePictureAlone) {
    const ocr::TextRecogniser english("eng");
    TempDir dir;
    write_png(dir.file("scan.png"), scanned_letter(dir));
    pdf_from_images({dir.file("scan.png")}, dir.file("plain.pdf"));
    pdf_from_images({dir.file("scan.png")}, dir.file("ocr.pdf"), {.ocr = &english});
    for (const std::string name : {"plain", "ocr"}) {
        const std::string pdf = testing::shell_quote(dir.file(name + ".pdf"));
        ASSERT_EQ(testing::run_command("mutool draw -q -r 72 -o " + dir.file(name + "-mu.pnm") +
                                       " " + pdf)
                      .status,
                  0);
        ASSERT_EQ(testing::run_command("pdftoppm -r 72 -singlefile " + pdf + " " +
                                       dir.file(name + "-poppler"))
                      .status,
                  0);
    }
    EXPECT_TRUE(testing::read_file(dir.file("plain-mu.pnm")) ==
                testing::read_file(dir.file("ocr-mu.pnm")));
    EXPECT_TRUE(testing::read_file(dir.file("plain-poppler.ppm")) ==
                testing::read_file(dir.file("ocr-poppler.ppm")));
    EXPECT_NE(testing::read_file(dir.file("ocr.pdf")).find("/ToUnicode"), std::string::npos);
}

// A page without words is only its picture; the font is written once, for the pages with text.
TEST(ImageOcrLayer, APageWithoutWordsHasNoTextLayerAndTheFontIsWrittenOnce) {
    const ocr::TextRecogniser english("eng");
    TempDir dir;
    write_png(dir.file("scan.png"), scanned_letter(dir));
    write_png(dir.file("blank.png"),
              ocr::GreyImage{
                  .width = 300, .height = 200, .pixels = std::vector<std::uint8_t>(60000, 255)});
    pdf_from_images({dir.file("blank.png"), dir.file("scan.png"), dir.file("scan.png")},
                    dir.file("ocr.pdf"), {.ocr = &english});
    const std::string pdf = testing::read_file(dir.file("ocr.pdf"));
    const auto count = [&pdf](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = pdf.find(what); at != std::string::npos;
             at = pdf.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("/Subtype /Type0"), 1u);
    EXPECT_EQ(count("/Font <<"), 2u);
    EXPECT_EQ(testing::qpdf_complaints(dir.file("ocr.pdf")), "");
    const auto pages = testing::run_command("pdftotext -f 1 -l 1 " + dir.file("ocr.pdf") + " -");
    EXPECT_EQ(pages.output, "\f");
}

// A white page of `width` x `height` pixels carrying the text layer of `lines`.
void write_layer_pdf(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const std::vector<ocr::RecognisedLine>& lines) {
    ImagePdfWriter writer(path, path);
    const PdfImage image{.width = width, .height = height, .grey = true};
    writer.add_page(
        image,
        [&](const ImagePdfWriter::Sink& sink) {
            ChunkedDeflate deflate(sink, std::size_t{1} << 20);
            std::vector<std::uint8_t> row(width + 1, 255);
            row[0] = 0;  // no filter
            for (std::uint32_t y = 0; y < height; ++y) {
                deflate.write(row.data(), row.size());
            }
            deflate.finish();
        },
        [&](GlyphlessCodes& codes) {
            return text_layer_content(lines,
                                      TextLayerPage{.width = width * 0.48,
                                                    .height = height * 0.48,
                                                    .pixels_wide = static_cast<int>(width),
                                                    .pixels_high = static_cast<int>(height)},
                                      codes);
        });
    writer.finish();
}

// Each word's box is its line's reach above and below the baseline where the word stands. A
// rule read as a tall word, or a line that climbs across a page scanned askew, must not make the
// line's box so tall that it covers the next line: text extraction would then run the words of
// the two lines together ("16,635100").
TEST(ImageOcrLayer, TallReadingsAndTiltedLinesDoNotJoinTheWordsOfNeighbouringLines) {
    TempDir dir;
    const std::vector<ocr::RecognisedLine> lines = {
        {.words = {{"Georgia", 120, 405, 184, 437, 430},
                   {"16,635", 448, 416, 495, 429, 429},
                   {"|", 503, 408, 509, 440, 429},
                   {"448", 622, 417, 648, 430, 430},
                   {"10", 896, 420, 912, 433, 433},
                   {"4", 1002, 420, 1017, 433, 433},
                   {"50,795", 2657, 428, 2712, 459, 455}}},
        {.words = {{"Guam", 119, 428, 171, 455, 452},
                   {"100", 470, 432, 494, 458, 452},
                   {"171", 2684, 455, 2706, 467, 467}}},
    };
    write_layer_pdf(dir.file("layer.pdf"), 2800, 600, lines);
    std::istringstream text(plain_text(dir.file("layer.pdf")));
    const std::multiset<std::string> words{std::istream_iterator<std::string>(text),
                                           std::istream_iterator<std::string>()};
    EXPECT_EQ(words, (std::multiset<std::string>{"Georgia", "16,635", "|", "448", "10", "4",
                                                 "50,795", "Guam", "100", "171"}));
}

// Characters beyond the Basic Multilingual Plane (a mathematical letter, a CJK ideograph of
// extension B, an emoji) come back from the text layer as themselves, beside those of the plane.
TEST(ImageOcrLayer, CharactersBeyondThePlaneComeBackAsThemselves) {
    TempDir dir;
    const std::vector<ocr::RecognisedLine> lines = {
        {.words = {{"x\U0001D400y", 100, 100, 200, 130, 125},
                   {"\U0002000B\u00E9", 220, 100, 300, 130, 125},
                   {"\U0001F600\U0001D400", 320, 100, 400, 130, 125}}},
        {.words = {{"na\u00EFve", 100, 200, 200, 230, 225}}},
    };
    write_layer_pdf(dir.file("layer.pdf"), 600, 400, lines);
    EXPECT_EQ(testing::qpdf_complaints(dir.file("layer.pdf")), "");
    std::istringstream text(plain_text(dir.file("layer.pdf")));
    const std::multiset<std::string> words{std::istream_iterator<std::string>(text),
                                           std::istream_iterator<std::string>()};
    EXPECT_EQ(words, (std::multiset<std::string>{"x\U0001D400y", "\U0002000B\u00E9",
                                                 "\U0001F600\U0001D400", "na\u00EFve"}));
}

// A scanned page that is one image is read in that image's own pixels, at its resolution on the
// page, not drawn again at another.
TEST(ScanResolution, APageThatIsOneImageIsReadInItsOwnPixels) {
    TempDir dir;
    const ocr::GreyImage scan = scanned_letter(dir);
    testing::write_scanned_pdf(dir.file("scan.pdf"), {scan});
    const PdfExtractor pdf(dir.file("scan.pdf"));
    const pdf::PageScan page = pdf.page_scan(0);
    EXPECT_EQ(page.images, 1);
    ASSERT_TRUE(page.covering.has_value());
    EXPECT_EQ(page.covering->width, scan.width);
    EXPECT_EQ(page.covering->height, scan.height);
    EXPECT_NEAR(page.covering_dpi, 200, 0.5);
    bool same = page.covering->pixels.size() == scan.pixels.size() * 3;
    for (std::size_t i = 0; same && i < scan.pixels.size(); ++i) {
        same = page.covering->pixels[i * 3] == scan.pixels[i];
    }
    EXPECT_TRUE(same);

    // A printed page has no image to read: it is drawn.
    EXPECT_FALSE(pdf::PdfDocument(dir.file("letter.pdf")).page_scan(0).covering.has_value());
}

// Any other page is drawn at the resolution of its finest image, within 200 to 400 dpi.
TEST(ScanResolution, OtherPagesAreDrawnAtTheirFinestImagesResolution) {
    const std::vector<std::pair<pdf::PageScan, int>> cases = {
        {{.images = 0}, 300},
        {{.images = 2, .finest_dpi = 150}, 200},
        {{.images = 1, .finest_dpi = 250.4}, 250},
        {{.images = 3, .finest_dpi = 600}, 400},
    };
    for (const auto& [scan, dpi] : cases) {
        EXPECT_EQ(drawing_dpi(scan), dpi) << scan.finest_dpi;
    }
}

// A page that is one image is told its resolution on the page, but no less than 200 dpi: a scan
// laid out at a nominal size is finer than that.
TEST(ScanResolution, APageThatIsOneImageIsToldItsResolutionButNoLessThan200) {
    const std::vector<std::pair<double, int>> cases = {
        {0, 200}, {72, 200}, {150, 200}, {200.4, 200}, {300, 300}, {600, 600}, {10000, 2400},
    };
    for (const auto& [laid_out, dpi] : cases) {
        EXPECT_EQ(covering_recognition_dpi(laid_out), dpi) << laid_out;
    }
}

// An image is read at the resolution its file records, or at 200 dpi where it records none or
// a program's default.
TEST(ScanResolution, AnImageIsReadAtTheResolutionItsFileRecords) {
    const std::vector<std::pair<double, int>> cases = {
        {0, 200}, {72, 200}, {96, 200}, {150, 150}, {299.9994, 300}, {600, 600}, {10000, 2400},
    };
    for (const auto& [recorded, dpi] : cases) {
        EXPECT_EQ(image_recognition_dpi(recorded), dpi) << recorded;
    }
}

}  // namespace
}  // namespace quorvane
