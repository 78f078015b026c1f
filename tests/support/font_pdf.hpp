#pragma once
// One-page PDFs that show text in fonts of the test's own: a font dictionary in PDF syntax,
// optionally with a TrueType program embedded (as /FontFile2 of its FontDescriptor, or of its
// descendant's for a Type 0 font), and raw content-stream operators that select the fonts by
// their resource names.

#include <string>
#include <vector>

namespace quorvane::testing {

struct TestFont {
    std::string resource;  // "/F1"
    std::string dict;      // "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    std::string program;   // path of a TrueType file to embed, or empty
};

// DejaVu Sans, which the suite's packages install: an embeddable TrueType program.
std::string dejavu_sans_path();

void write_font_pdf(const std::string& path, double width, double height,
                    const std::string& content, const std::vector<TestFont>& fonts);

}  // namespace quorvane::testing
