// Searchable PDFs of scans beside OCRmyPDF: the first page with text of each corpus PDF, scanned
// in grey (clean, and with a slight tilt, blur and specks), one PNG per page: at 200 dpi without
// a resolution in the file, and at 300 dpi with it (a pHYs chunk, as scanners write it). Each
// page is read in its own language (the French and the Chinese page with French and Chinese
// data), one batch a language on both sides. Ours: the batch walk with --ocr --to pdf, --jobs 1
// and 4. OCRmyPDF: img2pdf of each language's pages into one PDF, then ocrmypdf -l LANG
// --output-type pdf with --jobs 1 and 4 (its jobs work on the pages of a file). Beside them, as
// the floor of any program on this engine, Tesseract alone: its own PDF of each page, a process a
// page, as many at a time as the jobs. Runs in turn (ours, theirs, Tesseract's, and again), each
// in a child process, timed by the wall clock and by the processor time of the child and
// everything it waited for. Then, from pdftotext of the outputs against the text layer of the
// source pages: words found and words right, clean and noisy; the
// mean distance of each source word's box (pdftotext -bbox; on a noisy page turned by its tilt)
// from the box of the same word found nearest to it, in the source page's points; and the sizes
// against img2pdf's lossless PDF of the same images.
//
// usage: searchable_scan_bench [PAGES] [ROUNDS] [DPI...]
//   (default: every corpus page, 1 round, 200 and 300 dpi; the 300 dpi pages record theirs;
//   PAGES 0 measures the memory of --all-pages alone, which comes first in every run)
// Needs ocrmypdf and img2pdf (deps/debian-bench-packages.txt); without ocrmypdf it says so.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <tiffio.h>
#include <unistd.h>

#include "batch/batch.hpp"
#include "core/text.hpp"
#include "image_fixtures.hpp"
#include "measure.hpp"
#include "ocr/text_recogniser.hpp"
#include "package_reader.hpp"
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
                                  std::size_t jobs, const std::string& language) {
    fs::remove_all(out);
    fs::create_directories(out);
    return quorvane::bench::measure("quorvane", [&] {
        quorvane::Batch batch;
        batch.files = images;
        batch.target = "pdf";
        batch.destination = out.string();
        batch.jobs = jobs;
        batch.options.ocr = std::make_shared<const quorvane::ocr::TextRecogniser>(language);
        quorvane::bench::QuietObserver quiet;
        return quorvane::run_batch(batch, quiet).failed == 0 ? 0L : 1L;
    });
}

quorvane::bench::Measurement theirs(const fs::path& img2pdf, const fs::path& out, int jobs,
                                    const std::string& language) {
    return quorvane::bench::measure_program({"ocrmypdf", "-q", "--jobs", std::to_string(jobs), "-l",
                                             language, "--output-type", "pdf", img2pdf.string(),
                                             out.string()});
}

// Tesseract alone, a process a page and `jobs` at a time, each writing Tesseract's own
// searchable PDF: what the recognition costs any program built on this engine, without the
// program's own work.
quorvane::bench::Measurement tesseract_alone(const std::vector<std::string>& images,
                                             const fs::path& out, int jobs,
                                             const std::string& language) {
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path list = out / "pages.list";
    {
        std::ofstream file(list);
        for (const std::string& image : images) {
            file << image << '\n';
        }
    }
    const std::string page =
        "OMP_THREAD_LIMIT=1 tesseract \"$1\" \"$2/$(basename \"$1\" .png)\" "
        "-l \"$3\" pdf 2>/dev/null";
    return quorvane::bench::measure_program(
        {"sh", "-c",
         "xargs -d '\\n' -P \"$1\" -I{} sh -c '" + page + "' _ {} \"$2\" \"$3\" < \"$4\"", "sh",
         std::to_string(jobs), out.string(), language, list.string()});
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <class Run>
Timing timed(Run&& run) {
    const double cpu_before = quorvane::bench::children_cpu_seconds();
    const double wall = run().seconds;
    return {wall, quorvane::bench::children_cpu_seconds() - cpu_before};
}

std::uint32_t crc32_of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0U - (crc & 1)));
        }
    }
    return ~crc;
}

std::string big_endian_32(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
    return out;
}

// The PNG with a pHYs chunk recording `dpi` after its header chunk.
std::string with_resolution(const std::string& png, int dpi) {
    const auto per_metre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    const std::string chunk = "pHYs" + big_endian_32(per_metre) + big_endian_32(per_metre) + '\1';
    const std::size_t after_header = 8 + 25;
    return png.substr(0, after_header) + big_endian_32(9) + chunk + big_endian_32(crc32_of(chunk)) +
           png.substr(after_header);
}

struct Box {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

struct BboxPage {
    double width = 0;
    double height = 0;
    std::vector<Box> words;
};

// The words of page `page` (1-based) that pdftotext -bbox finds, with the page's width.
BboxPage bbox_words(const std::string& pdf, int page) {
    const std::string out = command_output("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                           std::to_string(page) + " " + shell_quoted(pdf) + " -");
    static const std::regex page_size(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
    static const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    BboxPage result;
    std::smatch m;
    if (std::regex_search(out, m, page_size)) {
        result.width = std::stod(m[1].str());
        result.height = std::stod(m[2].str());
    }
    for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator();
         ++it) {
        result.words.push_back({(*it)[5].str(), std::stod((*it)[1].str()),
                                std::stod((*it)[2].str()), std::stod((*it)[3].str()),
                                std::stod((*it)[4].str())});
    }
    return result;
}

// Each source word against the nearest found word of the same text (the largest of the four
// edges' distances), in the source page's points, added up over the words matched. A word whose
// nearest namesake lies more than 10 points off is taken as not found where it stands (it is
// another occurrence of the word), and left out.
// The page's words where the scanner's tilt put them on the noisy picture: each box turned about
// the page's centre, and the box that holds the turned one.
BboxPage tilted(const BboxPage& page) {
    const double angle = quorvane::testing::scanner_tilt_degrees * std::acos(-1.0) / 180;
    const double cx = page.width / 2;
    const double cy = page.height / 2;
    BboxPage result = page;
    for (Box& box : result.words) {
        double x_min = 1e9, y_min = 1e9, x_max = -1e9, y_max = -1e9;
        for (const double x : {box.x_min, box.x_max}) {
            for (const double y : {box.y_min, box.y_max}) {
                const double tx = std::cos(angle) * (x - cx) - std::sin(angle) * (y - cy) + cx;
                const double ty = std::sin(angle) * (x - cx) + std::cos(angle) * (y - cy) + cy;
                x_min = std::min(x_min, tx);
                x_max = std::max(x_max, tx);
                y_min = std::min(y_min, ty);
                y_max = std::max(y_max, ty);
            }
        }
        box = {box.text, x_min, y_min, x_max, y_max};
    }
    return result;
}

struct BoxTally {
    double distance = 0;
    long matched = 0;
    void add(const BboxPage& source, const BboxPage& found) {
        if (source.width <= 0 || found.width <= 0) {
            return;
        }
        const double scale = source.width / found.width;
        std::map<std::string, std::vector<const Box*>> by_text;
        for (const Box& box : found.words) {
            by_text[box.text].push_back(&box);
        }
        for (const Box& word : source.words) {
            const auto same = by_text.find(word.text);
            if (same == by_text.end()) {
                continue;
            }
            double nearest = -1;
            for (const Box* box : same->second) {
                const double off = std::max({std::abs(box->x_min * scale - word.x_min),
                                             std::abs(box->x_max * scale - word.x_max),
                                             std::abs(box->y_min * scale - word.y_min),
                                             std::abs(box->y_max * scale - word.y_max)});
                nearest = nearest < 0 ? off : std::min(nearest, off);
            }
            if (nearest >= 0 && nearest <= 10) {
                distance += nearest;
                ++matched;
            }
        }
    }
    double mean() const { return distance / static_cast<double>(std::max(1L, matched)); }
};

// The text of a DOCX's body, a line per paragraph.
std::string docx_text(const std::string& path) {
    const auto parts = quorvane::testing::read_package(path);
    std::string text;
    quorvane::testing::XmlEvents events;
    events.text = [&text](std::string_view chunk) { text += chunk; };
    events.end = [&text](std::string_view name) {
        if (name == "w:p") {
            text += '\n';
        }
    };
    quorvane::testing::parse_xml("word/document.xml", parts.at("word/document.xml"), events);
    return text;
}

struct Page {
    std::string image;
    std::string source;    // the corpus PDF
    std::string text;      // its first page's text
    std::string language;  // Tesseract's name for the page's language, as a user would choose it
    bool clean = true;
};

// The corpus pages that are not in English; every other page is read with English data.
std::string language_of(const std::string& stem) {
    if (stem == "2023-06-20-PV") {
        return "fra";
    }
    if (stem == "issue-336-example") {
        return "chi_sim";
    }
    return "eng";
}

// The indices of the pages of each language, in the pages' order.
std::map<std::string, std::vector<std::size_t>> by_language(const std::vector<Page>& pages) {
    std::map<std::string, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        groups[pages[i].language].push_back(i);
    }
    return groups;
}

// The pages' PDFs converted to DOCX with --ocr in their languages, four at a time, and the words
// of the DOCX against each page's source text.
void add_docx_words(const std::vector<Page>& pages, const std::vector<std::string>& pdfs,
                    const fs::path& out, Tally& clean_tally, Tally& noisy_tally) {
    fs::remove_all(out);
    for (const auto& [language, indices] : by_language(pages)) {
        const fs::path folder = out / language;
        fs::create_directories(folder);
        quorvane::Batch batch;
        for (const std::size_t i : indices) {
            batch.files.push_back(pdfs[i]);
        }
        batch.target = "docx";
        batch.destination = folder.string();
        batch.jobs = 4;
        batch.options.ocr = std::make_shared<const quorvane::ocr::TextRecogniser>(language);
        quorvane::bench::QuietObserver quiet;
        quorvane::run_batch(batch, quiet);
        for (const std::size_t i : indices) {
            const fs::path docx = folder / (fs::path(pdfs[i]).stem().string() + ".docx");
            (pages[i].clean ? clean_tally : noisy_tally)
                .add(pages[i].text, docx_text(docx.string()));
        }
    }
}

// One set of pages at `dpi`, written into `dir`, clean pages first.
std::vector<Page> scanned_pages(const fs::path& dir, std::size_t wanted, int dpi, bool record) {
    fs::create_directories(dir);
    std::vector<Page> clean_pages;
    std::vector<Page> noisy_pages;
    for (const std::string& name : quorvane::testing::corpus_pdf_names()) {
        if (clean_pages.size() >= wanted) {
            break;
        }
        const std::string source = (quorvane::testing::shared_dir() / "corpus/pdf" / name).string();
        const std::string text = quorvane::PdfExtractor(source).page(0).text;
        if (quorvane::trim(text).empty()) {
            continue;
        }
        const GreyImage clean = quorvane::testing::scan_page(source, 0, dpi);
        const std::string stem = fs::path(name).stem().string();
        for (const auto& [image, is_clean] :
             {std::pair{clean, true}, {quorvane::testing::with_scanner_noise(clean), false}}) {
            quorvane::testing::PngFixture png;
            png.width = static_cast<std::uint32_t>(image.width);
            png.height = static_cast<std::uint32_t>(image.height);
            png.colour_type = 0;
            png.rows = image.pixels;
            const std::string path =
                (dir / (stem + (is_clean ? "-clean" : "-noisy") + ".png")).string();
            const std::string bytes = quorvane::testing::png_bytes(png);
            quorvane::testing::write_file(path, record ? with_resolution(bytes, dpi) : bytes);
            (is_clean ? clean_pages : noisy_pages)
                .push_back({path, source, text, language_of(stem), is_clean});
        }
    }
    clean_pages.insert(clean_pages.end(), noisy_pages.begin(), noisy_pages.end());
    return clean_pages;
}

// Where each side's searchable PDF of a page is, for the runs with `jobs`: ours one file a page
// in a folder per language, OCRmyPDF's one file per language with the pages in order.
struct Outputs {
    fs::path work;
    fs::path ours_folder(int jobs, const std::string& language) const {
        return work / ("ours-" + std::to_string(jobs)) / language;
    }
    fs::path theirs_file(int jobs, const std::string& language) const {
        return work / ("theirs-" + std::to_string(jobs) + "-" + language + ".pdf");
    }
    fs::path img2pdf_file(const std::string& language) const {
        return work / ("img2pdf-" + language + ".pdf");
    }
};

void run_set(const fs::path& work, std::size_t wanted, int rounds, int dpi) {
    const bool record = dpi != 200;
    const std::vector<Page> pages = scanned_pages(work / "in", wanted, dpi, record);
    if (pages.empty()) {
        return;
    }
    const Outputs outputs{work};
    const auto groups = by_language(pages);
    // Each language's pages joined by img2pdf for OCRmyPDF, as a user would give it one document.
    for (const auto& [language, indices] : groups) {
        std::string list;
        for (const std::size_t i : indices) {
            list += ' ' + shell_quoted(pages[i].image);
        }
        if (std::system(
                ("img2pdf" + list + " -o " + shell_quoted(outputs.img2pdf_file(language).string()))
                    .c_str()) != 0) {
            std::printf("img2pdf failed\n");
            return;
        }
    }
    const std::size_t clean_count = static_cast<std::size_t>(
        std::count_if(pages.begin(), pages.end(), [](const Page& p) { return p.clean; }));
    std::string languages;
    for (const auto& [language, indices] : groups) {
        languages +=
            (languages.empty() ? "" : ", ") + language + " " + std::to_string(indices.size());
    }
    std::printf("\n%zu pages (%zu clean, %zu noisy; %s) at %d dpi, %s, %d round(s)\n", pages.size(),
                clean_count, pages.size() - clean_count, languages.c_str(), dpi,
                record ? "the resolution in the file" : "no resolution in the file", rounds);
    std::printf("%-6s %10s %10s %8s | %10s %10s %8s | %11s %9s\n", "jobs", "ours s", "ocrmypdf s",
                "wall", "ours cpu s", "theirs cpu", "cpu", "tesseract s", "ours/tess");
    for (const int jobs : {1, 4}) {
        Timing a, b, c;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& [language, indices] : groups) {
                std::vector<std::string> images;
                for (const std::size_t i : indices) {
                    images.push_back(pages[i].image);
                }
                const Timing ours_run = timed([&] {
                    return ours(images, outputs.ours_folder(jobs, language),
                                static_cast<std::size_t>(jobs), language);
                });
                const Timing theirs_run = timed([&] {
                    return theirs(outputs.img2pdf_file(language),
                                  outputs.theirs_file(jobs, language), jobs, language);
                });
                const Timing alone_run = timed(
                    [&] { return tesseract_alone(images, work / "tesseract", jobs, language); });
                a.wall += ours_run.wall;
                a.cpu += ours_run.cpu;
                b.wall += theirs_run.wall;
                b.cpu += theirs_run.cpu;
                c.wall += alone_run.wall;
                c.cpu += alone_run.cpu;
            }
        }
        std::printf("%-6d %10.1f %10.1f %8.2f | %10.1f %10.1f %8.2f | %11.1f %9.2f\n", jobs,
                    a.wall / rounds, b.wall / rounds, a.wall / b.wall, a.cpu / rounds,
                    b.cpu / rounds, a.cpu / b.cpu, c.wall / rounds, a.wall / c.wall);
    }

    Tally ours_clean, ours_noisy, theirs_clean, theirs_noisy;
    BoxTally ours_boxes[2], theirs_boxes[2];  // clean, noisy
    std::uintmax_t ours_bytes = 0, plain_bytes = 0, img2pdf_bytes = 0;
    std::vector<std::string> our_plain(pages.size()), img2pdf_single(pages.size());
    for (const auto& [language, indices] : groups) {
        const fs::path theirs_pdf = outputs.theirs_file(1, language);
        for (std::size_t n = 0; n < indices.size(); ++n) {
            const Page& page = pages[indices[n]];
            const std::string stem = fs::path(page.image).stem().string();
            const fs::path out = outputs.ours_folder(1, language) / (stem + ".pdf");
            (page.clean ? ours_clean : ours_noisy)
                .add(page.text, command_output("pdftotext " + shell_quoted(out.string()) + " -"));
            const std::string number = std::to_string(n + 1);
            (page.clean ? theirs_clean : theirs_noisy)
                .add(page.text, command_output("pdftotext -f " + number + " -l " + number + " " +
                                               shell_quoted(theirs_pdf.string()) + " -"));
            // On a noisy page the words stand where the tilt put them.
            const BboxPage source_words =
                page.clean ? bbox_words(page.source, 1) : tilted(bbox_words(page.source, 1));
            ours_boxes[page.clean ? 0 : 1].add(source_words, bbox_words(out.string(), 1));
            theirs_boxes[page.clean ? 0 : 1].add(
                source_words, bbox_words(theirs_pdf.string(), static_cast<int>(n + 1)));
            ours_bytes += fs::file_size(out);
            const fs::path single = work / (stem + "-img2pdf.pdf");
            std::system(
                ("img2pdf " + shell_quoted(page.image) + " -o " + shell_quoted(single.string()))
                    .c_str());
            img2pdf_bytes += fs::file_size(single);
            img2pdf_single[indices[n]] = single.string();
            const fs::path plain = work / "plain";
            fs::create_directories(plain);
            quorvane::Batch batch;
            batch.files = {page.image};
            batch.target = "pdf";
            batch.destination = plain.string();
            quorvane::bench::QuietObserver quiet;
            quorvane::run_batch(batch, quiet);
            our_plain[indices[n]] = (plain / (stem + ".pdf")).string();
            plain_bytes += fs::file_size(our_plain[indices[n]]);
        }
    }
    std::printf("%-10s %18s %18s %20s\n", "words", "clean found/right", "noisy found/right",
                "box off pt clean/noisy");
    std::printf("%-10s %8.1f / %6.1f %8.1f / %6.1f %9.2f / %6.2f\n", "quorvane", ours_clean.found(),
                ours_clean.right(), ours_noisy.found(), ours_noisy.right(), ours_boxes[0].mean(),
                ours_boxes[1].mean());
    std::printf("%-10s %8.1f / %6.1f %8.1f / %6.1f %9.2f / %6.2f\n", "ocrmypdf",
                theirs_clean.found(), theirs_clean.right(), theirs_noisy.found(),
                theirs_noisy.right(), theirs_boxes[0].mean(), theirs_boxes[1].mean());
    // The DOCX converter's --ocr on the same pages as image PDFs: ours without --ocr (laid out at
    // 150 dpi) and img2pdf's.
    Tally docx_ours_clean, docx_ours_noisy, docx_img2pdf_clean, docx_img2pdf_noisy;
    add_docx_words(pages, our_plain, work / "docx-ours", docx_ours_clean, docx_ours_noisy);
    add_docx_words(pages, img2pdf_single, work / "docx-img2pdf", docx_img2pdf_clean,
                   docx_img2pdf_noisy);
    std::printf("%-22s %8.1f / %6.1f %8.1f / %6.1f\n", "docx --ocr of ours",
                docx_ours_clean.found(), docx_ours_clean.right(), docx_ours_noisy.found(),
                docx_ours_noisy.right());
    std::printf("%-22s %8.1f / %6.1f %8.1f / %6.1f\n", "docx --ocr of img2pdf's",
                docx_img2pdf_clean.found(), docx_img2pdf_clean.right(), docx_img2pdf_noisy.found(),
                docx_img2pdf_noisy.right());
    std::printf("bytes: img2pdf %ju, ours without --ocr %ju (%.3f), ours with --ocr %ju (%.3f)\n",
                img2pdf_bytes, plain_bytes,
                static_cast<double>(plain_bytes) / static_cast<double>(img2pdf_bytes), ours_bytes,
                static_cast<double>(ours_bytes) / static_cast<double>(img2pdf_bytes));
}

}  // namespace

// A TIFF of `count` pages of 1000 x 1000 RGB, uncompressed, each page different, written a row
// at a time so that this process's memory stays small (the measured program is started from
// it, and what a forked child holds before it starts the program counts in its peak).
void write_tiff_pages(const std::string& path, int count) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    std::vector<std::uint8_t> row(3000);
    for (int index = 0; index < count; ++index) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1000);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1000);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
        for (std::uint32_t y = 0; y < 1000; ++y) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                row[i] = static_cast<std::uint8_t>(
                    (i * 7 + y * 3 + static_cast<std::size_t>(index) * 13) % 251);
            }
            TIFFWriteScanline(tiff, row.data(), y, 0);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

// The peak memory of --all-pages on TIFFs of 1, 10 and 50 pages of 1000 x 1000 RGB (3 MB a
// page, each page different), one job, without recognition: it is to stay that of one page.
// Measured on the command-line program, whose memory is its own (a child forked from here would
// count what this process holds).
void all_pages_memory(const fs::path& work) {
    fs::create_directories(work / "out");
    std::printf("\n--all-pages, 1000 x 1000 RGB pages: peak resident memory\n");
    for (const int count : {1, 10, 50}) {
        const std::string tiff = (work / (std::to_string(count) + ".tif")).string();
        write_tiff_pages(tiff, count);
        const auto run = quorvane::bench::measure_program({QUORVANE_CLI, "convert", "--all-pages",
                                                           "--jobs", "1", "--to", "pdf", "--out",
                                                           (work / "out").string(), tiff});
        std::printf("%3d pages: %6.1f MB, %5.2f s\n", count, run.peak_mb, run.seconds);
        fs::remove(tiff);
    }
}

int main(int argc, char** argv) {
    const std::size_t wanted = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 100;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    std::vector<int> dpis;
    for (int i = 3; i < argc; ++i) {
        dpis.push_back(std::atoi(argv[i]));
    }
    if (dpis.empty()) {
        dpis = {200, 300};
    }
    if (std::system("command -v ocrmypdf >/dev/null && command -v img2pdf >/dev/null") != 0) {
        std::printf("ocrmypdf or img2pdf is not installed (deps/debian-bench-packages.txt)\n");
        return 0;
    }
    const fs::path work =
        fs::temp_directory_path() / ("quorvane-scan-bench-" + std::to_string(getpid()));
    // First, while this process is small: a child's peak counts what it was forked with, and the
    // pages read for the sets below stay in this process.
    all_pages_memory(work / "tiff");
    for (const int dpi : dpis) {
        run_set(work / std::to_string(dpi), wanted, rounds, dpi);
    }
    fs::remove_all(work);
    return 0;
}
