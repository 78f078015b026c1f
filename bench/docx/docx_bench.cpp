// PDF to DOCX: pages per second on text pages and on scanned pages, and the peak memory of a
// long scanned document, beside mutool doing the comparable work on the same files in the same
// run (text extraction; rendering at 108 dpi to PNG). Each run is a process of its own.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_pages.hpp"
#include "docx/pdf_to_docx.hpp"
#include "measure.hpp"
#include "test_pdf.hpp"

namespace {

namespace fs = std::filesystem;
using quorvane::bench::measure;
using quorvane::bench::measure_program;
using quorvane::bench::Measurement;
using quorvane::bench::text_page;
using quorvane::testing::TestPage;

// A page without text: one picture covering the whole page, like a scan.
TestPage scanned_page(int) {
    TestPage page;
    page.image(0, 0, page.width(), page.height());
    return page;
}

void generate(const std::string& path, int pages, TestPage (*make)(int)) {
    measure("generating " + path, [&] {
        std::vector<TestPage> all;
        for (int i = 1; i <= pages; ++i) {
            all.push_back(make(i));
        }
        quorvane::testing::write_test_pdf(path, all);
        return 0L;
    });
}

Measurement ours(const std::string& pdf, const std::string& docx) {
    return measure("pdf_to_docx " + pdf, [&] {
        quorvane::pdf_to_docx(pdf, docx);
        return 0L;
    });
}

}  // namespace

int main(int, char** argv) {
    const fs::path dir =
        fs::temp_directory_path() / ("quorvane-docx-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto file = [&](const std::string& name) { return (dir / name).string(); };
    try {
        std::printf(
            "PDF to DOCX, measured by %s (mutool: draw -F txt for text, draw -r 108 to PNG "
            "for scans)\n",
            argv[0]);
        quorvane::bench::print_header();

        generate(file("text.pdf"), 200, text_page);
        const Measurement text = ours(file("text.pdf"), file("text.docx"));
        const Measurement text_peer = measure_program(
            {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", file("text.pdf")});
        quorvane::bench::print_row("text pages", 200, text, text_peer);

        for (const int pages : {30, 300}) {
            const std::string name = "scan" + std::to_string(pages);
            generate(file(name + ".pdf"), pages, scanned_page);
            const Measurement scan = ours(file(name + ".pdf"), file(name + ".docx"));
            fs::create_directories(dir / name);
            const Measurement scan_peer =
                measure_program({"mutool", "draw", "-q", "-r", "108", "-o",
                                 (dir / name / "page%d.png").string(), file(name + ".pdf")});
            fs::remove_all(dir / name);
            quorvane::bench::print_row("scanned pages (goal: < 200 MB)", pages, scan, scan_peer);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
