#include "mupdf_open.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "errors.hpp"

namespace quorvane::pdf {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw PdfError("Cannot open " + path + ": " + reason);
}

// Readers accept the "%PDF-" header anywhere in the first kilobyte; a file without one is not a
// PDF, however much MuPDF's repair might make of it.
void check_pdf_header(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        refuse(path, "the file does not exist");
    }
    if (status.type() == std::filesystem::file_type::directory) {
        refuse(path, "it is a folder, not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        refuse(path, std::strerror(errno));
    }
    std::array<char, 1024> head{};
    in.read(head.data(), head.size());
    const std::string_view start(head.data(), static_cast<std::size_t>(in.gcount()));
    if (start.find("%PDF-") == std::string_view::npos) {
        refuse(path, "the file is not a PDF");
    }
}

// Runs one step of opening; a MuPDF error there means the file is damaged beyond what MuPDF's
// repair can read.
template <typename Body>
void opening_step(fz_context* ctx, const std::string& path, Body&& body) {
    MupdfFailure failure;
    if (!mupdf_try(ctx, failure, std::forward<Body>(body))) {
        if (failure.code == FZ_ERROR_MEMORY) {
            throw_mupdf_failure(failure, path);
        }
        refuse(path, "the PDF is damaged beyond repair (" + failure.message + ")");
    }
}

}  // namespace

OpenedPdf open_pdf(const std::string& path, MemoryBudget& budget) {
    check_pdf_header(path);
    OpenedPdf pdf;
    pdf.ctx = new_mupdf_context(budget);
    fz_context* ctx = pdf.ctx.get();
    const char* file = path.c_str();
    pdf_document* doc = nullptr;
    opening_step(ctx, path, [&] { doc = pdf_open_document(ctx, file); });
    pdf.doc = mupdf_handle<DocumentHandle>(ctx, doc);
    int locked = 0;
    opening_step(ctx, path, [&] { locked = pdf_needs_password(ctx, doc); });
    if (locked) {
        refuse(path, "the PDF is protected by a password");
    }
    int count = 0;
    int repaired = 0;
    opening_step(ctx, path, [&] {
        count = pdf_count_pages(ctx, doc);
        repaired = pdf_was_repaired(ctx, doc);
    });
    // A file whose structure had to be rebuilt and in which no page survived is a damaged PDF
    // (typically a truncated one), not an empty document.
    if (count == 0 && repaired) {
        refuse(path, "the PDF is damaged beyond repair (no pages could be recovered)");
    }
    pdf.page_count = count;
    return pdf;
}

}  // namespace quorvane::pdf
