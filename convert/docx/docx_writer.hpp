#pragma once
// Writes a DOCX document from our blank template, adding content at the end of the body. The
// package is written while the document is built: each picture is encoded and compressed into
// the package when it is added, and the body goes to an anonymous temporary file, so memory
// stays the same however long the document grows. finish() completes the package.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/rgb_image.hpp"

namespace quorvane::docx {

class DocxWriter {
  public:
    // Writes the package into the file at `path`; errors are WriteError naming `output`, the
    // document's final name (the file at `path` is usually its temporary).
    DocxWriter(const std::string& path, const std::string& output);
    ~DocxWriter();
    DocxWriter(const DocxWriter&) = delete;
    DocxWriter& operator=(const DocxWriter&) = delete;

    void page_break();
    // A paragraph with one run of `text` and `space_after_points` after it. A tab becomes a tab;
    // characters that XML cannot hold are left out; nothing else is changed.
    void text_paragraph(std::string_view text, double space_after_points);
    // A paragraph with one inline PNG picture of `image`, `width_emu` wide and as high as the
    // image's proportions make it.
    void picture_paragraph(const RgbImage& image, std::int64_t width_emu);

    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvane::docx
