// Pages per second of text recognition (--ocr): scans at 200 dpi of the first page of each
// corpus PDF, one scanned PDF per page, converted to XLSX with every page drawn at 300 dpi and
// read in English, by the batch walk with one worker and with two, in turn (1 2 1 2), on one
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

#include "batch.hpp"
#include "ocr/text_recogniser.hpp"
#include "pdf/pdf_document.hpp"
#include "pdf/text_lines.hpp"
#include "render_pdf_page.hpp"
#include "text.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace fs = std::filesystem;

namespace {

// A one-page PDF holding nothing but the grey picture of page 1 of `source` at `dpi`.
void write_scan_of_first_page(const std::string& source, const std::string& output, int dpi) {
    const quorvane::RgbImage rgb = quorvane::render_pdf_page(source, 0, dpi / 72.0);
    std::string grey;
    grey.reserve(rgb.pixels.size() / 3);
    for (std::size_t i = 0; i + 2 < rgb.pixels.size(); i += 3) {
        grey.push_back(static_cast<char>(
            (299 * rgb.pixels[i] + 587 * rgb.pixels[i + 1] + 114 * rgb.pixels[i + 2] + 500) /
            1000));
    }
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle image = pdf.newStream(grey);
    image.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(rgb.width) + " /Height " +
        std::to_string(rgb.height) + " /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
    const double width = rgb.width * 72.0 / dpi;
    const double height = rgb.height * 72.0 / dpi;
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream("q " + std::to_string(width) + " 0 0 " +
                                               std::to_string(height) + " 0 0 cm /Im1 Do Q"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, output.c_str());
    writer.write();
}

class Quiet : public quorvane::BatchObserver {
  public:
    void converting(std::size_t, std::size_t, const std::string&) override {}
    void finished(const quorvane::FileReport& report) override {
        if (report.status == quorvane::FileStatus::failed) {
            std::fprintf(stderr, "%s: %s\n", report.input.c_str(), report.summary.c_str());
        }
    }
};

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
    Quiet quiet;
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
    for (const auto& entry : fs::directory_iterator(fs::path(QUORVANE_SHARED_DIR) / "corpus/pdf")) {
        if (entry.path().extension() != ".pdf") {
            continue;
        }
        {
            const quorvane::pdf::PdfDocument pdf(entry.path().string());
            if (quorvane::trim(quorvane::pdf::page_text(pdf.page_content(0))).empty()) {
                continue;
            }
        }
        files.push_back((work / entry.path().filename()).string());
        write_scan_of_first_page(entry.path().string(), files.back(), 200);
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
