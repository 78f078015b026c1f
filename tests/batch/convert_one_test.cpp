/*
 * Unit tests for convert_one, which picks one of four converters by the input's extension and, for
 * a PDF input, also by the output's. A Recorder supplies converters that only note their name,
 * their arguments and the PDF limits they receive, so routing is checked without converting
 * anything. Parameterised tables cover the routes and the refusals. Single tests cover the
 * one-element image list, the passing of PDF limits and converter exceptions reaching the caller.
 */
#include "batch/convert_one.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

// Converters that only record which of them was called, and with what.
struct Recorder {
    // Name of the last converter called; it stays empty when convert_one refuses before calling
    // any, which the refusal tests check.
    std::string called;
    // Arguments of the last call, inputs first and the output last, so front() is an input and
    // back() the output for every converter.
    std::vector<std::string> args;
    // PDF limits copied from the options; only the two PDF converters set it.
    PdfLimits limits;

    Converters converters() {
        return Converters{
            .pdf_from_images =
                [this](const std::vector<std::string>& files, const std::string& output,
                       const ConversionOptions&) {
                    called = "pdf_from_images";
                    // The image converter takes a list of inputs; appending the output gives args
                    // the same input-then-output shape that record() gives.
                    args = files;
                    args.push_back(output);
                },
            .office_to_pdf = [this](const std::string& p, const std::string& o,
                                    const ConversionOptions&) { record("office_to_pdf", p, o); },
            .pdf_to_docx =
                [this](const std::string& p, const std::string& o, const ConversionOptions& c) {
                    record("pdf_to_docx", p, o);
                    // Kept so PdfConvertersAreGivenThePdfLimits can compare the limits with the
                    // options it passed in.
                    limits = c.pdf;
                },
            .pdf_to_xlsx =
                [this](const std::string& p, const std::string& o, const ConversionOptions& c) {
                    record("pdf_to_xlsx", p, o);
                    limits = c.pdf;
                },
        };
    }
    // Shared by the single-input converters; it replaces any earlier call's name and arguments.
    void record(const char* name, const std::string& path, const std::string& output) {
        called = name;
        args = {path, output};
    }
};

// One routing row: input path, output path and the name of the converter expected to be called.
struct RouteCase {
    const char* input;
    const char* output;
    const char* converter;
};

// Readable test names: the input and the output.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.input;
}

class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, PicksTheConverterByExtension) {
    Recorder recorder;
    convert_one(GetParam().input, GetParam().output, recorder.converters());
    EXPECT_EQ(recorder.called, GetParam().converter);
    // The paths reach the converter exactly as given.
    EXPECT_EQ(recorder.args.front(), GetParam().input);
    EXPECT_EQ(recorder.args.back(), GetParam().output);
}

// Extensions match in any case (SCAN.JPG, BOOK.XLSM, Report.PDF, o.DOCX). For image and office
// inputs the output extension plays no part: a.jpeg to o.docx still goes to pdf_from_images, and
// a.xlsx to o.xlsx goes to office_to_pdf. Only a PDF input looks at the output.
INSTANTIATE_TEST_SUITE_P(Table, Routing,
                         ::testing::Values(RouteCase{"a.bmp", "o.pdf", "pdf_from_images"},
                                           RouteCase{"a.jpg", "o.pdf", "pdf_from_images"},
                                           RouteCase{"a.jpeg", "o.docx", "pdf_from_images"},
                                           RouteCase{"a.png", "o.pdf", "pdf_from_images"},
                                           RouteCase{"a.tif", "o.pdf", "pdf_from_images"},
                                           RouteCase{"a.tiff", "o.pdf", "pdf_from_images"},
                                           RouteCase{"a.webp", "o.pdf", "pdf_from_images"},
                                           RouteCase{"in/SCAN.JPG", "out/SCAN.pdf",
                                                     "pdf_from_images"},
                                           RouteCase{"a.doc", "o.pdf", "office_to_pdf"},
                                           RouteCase{"a.docx", "o.pdf", "office_to_pdf"},
                                           RouteCase{"a.xls", "o.pdf", "office_to_pdf"},
                                           RouteCase{"a.xlsx", "o.xlsx", "office_to_pdf"},
                                           RouteCase{"BOOK.XLSM", "o.pdf", "office_to_pdf"},
                                           RouteCase{"a.pdf", "o.docx", "pdf_to_docx"},
                                           RouteCase{"Report.PDF", "o.docx", "pdf_to_docx"},
                                           RouteCase{"a.pdf", "o.DOCX", "pdf_to_docx"},
                                           RouteCase{"a.pdf", "o.xlsx", "pdf_to_xlsx"},
                                           RouteCase{"a.pdf", "O.XLSX", "pdf_to_xlsx"}));

// With one input, args is exactly {input, output}, so the image converter received a list holding
// just x.png.
TEST(Routing, ImagesAreGivenAListOfOnePath) {
    Recorder recorder;
    convert_one("x.png", "x.pdf", recorder.converters());
    EXPECT_EQ(recorder.args, (std::vector<std::string>{"x.png", "x.pdf"}));
}

// One refusal row: the input, the output's name inside the temporary folder, and the exact what()
// text of the ConversionError.
struct RefusalCase {
    const char* input;
    const char* output;
    const char* message;
};

// Readable test names: the input and the output.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.input;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal must come before any converter runs and must leave the destination folder empty.
// Reaching the line after convert_one fails the test.
TEST_P(Refusals, ThrowConversionErrorAndWriteNothing) {
    testing::TempDir dir;
    const std::string output = dir.file(GetParam().output);
    Recorder recorder;
    try {
        convert_one(GetParam().input, output, recorder.converters());
        FAIL() << "no refusal";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
    EXPECT_EQ(recorder.called, "");
    EXPECT_TRUE(dir.entries().empty());
}

// The reported extension is the last one, lower-cased: archive.tar.gz gives .gz and ANIM.GIF gives
// .gif. A name with no dot, or one such as .pdf that is only a leading dot, reports an empty
// extension. A PDF input refuses any output whose last extension is not docx or xlsx, so
// a.docx.txt and a bare a are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    ::testing::Values(RefusalCase{"notes", "notes.pdf", "Unsupported input type: "},
                      RefusalCase{".pdf", ".pdf.docx", "Unsupported input type: "},
                      RefusalCase{"archive.tar.gz", "archive.tar.pdf",
                                  "Unsupported input type: .gz"},
                      RefusalCase{"anim.gif", "anim.pdf", "Unsupported input type: .gif"},
                      RefusalCase{"ANIM.GIF", "ANIM.pdf", "Unsupported input type: .gif"},
                      RefusalCase{"a.pdf", "a.pdf", "PDF output must be DOCX or XLSX."},
                      RefusalCase{"Report.PDF", "Report.pdf", "PDF output must be DOCX or XLSX."},
                      RefusalCase{"a.pdf", "a", "PDF output must be DOCX or XLSX."},
                      RefusalCase{"a.pdf", "a.docx.txt", "PDF output must be DOCX or XLSX."}));

TEST(Routing, PdfConvertersAreGivenThePdfLimits) {
    // 5 << 20 is 5,242,880 bytes, paired with a 1500 ms page timeout. Both fields are compared for
    // the docx route and for the xlsx route.
    const ConversionOptions options{
        .pdf = {.max_memory_bytes = 5 << 20, .page_timeout = std::chrono::milliseconds(1500)}};
    for (const char* output : {"a.docx", "a.xlsx"}) {
        Recorder recorder;
        convert_one("a.pdf", output, recorder.converters(), options);
        EXPECT_EQ(recorder.limits.max_memory_bytes, options.pdf.max_memory_bytes) << output;
        EXPECT_EQ(recorder.limits.page_timeout, options.pdf.page_timeout) << output;
    }
}

// An exception thrown by a converter reaches the caller of convert_one as the same PdfError type.
TEST(Routing, ConverterErrorsPassThroughUnchanged) {
    Converters converters = Recorder().converters();
    converters.pdf_to_docx = [](const std::string&, const std::string&, const ConversionOptions&) {
        throw PdfError("damaged");
    };
    EXPECT_THROW(convert_one("a.pdf", "a.docx", converters), PdfError);
}

}  // namespace
}  // namespace quorvane
