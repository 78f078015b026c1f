/*
 * Builds small valid inputs, runs a conversion in a forked child under a file size limit, and
 * judges what a conversion left behind. valid_input chooses a fixture builder by extension.
 * run_in_child forks and applies the limit in the child with SIGXFSZ ignored, so a write past the
 * limit fails instead of killing the process; the child reports through a pipe that the parent
 * reads to the end before it reaps the child. is_valid_output checks an output by its extension: a
 * PDF for its trailer and page count, a DOCX or XLSX through valid_package; temporaries_in applies
 * SafeOutput's naming rule.
 */
#include "hardening_support.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "core/errors.hpp"
#include "core/safe_output.hpp"
#include "image_fixtures.hpp"
#include "package_reader.hpp"
#include "pdf/pdf_document.hpp"
#include "temp_dir.hpp"
#include "test_pdf.hpp"

namespace quorvane::testing {

namespace fs = std::filesystem;

namespace {

// Deterministic pixel bytes: byte i is i*7 wrapped to 8 bits, so i=40 gives 280-256=24.
std::vector<std::uint8_t> ramp(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    return bytes;
}

std::string pdf_input() {
    TestPage text;
    text.text(72, 72, 12, "Delivery note").text(72, 90, 10, "Shipped 3 May");
    TestPage table(300, 200);
    // The table is laid out on a 300 by 200 page, and the third page holds only an image, so it
    // has no text.
    ruled_table(table, 20, 20, 80, 20, {{"Item", "Qty"}, {"Bolt", "12"}});
    TestPage scan(100, 80);
    scan.image(0, 0, 100, 80);
    const TempDir dir;
    // The bytes are read back while dir is still in scope.
    write_test_pdf(dir.file("input.pdf"), {text, table, scan});
    return read_file(dir.file("input.pdf"));
}

std::string office_fixture(const std::string& name) {
    return read_file(QUORVANE_SOURCE_DIR "/tests/automation/fixtures/" + name);
}

// A complete ZIP holding the content types and `main_part`, every XML part well-formed.
bool valid_package(const std::string& path, const std::string& main_part) {
    try {
        const auto entries = read_package(path);
        // Both the content types and the main part must be present; an archive that lacks either
        // one counts as invalid without any XML being parsed.
        if (!entries.count("[Content_Types].xml") || !entries.count(main_part)) {
            return false;
        }
        for (const auto& [name, content] : entries) {
            if (name.ends_with(".xml") || name.ends_with(".rels")) {
                parse_xml(name, content);
            }
        }
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

std::string valid_input(const std::string& extension) {
    if (extension == ".png") {
        // Sizes follow from the dimensions: colour type 6 is RGBA, so 3*2 pixels at 4 bytes each
        // makes 24 bytes, as the JPEG's 8*8*3 makes 192.
        return png_bytes({.width = 3, .height = 2, .colour_type = 6, .rows = ramp(24)});
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        return jpeg_bytes(8, 8, 3, ramp(192));
    }
    if (extension == ".tif" || extension == ".tiff") {
        return tiff_bytes({{.width = 2, .height = 2, .samples = 3, .data = ramp(12)}});
    }
    if (extension == ".webp") {
        return webp_bytes(3, 2, ramp(18), false);
    }
    if (extension == ".bmp") {
        // 24-bit BMP rows pad to 4 bytes: 2 pixels * 3 = 6, padded to 8, times 2 rows = 16.
        return bmp_bytes({.width = 2, .height = 2, .bits = 24, .pixels = std::string(16, '\x40')});
    }
    if (extension == ".pdf") {
        return pdf_input();
    }
    if (extension == ".docx" || extension == ".doc") {
        return office_fixture("word" + extension);
    }
    if (extension == ".xlsx" || extension == ".xls" || extension == ".xlsm") {
        return office_fixture("excel" + extension);
    }
    // Any other extension, ".gif" for example, throws rather than returning an empty input.
    throw std::invalid_argument("no fixture for " + extension);
}

ChildOutcome run_in_child(const std::function<void()>& body, const ChildLimits& limits) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        close(channel[0]);
        // With no limit set, as for std::nullopt, the child runs without a limit and SIGXFSZ keeps
        // its default action.
        if (limits.file_size) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*limits.file_size, *limits.file_size};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The first byte says how the body ended: '0' returned, '1' an engine error, '2' any
        // other exception; the failure summary follows.
        std::string report = "0";
        try {
            body();
        } catch (const Error& error) {
            report = "1" + failure_summary(error);
        } catch (const std::exception& error) {
            report = "2" + failure_summary(error);
        } catch (...) {
            report = "2" + unknown_failure_summary();
        }
        const char* data = report.data();
        std::size_t left = report.size();
        // write may take fewer bytes than asked, so it loops until the whole report is sent,
        // stopping at the first error.
        while (left > 0) {
            const ssize_t wrote = write(channel[1], data, left);
            if (wrote <= 0) {
                break;
            }
            data += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
        // _exit ends the child without running static destructors or exit handlers in its copy of
        // the parent.
        _exit(0);
    }
    // The parent closes its write end so that read returns 0 once the child exits; draining the
    // pipe before waitpid keeps a long report from blocking the child.
    close(channel[1]);
    std::string report;
    char buffer[4096];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildOutcome outcome;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // A child that was killed, or that exited without writing even the first byte, counts as not
    // completed, and the other fields keep their defaults.
    outcome.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty();
    if (outcome.completed) {
        outcome.failed = report[0] != '0';
        outcome.engine_error = report[0] == '1';
        outcome.summary = report.substr(1);
    }
    return outcome;
}

std::vector<std::string> temporaries_in(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (SafeOutput::is_temporary_name(name)) {
            found.push_back(name);
        }
    }
    return found;
}

bool is_valid_output(const std::string& path) {
    const std::string extension = fs::path(path).extension().string();
    if (extension == ".pdf") {
        // MuPDF repairs a file cut short, so the end of the file is checked as well.
        const std::string content = read_file(path);
        const std::size_t end = content.rfind("%%EOF");
        // Only line ends may follow the last %%EOF: "...%%EOF\n" passes, while "...%%EOF\n1 0 obj"
        // fails.
        if (end == std::string::npos ||
            content.find_first_not_of("\r\n", end + 5) != std::string::npos) {
            return false;
        }
        try {
            return pdf::PdfDocument(path).page_count() > 0;
        } catch (const Error&) {
            return false;
        }
    }
    if (extension == ".docx") {
        return valid_package(path, "word/document.xml");
    }
    if (extension == ".xlsx") {
        return valid_package(path, "xl/worksheets/sheet1.xml");
    }
    // Extensions other than .pdf, .docx and .xlsx are never valid.
    return false;
}

}  // namespace quorvane::testing
