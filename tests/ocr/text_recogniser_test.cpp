/*
 * Tests TextRecogniser directly on greyscale page images. It must read printed lines in order,
 * find nothing on a blank page and drop lines it is unsure of. It must also leave no extra threads
 * behind and give the same lines when several threads share one instance. Its constructor must
 * refuse bad language lists with an OcrError. Pages come from rendering a text PDF at 300 dpi or
 * from an all-white image built in memory. Thread counts are read from /proc/self/task, and
 * TESSDATA_PREFIX points recognition at a temporary folder of language data.
 */
#include "ocr/text_recogniser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "core/errors.hpp"
#include "scanned_pdf.hpp"
#include "temp_dir.hpp"

namespace quorvane::ocr {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

const std::vector<std::string> letter = {"Dear Madam,", "The parcel was shipped on 3 May 2024.",
                                         "Invoice 4711 is attached."};

GreyImage scanned_letter(const TempDir& dir) {
    const std::string pdf = dir.file("letter.pdf");
    testing::write_text_pdf(pdf, letter);
    // Page 0 is rendered at 300 dpi.
    return testing::scan_page(pdf, 0, 300);
}

// Every pixel is 255 (white). At 300 dpi, 2550 x 3300 pixels is 8.5 x 11 inches.
GreyImage white_page(int width, int height) {
    return GreyImage{
        .width = width,
        .height = height,
        .dpi = 300,
        .pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 255)};
}

// This works on Linux only: each entry under /proc/self/task is one thread of this process.
std::size_t threads_of_this_process() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                      std::filesystem::directory_iterator()));
}

TEST(TextRecogniser, ReadsTheLinesOfAPrintedPageInOrder) {
    TempDir dir;
    const TextRecogniser recogniser("eng");
    // Exact equality requires every line, in order, with nothing extra.
    EXPECT_EQ(recogniser.recognise_lines(scanned_letter(dir)), letter);
}

TEST(TextRecogniser, FindsNoTextOnABlankPage) {
    const TextRecogniser recogniser("eng");
    EXPECT_THAT(recogniser.recognise_lines(white_page(2550, 3300)), ElementsAre());
}

// Print buried in specks still looks like lines to Tesseract, which reads them as garbage
// ("Sey eatie labo. Al r 1 qe.") that it is unsure of: such lines are dropped.
TEST(TextRecogniser, DropsTheLinesItIsUnsureOf) {
    const std::string lorem = testing::shared_dir() / "corpus/pdf/issue-33-lorem-ipsum.pdf";
    GreyImage page = testing::scan_page(lorem, 0, 300);
    // The seed is fixed, so the specks, and therefore the result, are the same on every run.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> chance(0, 1);
    for (std::uint8_t& pixel : page.pixels) {
        const double speck = chance(random);
        // A draw below 0.05 blackens the pixel and one in [0.05, 0.1) whitens it, so about a tenth
        // of the pixels change.
        pixel = speck < 0.05 ? 0 : speck < 0.1 ? 255 : pixel;
    }
    const TextRecogniser recogniser("eng");
    EXPECT_THAT(recogniser.recognise_lines(page), ElementsAre());
}

// Tesseract's OpenMP loops would start a team of threads that the runtime keeps for later
// regions; the worker that recognises is to be the only one.
TEST(TextRecogniser, RecognisesOnTheCallingThreadAlone) {
    TempDir dir;
    const GreyImage page = scanned_letter(dir);
    const TextRecogniser recogniser("eng");
    // Counting only after the constructor means threads started while loading are allowed; only
    // recognising must add none.
    const std::size_t before = threads_of_this_process();
    ASSERT_FALSE(recogniser.recognise_lines(page).empty());
    EXPECT_EQ(threads_of_this_process(), before);
}

TEST(TextRecogniser, PagesOnSeveralThreadsAtOnceReadAsOnOne) {
    TempDir dir;
    const GreyImage page = scanned_letter(dir);
    const TextRecogniser recogniser("eng");
    std::vector<std::vector<std::string>> results(3);
    {
        // The jthreads join when this block ends, so every result is filled in before the checks.
        // All three share one const recogniser and one page.
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            threads.emplace_back([&] { result = recogniser.recognise_lines(page); });
        }
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, letter);
    }
}

// The environment is the process's own: each test runs in a process of its own.
class TessdataFolder {
  public:
    explicit TessdataFolder(const std::string& folder) {
        // The last argument, 1, overwrites any value already set. Copying is deleted below so that
        // only one object unsets the variable.
        setenv("TESSDATA_PREFIX", folder.c_str(), 1);
    }
    ~TessdataFolder() { unsetenv("TESSDATA_PREFIX"); }
    TessdataFolder(const TessdataFolder&) = delete;
    TessdataFolder& operator=(const TessdataFolder&) = delete;
};

TEST(TextRecogniser, RefusesMissingUnreadableOrInvalidLanguagesAtOnce) {
    TempDir data;
    // This relies on Tesseract 5's installed English data; copying it gives the folder exactly one
    // valid language.
    std::filesystem::copy_file("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata",
                               data.file("eng.traineddata"));
    // xyz exists but is not valid language data, so its message must name the folder instead of a
    // package.
    testing::write_file(data.file("xyz.traineddata"), "not language data");
    const TessdataFolder folder(data.path().string());
    struct Case {
        const char* languages;
        std::vector<std::string> message_parts;
    };
    for (const Case& c : {
             // Each case lists the substrings its message must contain: always the quoted
             // language, and where it applies the expected file path, a package name or the
             // folder.
             Case{"eng+deu", {"'deu'", data.file("deu.traineddata"), "tesseract-ocr-deu"}},
             Case{"chi_sim", {"'chi_sim'", "tesseract-ocr-chi-sim"}},
             Case{"xyz", {"'xyz'", data.path().string()}},
             Case{"../eng", {"'../eng'"}},
             Case{"", {"''"}},
         }) {
        // Construction must throw an OcrError; reaching ADD_FAILURE means the languages were
        // accepted.
        try {
            const TextRecogniser recogniser(c.languages);
            ADD_FAILURE() << c.languages << " was accepted";
        } catch (const OcrError& error) {
            for (const std::string& part : c.message_parts) {
                EXPECT_THAT(error.what(), HasSubstr(part)) << c.languages;
            }
        }
    }
    const TextRecogniser english("eng");
    // After the refusals, English still loads from the redirected folder and reads the letter.
    EXPECT_FALSE(english.recognise_lines(scanned_letter(TempDir())).empty());
}

}  // namespace
}  // namespace quorvane::ocr
