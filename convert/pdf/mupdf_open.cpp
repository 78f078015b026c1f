#include "mupdf_open.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "core/errors.hpp"
#include "core/input_file.hpp"

namespace quorvane::pdf {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw PdfError(cannot_open(path, reason));
}

// Signatures of the files most often mistaken for PDFs by their names: archives (and so Office
// documents), images, old Office documents.
bool is_other_format(std::string_view head) {
    static constexpr std::string_view signatures[] = {
        "PK\x03\x04", "\x89PNG",          "\xFF\xD8\xFF", "GIF8",     "II*\0",     "MM\0*",
        "BM",         "\xD0\xCF\x11\xE0", "RIFF",         "\x1F\x8B", "7z\xBC\xAF"};
    for (const std::string_view signature : signatures) {
        if (head.substr(0, signature.size()) == signature) {
            return true;
        }
    }
    return false;
}

// The last kilobyte of the file names a cross-reference table or a trailer, as a PDF's does.
bool ends_like_a_pdf(std::FILE* file) {
    std::array<char, 1024> tail{};
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return false;
    }
    const long size = std::ftell(file);
    const long from = std::max(0L, size - static_cast<long>(tail.size()));
    if (size < 0 || std::fseek(file, from, SEEK_SET) != 0) {
        return false;
    }
    const std::string_view end(tail.data(), std::fread(tail.data(), 1, tail.size(), file));
    return end.find("startxref") != std::string_view::npos ||
           end.find("trailer") != std::string_view::npos;
}

struct CheckedFile {
    FileHandle file;
    bool has_header = false;
};

// Opens the file once: its header is checked here, and MuPDF reads the same open file. Readers
// accept the "%PDF-" header anywhere in the first kilobyte. A file without one may still be a
// PDF whose first line was damaged: when it ends as a PDF does and is not plainly another
// format, MuPDF's repair decides.
CheckedFile open_checked(const std::string& path) {
    if (const std::optional<std::string> refusal = input_file_refusal(path)) {
        refuse(path, *refusal);
    }
    CheckedFile checked{FileHandle(std::fopen(path.c_str(), "rb"))};
    std::FILE* file = checked.file.get();
    if (file == nullptr) {
        refuse(path, std::strerror(errno));
    }
    std::array<char, 1024> head{};
    const std::size_t read = std::fread(head.data(), 1, head.size(), file);
    if (std::ferror(file)) {
        refuse(path, std::strerror(errno));
    }
    const std::string_view start(head.data(), read);
    checked.has_header = start.find("%PDF-") != std::string_view::npos;
    if (!checked.has_header && (is_other_format(start) || !ends_like_a_pdf(file))) {
        refuse(path, "the file is not a PDF");
    }
    std::rewind(file);
    return checked;
}

// Runs one step of opening; a MuPDF error there means the file is damaged beyond what MuPDF's
// repair can read.
template <typename Refuse, typename Body>
void opening_step(fz_context* ctx, Refuse&& refuse_damaged, Body&& body) {
    MupdfFailure failure;
    if (!mupdf_try(ctx, failure, std::forward<Body>(body))) {
        if (failure.code == FZ_ERROR_MEMORY) {
            throw std::bad_alloc();
        }
        refuse_damaged(failure.message);
    }
}

// Whether a kid of the page tree is a node with kids of its own rather than a page, by the test
// MuPDF's page lookup applies.
bool is_tree_node(fz_context* ctx, pdf_obj* kid) {
    pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
    if (type != nullptr) {
        return pdf_name_eq(ctx, type, PDF_NAME(Pages));
    }
    return pdf_dict_get(ctx, kid, PDF_NAME(Kids)) != nullptr &&
           pdf_dict_get(ctx, kid, PDF_NAME(MediaBox)) == nullptr;
}

constexpr int deepest_page_tree = 256;

// Counts the pages under a node of the page tree, as MuPDF's lookup walks them, and corrects
// every /Count that claims another number: MuPDF finds a page by these counts and takes the
// root's as the page count, so a damaged count (a billion pages in a file of one) would
// otherwise be believed. A kid met again below itself counts nothing. Runs inside fz_try.
int count_pages(fz_context* ctx, pdf_obj* node, pdf_cycle_list* up, int depth) {
    pdf_cycle_list cycle;
    if (pdf_cycle(ctx, &cycle, up, node)) {
        return 0;
    }
    if (depth > deepest_page_tree) {
        return pdf_dict_get_int(ctx, node, PDF_NAME(Count));
    }
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int kid_count = pdf_array_len(ctx, kids);
    long long total = 0;
    for (int i = 0; i < kid_count; ++i) {
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        total += is_tree_node(ctx, kid) ? count_pages(ctx, kid, &cycle, depth + 1) : 1;
    }
    const int pages = static_cast<int>(std::min<long long>(total, std::numeric_limits<int>::max()));
    if (pdf_dict_get_int(ctx, node, PDF_NAME(Count)) != pages) {
        pdf_dict_put_int(ctx, node, PDF_NAME(Count), pages);
    }
    return pages;
}

}  // namespace

OpenedPdf open_pdf(const std::string& path, MemoryBudget& budget) {
    OpenedPdf pdf;
    CheckedFile checked = open_checked(path);
    pdf.file = std::move(checked.file);
    pdf.ctx = new_mupdf_context(budget);
    fz_context* ctx = pdf.ctx.get();
    std::FILE* file = pdf.file.get();
    pdf_document* doc = nullptr;
    // The document keeps its own reference to the stream; the file outlives both.
    // Without a header, a file that MuPDF cannot read at all was never a PDF.
    const auto opening_failed = [&](const std::string& reason) {
        refuse(path, checked.has_header ? "the PDF is damaged beyond repair (" + reason + ")"
                                        : std::string("the file is not a PDF"));
    };
    opening_step(ctx, opening_failed, [&] {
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
    opening_step(ctx, opening_failed, [&] { locked = pdf_needs_password(ctx, doc); });
    if (locked) {
        refuse(path, "the PDF is protected by a password");
    }
    int count = 0;
    int repaired = 0;
    opening_step(ctx, opening_failed, [&] {
        pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        if (pdf_is_dict(ctx, root)) {
            count_pages(ctx, root, nullptr, 0);
        }
        count = pdf_count_pages(ctx, doc);
        repaired = pdf_was_repaired(ctx, doc);
    });
    // A file whose structure had to be rebuilt and in which no page survived is a damaged PDF
    // (typically a truncated one), not an empty document.
    if (count == 0 && repaired) {
        opening_failed("no pages could be recovered");
    }
    pdf.page_count = count;
    return pdf;
}

}  // namespace quorvane::pdf
