#pragma once
// Text recognition of page images with Tesseract. This unit and tesseract_api.hpp, the table of
// Tesseract's functions that it calls, are the only code that includes Tesseract; the converters
// hand in a grey image and take back lines of text.
//
// One recogniser serves a whole run. It holds the engines of the run: a page borrows an idle one
// for its recognition (a new one is made only when all are busy), so a run whose walk converts
// N files at once makes at most N engines, and each loads its language data once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::ocr {

// 8 bits per pixel, 0 black to 255 white, rows top to bottom without padding.
struct GreyImage {
    int width = 0;
    int height = 0;
    int dpi = 300;
    std::vector<std::uint8_t> pixels;  // width * height bytes
};

// A line is kept only when the mean confidence of its words (0 to 100, as Tesseract rates them)
// reaches this. Clean print passes whole, while the garbage read into print buried in specks,
// or into a photo, rates lower (docs/ocr.md has the figures behind the choice).
inline constexpr int min_line_confidence = 50;

// A recognised word and its box in the image's pixels (right and bottom exclusive), with the
// height of its line's baseline under the word's middle: on a page scanned a little askew, the
// baseline of a line climbs or falls across it.
struct RecognisedWord {
    std::string text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int baseline = 0;
};

// The words of one confident line, left to right as Tesseract reads them.
struct RecognisedLine {
    std::vector<RecognisedWord> words;
};

// The confident lines of a page, and how many words Tesseract read on it in all, the unsure
// lines' too.
struct PageReading {
    std::vector<RecognisedLine> lines;
    std::size_t words_read = 0;
};

// How far a page image is turned from upright, in quarter turns clockwise: a page scanned
// lying on its left side (its text reading bottom to top) is turned by three.
using QuarterTurns = int;

class EnginePool;

class TextRecogniser {
  public:
    // `languages` as Tesseract names them, "eng" or "eng+deu", read from tessdata_folder().
    // Throws OcrError before anything is recognised when the list is not valid, when a
    // language's data is not installed (naming the language and its Debian package), or when
    // Tesseract cannot load it.
    explicit TextRecogniser(const std::string& languages);
    ~TextRecogniser();
    TextRecogniser(const TextRecogniser&) = delete;
    TextRecogniser& operator=(const TextRecogniser&) = delete;

    // The confident lines of the image in reading order (column after column), each trimmed,
    // none empty. May be called from several threads at once. Throws OcrError when Tesseract
    // fails on the image.
    std::vector<std::string> recognise_lines(const GreyImage& image) const;

    // The confident lines of the image with each word and its box, in reading order. Throws as
    // recognise_lines does.
    std::vector<RecognisedLine> recognise_words(const GreyImage& image) const;

    // The same lines with the count of every word read. Throws as recognise_lines does.
    PageReading read_page(const GreyImage& image) const;

    // The turn by which the text of the image stands from upright, found by Tesseract's
    // orientation detection; 0 when the detection is not confident or its data
    // (osd.traineddata, Debian's tesseract-ocr-osd) is not installed, so that the page is read
    // as it is.
    QuarterTurns find_orientation(const GreyImage& image) const;

  private:
    std::unique_ptr<EnginePool> engines_;
    std::unique_ptr<EnginePool> orientation_engines_;  // empty without the orientation data
};

}  // namespace quorvane::ocr
