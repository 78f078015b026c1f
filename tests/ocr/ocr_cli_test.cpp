/*
 * Tests the converter's command line for the OCR option by calling run_cli and checking the exit
 * code, stdout, stderr and the files left behind. Each input starts as a text PDF whose first page
 * is rendered to a greyscale image. That image is then wrapped as a PNG or a scanned PDF inside a
 * TempDir. The cases are: malformed --ocr forms exit with 2 and print usage; --to pdf yields text
 * that pdftotext can find; a missing language fails with 1 before any file is written; a bare
 * --ocr takes no value; and --jobs leaves the outputs byte for byte the same.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_run.hpp"
#include "image_fixtures.hpp"
#include "scanned_pdf.hpp"
#include "temp_dir.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::TempDir;
using ::testing::HasSubstr;

// Every list misuses --ocr: an empty value, a path-like value, a trailing "+", or an option that
// only starts with "--ocr". The target alternates between docx and xlsx, so the usage error must
// not depend on the target.
TEST(OcrCli, WrongUsageExitsTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"convert", "--ocr=", "--to", "docx", "--out", "/tmp", "a.pdf"},
             {"convert", "--ocr=../../tmp/x", "--to", "docx", "--out", "/tmp", "a.pdf"},
             {"convert", "--ocr=eng+", "--to", "xlsx", "--out", "/tmp", "a.pdf"},
             {"convert", "--ocrx", "--to", "xlsx", "--out", "/tmp", "a.pdf"}}) {
        const Result r = run_cli(args);
        // args[1] is the --ocr form, so a failure message names the case that slipped through.
        EXPECT_EQ(r.code, 2) << args[1];
        EXPECT_THAT(r.err, HasSubstr("usage: quorvane-cli convert")) << args[1];
    }
}

// With --to pdf, a scanned image becomes a PDF whose text can be found.
TEST(OcrCli, AScannedImageBecomesASearchablePdf) {
    TempDir dir;
    quorvane::testing::write_text_pdf(dir.file("letter.pdf"), {"Dear Madam,", "Shipped today"});
    // Page 0 of the letter is rendered at 200 dpi and becomes the content of the PNG.
    const ocr::GreyImage scan = quorvane::testing::scan_page(dir.file("letter.pdf"), 0, 200);
    quorvane::testing::PngFixture png;
    png.width = static_cast<std::uint32_t>(scan.width);
    png.height = static_cast<std::uint32_t>(scan.height);
    // PNG colour type 0 is greyscale, which matches the GreyImage's one byte per pixel.
    png.colour_type = 0;
    png.rows = scan.pixels;
    quorvane::testing::write_file(dir.file("scan.png"), quorvane::testing::png_bytes(png));
    // The output is looked for as scan.pdf, so the converter names it after the input's stem with
    // the target's extension.
    const Result r = run_cli(
        {"convert", "--ocr", "--to", "pdf", "--out", dir.path().string(), dir.file("scan.png")});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string text = dir.file("text.txt");
    // This needs pdftotext on PATH. The paths are single-quoted so a temp folder containing spaces
    // still works.
    ASSERT_EQ(std::system(("pdftotext '" + dir.file("scan.pdf") + "' '" + text + "'").c_str()), 0);
    EXPECT_THAT(quorvane::testing::read_file(text), HasSubstr("Shipped today"));
}

// One list mixes a valid language with the missing one, and the other has only the missing one;
// both must fail the same way.
TEST(OcrCli, AMissingLanguageFailsBeforeAnythingIsWritten) {
    TempDir out;
    TempDir in;
    quorvane::testing::write_text_pdf(in.file("a.pdf"), {"Text"});
    for (const std::string languages : {"eng+zz_missing", "zz_missing"}) {
        const Result r =
            run_cli({"convert", "--ocr=" + languages, "--report", out.file("run.jsonl"), "--to",
                     "docx", "--out", out.path().string(), in.file("a.pdf")});
        // The exit code is 1, not 2: the command line is well formed, and the failure is an
        // OcrError raised while running.
        EXPECT_EQ(r.code, 1) << languages;
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr("OcrError: "));
        EXPECT_THAT(r.err, HasSubstr("'zz_missing'"));
        // The package name is the language code with its underscore turned into a hyphen:
        // zz_missing becomes tesseract-ocr-zz-missing.
        EXPECT_THAT(r.err, HasSubstr("tesseract-ocr-zz-missing"));
        // Not even the --report file run.jsonl may appear, so the languages must be checked before
        // any output is opened.
        EXPECT_TRUE(out.entries().empty()) << languages;
    }
}

// "--ocr" takes no value of its own: the word after it is an input, even one named like a
// language.
TEST(OcrCli, TheWordAfterOcrIsAFile) {
    TempDir dir;
    quorvane::testing::write_text_pdf(dir.file("letter.pdf"), {"Dear Madam,"});
    quorvane::testing::write_scanned_pdf(
        dir.file("eng.pdf"), {quorvane::testing::scan_page(dir.file("letter.pdf"), 0, 200)});
    // --ocr sits right before an input named like a language code. If the option took a value, no
    // input would be left and the run would not succeed.
    const Result r = run_cli(
        {"convert", "--to", "xlsx", "--out", dir.path().string(), "--ocr", dir.file("eng.pdf")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Converting eng.pdf...\nCompleted: 1 file(s)\n");
    EXPECT_EQ(r.err, "");
}

// The same scanned inputs are converted with one worker and with two; the files that come out must
// be identical.
TEST(OcrCli, OutputsAreTheSameWhateverTheJobs) {
    TempDir in;
    std::vector<std::string> inputs;
    for (const std::string name : {"one", "two", "three"}) {
        quorvane::testing::write_text_pdf(in.file(name + "-printed.pdf"),
                                          {"Letter " + name, "Shipped on 3 May"});
        // Only the scanned copies name.pdf are passed as inputs; the name-printed.pdf files are
        // just what gets rendered.
        inputs.push_back(in.file(name + ".pdf"));
        quorvane::testing::write_scanned_pdf(
            inputs.back(), {quorvane::testing::scan_page(in.file(name + "-printed.pdf"), 0, 200)});
    }
    for (const std::string target : {"docx", "xlsx"}) {
        TempDir one, two;
        // Each pair joins a job count to its own output folder, so the two runs cannot overwrite
        // each other.
        for (const auto& [jobs, out] : {std::pair{"1", &one}, std::pair{"2", &two}}) {
            std::vector<std::string> args = {"convert", "--ocr", "--jobs", jobs,
                                             "--to",    target,  "--out",  out->path().string()};
            args.insert(args.end(), inputs.begin(), inputs.end());
            EXPECT_EQ(run_cli(args).code, 0) << target << " " << jobs;
        }
        ASSERT_EQ(one.entries().size(), 3u);
        // Comparing the entry lists checks that both runs produced the same file names.
        EXPECT_EQ(one.entries(), two.entries());
        for (const std::string& name : one.entries()) {
            // Because the bytes are compared, nothing in an output may depend on which worker
            // wrote it or when.
            EXPECT_EQ(quorvane::testing::read_file(one.file(name)),
                      quorvane::testing::read_file(two.file(name)))
                << name;
        }
    }
}

}  // namespace
}  // namespace quorvane::cli
