// PDF to XLSX: pages per second on the real-PDF corpus and on a generated document of 1,000
// pages of ruled tables, with the peak memory (which should not grow with the pages: compare
// the 100-page run), beside mutool extracting the text of the same files in the same run.
// Each run is a process of its own.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pages.hpp"
#include "measure.hpp"
#include "pdf/pdf_document.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"
#include "xlsx/pdf_to_xlsx.hpp"

namespace {

namespace fs = std::filesystem;
using quorvane::bench::measure;
using quorvane::bench::measure_program;
using quorvane::bench::Measurement;
using quorvane::bench::table_page;
using quorvane::testing::TestPage;

// Builds pages numbered from 1 and writes them inside a child process; the measurement is
// discarded, but a failed generation still throws from `measure`.
void generate(const std::string& path, int pages) {
    measure("generating " + path, [&] {
        std::vector<TestPage> all;
        for (int i = 1; i <= pages; ++i) {
            all.push_back(table_page(i));
        }
        quorvane::testing::write_test_pdf(path, all);
        return 0L;
    });
}

// All inputs convert in one child, so `seconds` is the whole list's total and `peak_mb` is the
// largest resident size over it; each output is named after its input's stem, so two inputs
// sharing a stem write the same file.
Measurement ours(const std::vector<std::string>& pdfs, const fs::path& out) {
    return measure("pdf_to_xlsx", [&] {
        for (const std::string& pdf : pdfs) {
            quorvane::pdf_to_xlsx(pdf, (out / (fs::path(pdf).stem().string() + ".xlsx")).string());
        }
        return 0L;
    });
}

// One mutool process per file; `+=` sums their times and keeps the largest peak. Any nonzero exit,
// including 127 when mutool cannot be run, makes `measure_program` throw.
Measurement mutool_text(const std::vector<std::string>& pdfs) {
    Measurement total;
    for (const std::string& pdf : pdfs) {
        total += measure_program({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", pdf});
    }
    return total;
}

// The total comes back through the measurement's `result`, which is the only value that leaves the
// child.
long count_pages(const std::vector<std::string>& pdfs) {
    return measure("counting pages",
                   [&] {
                       long pages = 0;
                       for (const std::string& pdf : pdfs) {
                           pages += quorvane::pdf::PdfDocument(pdf).page_count();
                       }
                       return pages;
                   })
        .result;
}

}  // namespace

int main(int, char** argv) {
    const fs::path dir =
        fs::temp_directory_path() / ("quorvane-xlsx-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    try {
        std::printf("PDF to XLSX, measured by %s (mutool: draw -F txt)\n", argv[0]);
        quorvane::bench::print_header();

        std::vector<std::string> corpus;
        for (const auto& entry :
             fs::directory_iterator(quorvane::testing::shared_dir() / "corpus" / "pdf")) {
            if (entry.path().extension() == ".pdf") {
                corpus.push_back(entry.path().string());
            }
        }
        // Directory iteration order is unspecified, so sorting keeps the conversion order the same
        // from run to run.
        std::sort(corpus.begin(), corpus.end());
        const Measurement corpus_ours = ours(corpus, dir);
        const Measurement corpus_peer = mutool_text(corpus);
        const std::string corpus_name = "corpus, " + std::to_string(corpus.size()) + " PDFs";
        quorvane::bench::print_row(corpus_name, count_pages(corpus), corpus_ours, corpus_peer);

        // For each size, the same generated file is converted by ours and then read by mutool, so
        // both columns of a row cover identical input; the page count printed is the requested
        // one, not counted.
        for (const int pages : {100, 1000}) {
            const std::string pdf = (dir / ("tables" + std::to_string(pages) + ".pdf")).string();
            generate(pdf, pages);
            const Measurement tables = ours({pdf}, dir);
            const Measurement tables_peer = mutool_text({pdf});
            quorvane::bench::print_row("generated ruled tables", pages, tables, tables_peer);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
