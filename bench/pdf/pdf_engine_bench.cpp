// Pages per second for text extraction (the corpus PDFs) and for rendering scanned pages at 1.5
// (108 dpi), and the peak memory of rendering every page of a 300-page scan, each beside
// `mutool draw` doing the comparable work on the same files in the same run. Then the PDFs that
// ask for far more than they are (a JBIG2 page declaring 10^10 pixels, a form drawn 5,000 times
// with 5,000 rectangles each) under the default limits: how long each conversion takes to fail
// and its peak memory, to hold against the budget. Every measured run is a child process, so
// that its peak resident size is its own.
//
// usage: pdf_engine_bench [SCAN_PAGES]   (default 300)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "docx/pdf_to_docx.hpp"
#include "extract/table_finder.hpp"
#include "extract/text_lines.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/pdf_limits.hpp"
#include "pdf/render_pdf_page.hpp"
#include "pdf_bombs.hpp"
#include "temp_dir.hpp"
#include "xlsx/pdf_to_xlsx.hpp"

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    double peak_mb = 0;
    bool ok = false;
};

// Runs `work` in a child process and reports its time and peak resident size.
Run in_child(const std::function<int()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::_Exit(work());
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), static_cast<double>(usage.ru_maxrss) / 1024.0,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Runs a program in place of this (child) process, its diagnostics silenced.
int run_command(std::vector<std::string> args) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    return 127;
}

// A scanned-looking page: a full-page grey image of 1275 x 1650 pixels (8.5 x 11 inches at
// 150 dpi), different on every page, compressed with Flate, and no text.
void write_scan(const std::string& path, int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    constexpr int width = 1275, height = 1650;
    for (int p = 0; p < pages; ++p) {
        QPDFObjectHandle image = pdf.newStream();
        image.replaceStreamData(
            [p](Pipeline* out) {
                std::string row(width, '\0');
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const unsigned noise = (x * 7919u + y * 104729u + p * 31u) % 23u;
                        row[static_cast<std::size_t>(x)] =
                            static_cast<char>(200 + noise + ((x / 40 + y / 30 + p) % 2) * 20);
                    }
                    out->write(reinterpret_cast<const unsigned char*>(row.data()), row.size());
                }
                out->finish();
            },
            QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        image.replaceDict(QPDFObjectHandle::parse(
            "<< /Type /XObject /Subtype /Image /Width 1275 /Height 1650 /ColorSpace /DeviceGray "
            "/BitsPerComponent 8 >>"));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im1", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream("q 612 0 0 792 0 0 cm /Im1 Do Q"));
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

void report(const char* what, const Run& ours, const Run& mutool, int pages) {
    std::printf(
        "%-34s ours %7.1f pages/s (%6.2f s, peak %6.1f MB)   mutool %7.1f pages/s "
        "(%6.2f s, peak %6.1f MB)   ratio %.2f%s\n",
        what, pages / ours.seconds, ours.seconds, ours.peak_mb, pages / mutool.seconds,
        mutool.seconds, mutool.peak_mb, ours.seconds / mutool.seconds,
        ours.ok && mutool.ok ? "" : "   (a run failed)");
}

// Runs a conversion that must fail with a PdfError; the child's status is 0 when it did.
int fails_with_pdf_error(const std::function<void()>& conversion) {
    try {
        conversion();
    } catch (const quorvane::PdfError&) {
        return 0;
    }
    return 1;
}

void bombs(const fs::path& work) {
    struct Bomb {
        const char* label;
        std::string bytes;
    };
    const Bomb bombs[] = {
        {"JBIG2 page of 100,000 x 100,000", quorvane::testing::jbig2_bomb_pdf(100'000)},
        {"form drawn 5,000 x 5,000 rects", quorvane::testing::form_bomb_pdf(5'000, 5'000)},
    };
    const quorvane::PdfLimits limits;
    std::printf("PDFs past the default limits (%zu MB a document, %lld s a page):\n",
                limits.max_memory_bytes >> 20,
                static_cast<long long>(limits.page_timeout.count() / 1000));
    for (const Bomb& bomb : bombs) {
        const std::string pdf = (work / "bomb.pdf").string();
        FILE* file = std::fopen(pdf.c_str(), "wb");
        std::fwrite(bomb.bytes.data(), 1, bomb.bytes.size(), file);
        std::fclose(file);
        const fs::path out_dir = work / "bomb-outputs";
        fs::create_directories(out_dir);
        const std::string out = (out_dir / "bomb").string();
        const std::pair<const char*, std::function<void()>> conversions[] = {
            {"extract",
             [&] {
                 const quorvane::pdf::PdfDocument document(pdf);
                 for (int i = 0; i < document.page_count(); ++i) {
                     const quorvane::extract::PageContent page = document.page_content(i);
                     (void)quorvane::extract::page_text(page);
                     (void)quorvane::extract::find_tables(page);
                 }
             }},
            {"to docx", [&] { quorvane::pdf_to_docx(pdf, out + ".docx"); }},
            {"to xlsx", [&] { quorvane::pdf_to_xlsx(pdf, out + ".xlsx"); }},
        };
        for (const auto& [what, conversion] : conversions) {
            const Run run = in_child([&] { return fails_with_pdf_error(conversion); });
            const char* note = !run.ok                  ? "   (did not fail with a PdfError)"
                               : !fs::is_empty(out_dir) ? "   (left files behind)"
                                                        : "";
            std::printf("  %-32s %-8s %6.2f s, peak %7.1f MB%s\n", bomb.label, what, run.seconds,
                        run.peak_mb, note);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int scan_pages = argc > 1 ? std::atoi(argv[1]) : 300;
    const fs::path corpus = quorvane::testing::shared_dir() / "corpus" / "pdf";
    const fs::path work =
        fs::temp_directory_path() / ("quorvane-bench-" + std::to_string(getpid()));
    fs::create_directories(work);

    std::vector<std::string> texts;
    int text_pages = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() == ".pdf") {
            texts.push_back(entry.path().string());
            text_pages += quorvane::pdf::PdfDocument(entry.path().string()).page_count();
        }
    }
    constexpr int rounds = 10;
    const Run text_ours = in_child([&] {
        std::size_t characters = 0;
        for (int r = 0; r < rounds; ++r) {
            for (const std::string& path : texts) {
                const quorvane::pdf::PdfDocument document(path);
                for (int i = 0; i < document.page_count(); ++i) {
                    characters += quorvane::extract::page_text(document.page_content(i)).size();
                }
            }
        }
        return characters > 0 ? 0 : 1;
    });
    const Run text_mutool = in_child([&] {
        for (int r = 0; r < rounds; ++r) {
            for (const std::string& path : texts) {
                const Run run = in_child([&] {
                    return run_command(
                        {"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path});
                });
                if (!run.ok) {
                    return 1;
                }
            }
        }
        return 0;
    });
    report("text extraction (corpus x 10)", text_ours, text_mutool, text_pages * rounds);

    const std::string scan = (work / "scan.pdf").string();
    write_scan(scan, scan_pages);
    const Run scan_ours = in_child([&] {
        // As the DOCX converter does: one call per page, each opening the file anew.
        std::size_t bytes = 0;
        for (int i = 0; i < scan_pages; ++i) {
            bytes += quorvane::render_pdf_page(scan, i, 1.5).pixels.size();
        }
        return bytes > 0 ? 0 : 1;
    });
    const Run scan_mutool = in_child([&] {
        return run_command(
            {"mutool", "draw", "-q", "-r", "108", "-o", (work / "page-%d.png").string(), scan});
    });
    report(("rendering a scan of " + std::to_string(scan_pages) + " pages").c_str(), scan_ours,
           scan_mutool, scan_pages);
    std::printf("(ours renders to memory; mutool also encodes each page as PNG)\n");
    bombs(work);
    std::printf("command: %s %d\n", argv[0], scan_pages);
    fs::remove_all(work);
    return 0;
}
