// Pages per second of text recognition (--ocr): scans at 200 dpi of the first page of each
// corpus PDF, one scanned PDF per page, converted to XLSX with every page read in its own
// pixels, in English, by the batch walk with one worker and with two, in turn (1 2 1 2), on one
// recogniser per run as the command line makes it. The ratio is what the second worker adds on
// this machine.
//
// usage: ocr_bench [ROUNDS]   (default 2)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "batch/batch.hpp"
#include "core/text.hpp"
#include "ocr/text_recogniser.hpp"
#include "pdf/extract_pdf.hpp"
#include "quiet_observer.hpp"
#include "scanned_pdf.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// Seconds for the whole batch, the recogniser (and its first engine) made inside the run.
double run(const std::vector<std::string>& files, const fs::path& out, std::size_t jobs) {
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = std::chrono::steady_clock::now();
    quorvane::Batch batch;
    batch.files = files;
    batch.target = "xlsx";
    batch.destination = out.string();
    batch.jobs = jobs;
    batch.options.ocr = std::make_shared<const quorvane::ocr::TextRecogniser>("eng");
    quorvane::bench::QuietObserver quiet;
    const quorvane::BatchOutcome outcome = quorvane::run_batch(batch, quiet);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (outcome.failed != 0) {
        std::exit(1);
    }
    return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
    const fs::path work =
        fs::temp_directory_path() / ("quorvane-ocr-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::vector<std::string> files;
    for (const std::string& name : quorvane::testing::corpus_pdf_names()) {
        const std::string source = (quorvane::testing::shared_dir() / "corpus/pdf" / name).string();
        {
            const quorvane::PdfExtractor pdf(source);
            if (quorvane::trim(pdf.page(0, quorvane::PageParts::text).text).empty()) {
                continue;
            }
        }
        files.push_back((work / name).string());
        quorvane::testing::write_scanned_pdf(files.back(),
                                             {quorvane::testing::scan_page(source, 0, 200)});
    }
    double one = 0;
    double two = 0;
    for (int round = 0; round < rounds; ++round) {
        one += run(files, work / "out1", 1);
        two += run(files, work / "out2", 2);
    }
    const double pages = static_cast<double>(files.size()) * rounds;
    std::printf("text recognition at 300 dpi, %zu scanned pages x %d rounds (ocr_bench %d)\n",
                files.size(), rounds, rounds);
    std::printf("  1 worker : %.2f pages/s\n", pages / one);
    std::printf("  2 workers: %.2f pages/s\n", pages / two);
    std::printf("  2 workers / 1 worker: %.2f\n", one / two);
    fs::remove_all(work);
    return 0;
}
