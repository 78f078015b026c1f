#pragma once
// How much one PDF may take while it is read: a document that asks for more fails with an error
// that names the file, the page and the limit, instead of stalling a batch or exhausting the
// machine.

#include <chrono>
#include <cstddef>

namespace quorvane {

struct PdfLimits {
    // What MuPDF and the content read from a page may hold at once for one opened document.
    std::size_t max_memory_bytes = std::size_t{1024} << 20;
    // How long the content of one page may be interpreted, for its text and tables or to draw it.
    std::chrono::milliseconds page_timeout{std::chrono::seconds(60)};
};

}  // namespace quorvane
