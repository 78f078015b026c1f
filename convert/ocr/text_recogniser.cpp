#include "text_recogniser.hpp"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <numeric>

#include "core/errors.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "languages.hpp"
#include "tesseract_api.hpp"

namespace quorvane::ocr {

namespace {

struct EngineDeleter {
    void operator()(TessBaseAPI* api) const {
        const TesseractApi& tess = tesseract_api();
        tess.TessBaseAPIEnd(api);
        tess.TessBaseAPIDelete(api);
    }
};
using Engine = std::unique_ptr<TessBaseAPI, EngineDeleter>;

Engine new_engine(const std::string& folder, const std::string& languages, TessOcrEngineMode mode) {
    const TesseractApi& tess = tesseract_api();
    Engine engine(tess.TessBaseAPICreate());
    if (tess.TessBaseAPIInit2(engine.get(), folder.c_str(), languages.c_str(), mode) != 0) {
        throw OcrError("Tesseract cannot load the language data '" + languages + "' from " +
                       folder);
    }
    // Finds the columns and blocks of a page, so that a page in columns is read column by
    // column.
    tess.TessBaseAPISetPageSegMode(engine.get(), tesseract::PSM_AUTO);
    return engine;
}

// Debian builds Tesseract with OpenMP, whose parallel loops in the line recogniser would add
// threads of their own to every page. The walk already recognises one page per worker, so those
// loops run on the worker alone: with max-active-levels at 0 every parallel region is inactive,
// that is, run by the thread that enters it. The call goes to the OpenMP runtime that
// libtesseract brought into the process (nothing to limit when it brought none), and is made on
// the recognising thread, which covers runtimes that keep the setting per thread.
void run_openmp_on_this_thread() {
    const auto set_max_active_levels = tesseract_api().omp_set_max_active_levels;
    if (set_max_active_levels != nullptr) {
        set_max_active_levels(0);
    }
}

// Drops the engine's results for the page (it keeps its language data) on every path.
class PageScope {
  public:
    explicit PageScope(TessBaseAPI* api) : api_(api) {}
    ~PageScope() { tesseract_api().TessBaseAPIClear(api_); }
    PageScope(const PageScope&) = delete;
    PageScope& operator=(const PageScope&) = delete;

  private:
    TessBaseAPI* api_;
};

struct IteratorDeleter {
    void operator()(TessResultIterator* words) const {
        tesseract_api().TessResultIteratorDelete(words);
    }
};

struct TextDeleter {
    void operator()(char* text) const { tesseract_api().TessDeleteText(text); }
};

// The words of one line with their confidences.
struct LineWords {
    RecognisedLine line;
    std::vector<float> confidences;

    void add(RecognisedWord word, float confidence) {
        line.words.push_back(std::move(word));
        confidences.push_back(confidence);
    }

    bool confident() const {
        return !confidences.empty() &&
               std::accumulate(confidences.begin(), confidences.end(), 0.0) /
                       static_cast<double>(confidences.size()) >=
                   min_line_confidence;
    }
};

void set_page_image(TessBaseAPI* api, const GreyImage& image) {
    const TesseractApi& tess = tesseract_api();
    tess.TessBaseAPISetImage(api, image.pixels.data(), image.width, image.height, 1, image.width);
    tess.TessBaseAPISetSourceResolution(api, image.dpi);
}

// The baseline of the word's line under the middle of the word; the word's bottom where
// Tesseract has no baseline for it.
int baseline_under(const TessPageIterator* position, const RecognisedWord& word) {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    if (tesseract_api().TessPageIteratorBaseline(position, tesseract::RIL_WORD, &x1, &y1, &x2,
                                                 &y2) == 0) {
        return word.bottom;
    }
    if (x1 == x2) {
        return (y1 + y2) / 2;
    }
    const double middle = (word.left + word.right) / 2.0;
    return static_cast<int>(std::lround(y1 + (y2 - y1) * (middle - x1) / (x2 - x1)));
}

PageReading read_words(TessBaseAPI* api, const GreyImage& image) {
    const TesseractApi& tess = tesseract_api();
    const PageScope page(api);
    set_page_image(api, image);
    run_openmp_on_this_thread();
    if (tess.TessBaseAPIRecognize(api, nullptr) != 0) {
        throw OcrError("Tesseract could not recognise a page image of " +
                       std::to_string(image.width) + " x " + std::to_string(image.height) +
                       " pixels");
    }
    PageReading reading;
    LineWords line;
    const auto end_line = [&] {
        reading.words_read += line.line.words.size();
        if (line.confident()) {
            reading.lines.push_back(std::move(line.line));
        }
        line = {};
    };
    const std::unique_ptr<TessResultIterator, IteratorDeleter> words(
        tess.TessBaseAPIGetIterator(api));
    if (words != nullptr) {
        do {
            // An image block or an empty page has no word where the iterator stands, and then
            // no text.
            const std::unique_ptr<char, TextDeleter> word(
                tess.TessResultIteratorGetUTF8Text(words.get(), tesseract::RIL_WORD));
            if (word == nullptr) {
                continue;
            }
            const TessPageIterator* position =
                tess.TessResultIteratorGetPageIteratorConst(words.get());
            if (tess.TessPageIteratorIsAtBeginningOf(position, tesseract::RIL_TEXTLINE)) {
                end_line();
            }
            RecognisedWord recognised{.text = trim(word.get())};
            if (recognised.text.empty()) {
                continue;
            }
            tess.TessPageIteratorBoundingBox(position, tesseract::RIL_WORD, &recognised.left,
                                             &recognised.top, &recognised.right,
                                             &recognised.bottom);
            recognised.baseline = baseline_under(position, recognised);
            line.add(std::move(recognised),
                     tess.TessResultIteratorConfidence(words.get(), tesseract::RIL_WORD));
        } while (tess.TessResultIteratorNext(words.get(), tesseract::RIL_WORD));
    }
    end_line();
    return reading;
}

std::string line_text(const RecognisedLine& line) {
    std::string text;
    for (const RecognisedWord& word : line.words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word.text;
    }
    return text;
}

// Tesseract's own rating of its orientation guess (the margin of the best orientation over the
// next); below this a page is read as it stands. Upright and turned pages of print rate far
// above it, while a page with a few words or none rates below (docs/ocr.md).
constexpr float min_orientation_confidence = 5.0F;

QuarterTurns detect_orientation(TessBaseAPI* api, const GreyImage& image) {
    const TesseractApi& tess = tesseract_api();
    const PageScope page(api);
    set_page_image(api, image);
    run_openmp_on_this_thread();
    int degrees = 0;
    float confidence = 0;
    // The script's name points into the engine's own data (whatever capi.h says of freeing it).
    const char* script = nullptr;
    float script_confidence = 0;
    const bool found = tess.TessBaseAPIDetectOrientationScript(api, &degrees, &confidence, &script,
                                                               &script_confidence) != 0;
    if (!found || confidence < min_orientation_confidence) {
        return 0;
    }
    // Tesseract gives the page's turn clockwise from upright ("Rotate" in its own report is
    // the turn back).
    return (degrees / 90) % 4;
}

}  // namespace

// The run's engines: the idle ones wait here between pages.
class EnginePool {
  public:
    EnginePool(std::string folder, std::string languages, TessOcrEngineMode mode)
        : folder_(std::move(folder)), languages_(std::move(languages)), mode_(mode) {}

    Engine take() {
        {
            const std::lock_guard guard(lock_);
            if (!idle_.empty()) {
                Engine engine = std::move(idle_.back());
                idle_.pop_back();
                return engine;
            }
        }
        return new_engine(folder_, languages_, mode_);
    }

    void give_back(Engine engine) {
        const std::lock_guard guard(lock_);
        idle_.push_back(std::move(engine));
    }

  private:
    const std::string folder_;
    const std::string languages_;
    const TessOcrEngineMode mode_;
    std::mutex lock_;  // guards idle_
    std::vector<Engine> idle_;
};

namespace {

// An engine borrowed for one page and given back when the page is done, also when its
// recognition failed: the engine keeps nothing of the page.
class BorrowedEngine {
  public:
    explicit BorrowedEngine(EnginePool& pool) : pool_(pool), engine_(pool.take()) {}
    ~BorrowedEngine() { pool_.give_back(std::move(engine_)); }
    BorrowedEngine(const BorrowedEngine&) = delete;
    BorrowedEngine& operator=(const BorrowedEngine&) = delete;

    TessBaseAPI* get() const { return engine_.get(); }

  private:
    EnginePool& pool_;
    Engine engine_;
};

std::unique_ptr<EnginePool> checked_pool(const std::string& languages) {
    const auto names = parse_languages(languages);
    if (!names) {
        throw OcrError("Not a list of Tesseract language names: '" + languages + "'");
    }
    std::string folder = tessdata_folder();
    require_language_data(folder, *names);
    return std::make_unique<EnginePool>(std::move(folder), languages, tesseract::OEM_LSTM_ONLY);
}

// Orientation detection has data of its own, in the legacy engine's format; a missing file
// leaves pages read as they stand.
std::unique_ptr<EnginePool> orientation_pool() {
    std::string folder = tessdata_folder();
    if (!std::filesystem::is_regular_file(path_join(folder, "osd.traineddata"))) {
        return nullptr;
    }
    return std::make_unique<EnginePool>(std::move(folder), "osd", tesseract::OEM_TESSERACT_ONLY);
}

}  // namespace

// The first engine is made at once, so that language data that Tesseract cannot load fails the
// run before anything is converted.
TextRecogniser::TextRecogniser(const std::string& languages)
    : engines_(checked_pool(languages)), orientation_engines_(orientation_pool()) {
    Engine first = engines_->take();
    // Tesseract's progress notes ("Detected 285 diacritics") would mix with the program's own
    // output. The setting is one for the whole process; it is made here, before any page is
    // recognised, and never changed.
    tesseract_api().TessBaseAPISetVariable(first.get(), "debug_file", "/dev/null");
    engines_->give_back(std::move(first));
}

TextRecogniser::~TextRecogniser() = default;

std::vector<std::string> TextRecogniser::recognise_lines(const GreyImage& image) const {
    std::vector<std::string> lines;
    for (const RecognisedLine& line : recognise_words(image)) {
        lines.push_back(line_text(line));
    }
    return lines;
}

std::vector<RecognisedLine> TextRecogniser::recognise_words(const GreyImage& image) const {
    return read_page(image).lines;
}

PageReading TextRecogniser::read_page(const GreyImage& image) const {
    const BorrowedEngine engine(*engines_);
    return read_words(engine.get(), image);
}

QuarterTurns TextRecogniser::find_orientation(const GreyImage& image) const {
    if (!orientation_engines_) {
        return 0;
    }
    const BorrowedEngine engine(*orientation_engines_);
    return detect_orientation(engine.get(), image);
}

}  // namespace quorvane::ocr
