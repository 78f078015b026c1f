#include "mupdf_open.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/errors.hpp"
#include "core/input_file.hpp"

namespace quorvane::pdf {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw PdfError(cannot_open(path, reason));
}

// Opens the file once: its header is checked here, and MuPDF reads the same open file. Readers
// accept the "%PDF-" header anywhere in the first kilobyte; a file without one is not a PDF,
// however much MuPDF's repair might make of it.
FileHandle open_checked(const std::string& path) {
    if (const std::optional<std::string> refusal = input_file_refusal(path)) {
        refuse(path, *refusal);
    }
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        refuse(path, std::strerror(errno));
    }
    std::array<char, 1024> head{};
    const std::size_t read = std::fread(head.data(), 1, head.size(), file.get());
    if (std::ferror(file.get())) {
        refuse(path, std::strerror(errno));
    }
    if (std::string_view(head.data(), read).find("%PDF-") == std::string_view::npos) {
        refuse(path, "the file is not a PDF");
    }
    std::rewind(file.get());
    return file;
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
    OpenedPdf pdf;
    pdf.file = open_checked(path);
    pdf.ctx = new_mupdf_context(budget);
    fz_context* ctx = pdf.ctx.get();
    std::FILE* file = pdf.file.get();
    pdf_document* doc = nullptr;
    // The document keeps its own reference to the stream; the file outlives both.
    opening_step(ctx, path, [&] {
        fz_stream* stream = fz_open_file_ptr_no_close(ctx, file);
        fz_try(ctx) {
            doc = pdf_open_document_with_stream(ctx, stream);
        }
        fz_always(ctx) {
            fz_drop_stream(ctx, stream);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
    });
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
