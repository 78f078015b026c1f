// Searchable PDFs of scans beside OCRmyPDF: the first page with text of each corpus PDF, scanned
// in grey at 200 dpi (clean, and with a slight tilt, blur and specks), one PNG per page. Ours:
// the batch walk with --ocr --to pdf, --jobs 1 and 4. OCRmyPDF: img2pdf of all the pages into one
// PDF, then ocrmypdf --output-type pdf with --jobs 1 and 4 (its jobs work on the pages of a file).
// Runs in turn (ours, theirs, ours, theirs), each in a child process. Then, from pdftotext of the
// outputs against the text layer of the source pages: words found and words right, clean and
// noisy; and the sizes against img2pdf's lossless PDF of the same images.
//
// usage: searchable_scan_bench [PAGES] [ROUNDS]   (default: every corpus page, 1 round)
// Needs ocrmypdf and img2pdf (deps/debian-bench-packages.txt); without ocrmypdf it says so.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "batch/batch.hpp"
#include "core/text.hpp"
#include "image_fixtures.hpp"
#include "measure.hpp"
#include "ocr/text_recogniser.hpp"
#include "pdf/extract_pdf.hpp"
#include "quiet_observer.hpp"
#include "scanned_pdf.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using quorvane::ocr::GreyImage;

namespace {

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

// As the accuracy test counts them: whitespace-separated, case folded, without the punctuation
// at their ends, and only tokens with a letter or digit.
std::map<std::string, int> words_of(const std::string& text) {
    std::map<std::string, int> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            ++i;
        }
        std::size_t end = i;
        while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) == 0) {
            ++end;
        }
        std::string token = text.substr(i, end - i);
        i = end;
        const auto is_word_char = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                   static_cast<unsigned char>(c) >= 0x80;
        };
        while (!token.empty() && !is_word_char(token.back())) {
            token.pop_back();
        }
        std::size_t start = 0;
        while (start < token.size() && !is_word_char(token[start])) {
            ++start;
        }
        token = token.substr(start);
        std::transform(token.begin(), token.end(), token.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!token.empty()) {
            ++words[token];
        }
    }
    return words;
}

struct Tally {
    long original = 0, recognised = 0, common = 0;
    void add(const std::string& source_text, const std::string& read_text) {
        const auto a = words_of(source_text);
        const auto b = words_of(read_text);
        for (const auto& [word, n] : a) {
            original += n;
            const auto found = b.find(word);
            common += found == b.end() ? 0 : std::min(n, found->second);
        }
        for (const auto& [word, n] : b) {
            recognised += n;
        }
    }
    double found() const {
        return 100.0 * static_cast<double>(common) / static_cast<double>(std::max(1L, original));
    }
    double right() const {
        return 100.0 * static_cast<double>(common) / static_cast<double>(std::max(1L, recognised));
    }
};

quorvane::bench::Measurement ours(const std::vector<std::string>& images, const fs::path& out,
                                  std::size_t jobs) {
    fs::remove_all(out);
    fs::create_directories(out);
    return quorvane::bench::measure("quorvane", [&] {
        quorvane::Batch batch;
        batch.files = images;
        batch.target = "pdf";
        batch.destination = out.string();
        batch.jobs = jobs;
        batch.options.ocr = std::make_shared<const quorvane::ocr::TextRecogniser>("eng");
        quorvane::bench::QuietObserver quiet;
        return quorvane::run_batch(batch, quiet).failed == 0 ? 0L : 1L;
    });
}

quorvane::bench::Measurement theirs(const fs::path& img2pdf, const fs::path& out, int jobs) {
    return quorvane::bench::measure_program({"ocrmypdf", "-q", "--jobs", std::to_string(jobs),
                                             "--output-type", "pdf", img2pdf.string(),
                                             out.string()});
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t wanted = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    if (std::system("command -v ocrmypdf >/dev/null && command -v img2pdf >/dev/null") != 0) {
        std::printf("ocrmypdf or img2pdf is not installed (deps/debian-bench-packages.txt)\n");
        return 0;
    }
    const fs::path work =
        fs::temp_directory_path() / ("quorvane-scan-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "in");
    std::vector<std::string> images;  // clean pages first, then the noisy ones
    std::vector<std::string> texts;   // the source's text of each page
    std::vector<std::string> noisy_images;
    for (const std::string& name : quorvane::testing::corpus_pdf_names()) {
        if (images.size() >= wanted) {
            break;
        }
        const std::string source = (quorvane::testing::shared_dir() / "corpus/pdf" / name).string();
        const std::string text = quorvane::PdfExtractor(source).page(0).text;
        if (quorvane::trim(text).empty()) {
            continue;
        }
        const GreyImage clean = quorvane::testing::scan_page(source, 0, 200);
        const std::string stem = fs::path(name).stem().string();
        for (const auto& [image, suffix] :
             {std::pair{clean, std::string("clean")},
              {quorvane::testing::with_scanner_noise(clean), "noisy"}}) {
            quorvane::testing::PngFixture png;
            png.width = static_cast<std::uint32_t>(image.width);
            png.height = static_cast<std::uint32_t>(image.height);
            png.colour_type = 0;
            png.rows = image.pixels;
            const std::string path = (work / "in" / (stem + "-" + suffix + ".png")).string();
            quorvane::testing::write_file(path, quorvane::testing::png_bytes(png));
            (suffix == "clean" ? images : noisy_images).push_back(path);
        }
        texts.push_back(text);
    }
    const std::size_t clean_count = images.size();
    images.insert(images.end(), noisy_images.begin(), noisy_images.end());
    std::string list;
    for (const std::string& image : images) {
        list += ' ' + shell_quoted(image);
    }
    const fs::path joined = work / "img2pdf.pdf";
    if (std::system(("img2pdf" + list + " -o " + shell_quoted(joined.string())).c_str()) != 0) {
        return 1;
    }
    std::printf("%zu pages (%zu clean, %zu noisy) at 200 dpi, %d round(s)\n", images.size(),
                clean_count, images.size() - clean_count, rounds);
    std::printf("%-8s %10s %10s %8s\n", "jobs", "quorvane s", "ocrmypdf s", "ratio");
    for (const int jobs : {1, 4}) {
        double a = 0, b = 0;
        for (int round = 0; round < rounds; ++round) {
            a += ours(images, work / ("ours-" + std::to_string(jobs)),
                      static_cast<std::size_t>(jobs))
                     .seconds;
            b += theirs(joined, work / ("theirs-" + std::to_string(jobs) + ".pdf"), jobs).seconds;
        }
        std::printf("%-8d %10.1f %10.1f %8.2f\n", jobs, a / rounds, b / rounds, a / b);
    }

    Tally ours_clean, ours_noisy, theirs_clean, theirs_noisy;
    const fs::path theirs_pdf = work / "theirs-1.pdf";
    std::uintmax_t ours_bytes = 0, plain_bytes = 0, img2pdf_bytes = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const bool clean = i < clean_count;
        const std::string& text = texts[clean ? i : i - clean_count];
        const std::string stem = fs::path(images[i]).stem().string();
        const fs::path out = work / "ours-1" / (stem + ".pdf");
        (clean ? ours_clean : ours_noisy)
            .add(text, command_output("pdftotext " + shell_quoted(out.string()) + " -"));
        const std::string page = std::to_string(i + 1);
        (clean ? theirs_clean : theirs_noisy)
            .add(text, command_output("pdftotext -f " + page + " -l " + page + " " +
                                      shell_quoted(theirs_pdf.string()) + " -"));
        ours_bytes += fs::file_size(out);
        const fs::path single = work / (stem + "-img2pdf.pdf");
        std::system(("img2pdf " + shell_quoted(images[i]) + " -o " + shell_quoted(single.string()))
                        .c_str());
        img2pdf_bytes += fs::file_size(single);
        const fs::path plain = work / "plain";
        fs::create_directories(plain);
        quorvane::Batch batch;
        batch.files = {images[i]};
        batch.target = "pdf";
        batch.destination = plain.string();
        quorvane::bench::QuietObserver quiet;
        quorvane::run_batch(batch, quiet);
        plain_bytes += fs::file_size(plain / (stem + ".pdf"));
    }
    std::printf("\n%-10s %18s %18s\n", "words", "clean found/right", "noisy found/right");
    std::printf("%-10s %8.1f / %6.1f %8.1f / %6.1f\n", "quorvane", ours_clean.found(),
                ours_clean.right(), ours_noisy.found(), ours_noisy.right());
    std::printf("%-10s %8.1f / %6.1f %8.1f / %6.1f\n", "ocrmypdf", theirs_clean.found(),
                theirs_clean.right(), theirs_noisy.found(), theirs_noisy.right());
    std::printf("\nbytes: img2pdf %ju, ours without --ocr %ju (%.3f), ours with --ocr %ju (%.3f)\n",
                img2pdf_bytes, plain_bytes,
                static_cast<double>(plain_bytes) / static_cast<double>(img2pdf_bytes), ours_bytes,
                static_cast<double>(ours_bytes) / static_cast<double>(img2pdf_bytes));
    fs::remove_all(work);
    return 0;
}
