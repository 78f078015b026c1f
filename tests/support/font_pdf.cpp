/*
 * Writes one-page PDFs with qpdf from font dictionaries given in PDF syntax and a content stream
 * taken as given. When a font names a TrueType file, it is embedded as /FontFile2.
 */
#include "font_pdf.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorvane::testing {

namespace {

std::string file_bytes(const std::string& path) {
    // Binary mode keeps the bytes as they are; a file that cannot be opened throws
    // std::runtime_error.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), {}};
}

void embed_program(QPDF& pdf, QPDFObjectHandle font, const std::string& program) {
    // For a Type 0 font, the program goes in its first descendant's descriptor, not in the
    // top-level dictionary.
    if (font.getKey("/Subtype").getName() == "/Type0") {
        font = font.getKey("/DescendantFonts").getArrayItem(0);
    }
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (!descriptor.isDictionary()) {
        throw std::runtime_error("a font with a program needs a FontDescriptor");
    }
    const std::string bytes = file_bytes(program);
    QPDFObjectHandle stream = pdf.newStream(bytes);
    // /Length1 holds the program's length in bytes before any stream filter.
    stream.getDict().replaceKey("/Length1",
                                QPDFObjectHandle::newInteger(static_cast<long long>(bytes.size())));
    descriptor.replaceKey("/FontFile2", stream);
}

}  // namespace

std::string dejavu_sans_path() {
    // A fixed system path; where the file is missing, embedding it throws from file_bytes.
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

void write_font_pdf(const std::string& path, double width, double height,
                    const std::string& content, const std::vector<TestFont>& fonts) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font_resources = QPDFObjectHandle::newDictionary();
    for (const TestFont& font : fonts) {
        QPDFObjectHandle dict = QPDFObjectHandle::parse(font.dict);
        if (!font.program.empty()) {
            embed_program(pdf, dict, font.program);
        }
        // Each dictionary becomes an indirect object under its resource name; a repeated name
        // keeps only the last font.
        font_resources.replaceKey(font.resource, pdf.makeIndirectObject(dict));
    }
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", font_resources);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    // false appends the page after any others, and the document has none after emptyPDF.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

}  // namespace quorvane::testing
