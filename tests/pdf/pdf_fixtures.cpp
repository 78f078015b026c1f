/*
 * Changes a PDF on disk through qpdf. Each public function hands rewrite a lambda that edits the
 * parsed document or sets options on its writer. The result goes to path plus ".edited", and that
 * file is then renamed over the original.
 */
#include "pdf_fixtures.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>

namespace quorvane::testing {

namespace {

// Edit runs after the file is parsed and before write(), so writer options such as encryption take
// effect. The block ends pdf and writer before the rename replaces the file they used.
template <typename Edit>
void rewrite(const std::string& path, Edit&& edit) {
    const std::string edited = path + ".edited";
    {
        QPDF pdf;
        pdf.processFile(path.c_str());
        QPDFWriter writer(pdf, edited.c_str());
        edit(pdf, writer);
        writer.write();
    }
    std::filesystem::rename(edited, path);
}

QPDFObjectHandle first_page(QPDF& pdf) {
    // at(0) throws std::out_of_range on a document with no pages.
    return QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
}

}  // namespace

void encrypt_pdf(const std::string& path, const std::string& user_password) {
    rewrite(path, [&](QPDF&, QPDFWriter& writer) {
        // Revision 6 (AES-256), with every boolean set to true and printing set to qpdf_r3p_full.
        writer.setR6EncryptionParameters(user_password.c_str(), "owner-secret", true, true, true,
                                         true, true, true, qpdf_r3p_full, true);
    });
}

void set_first_page_key(const std::string& path, const std::string& key, const std::string& value) {
    rewrite(path, [&](QPDF& pdf, QPDFWriter&) {
        // The key keeps its slash, e.g. "/Rotate" with "90"; an existing entry is replaced.
        first_page(pdf).replaceKey(key, QPDFObjectHandle::parse(value));
    });
}

void add_annotation(const std::string& path, const std::string& operators) {
    rewrite(path, [&](QPDF& pdf, QPDFWriter&) {
        QPDFObjectHandle appearance = pdf.newStream(operators);
        // The form's BBox matches the annotation's Rect, 0 to 1000 on both axes.
        appearance.replaceDict(
            QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] >>"));
        QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
        normal.replaceKey("/N", appearance);
        QPDFObjectHandle annotation = QPDFObjectHandle::parse(
            "<< /Type /Annot /Subtype /Square /Rect [0 0 1000 1000] /F 4 >>");
        annotation.replaceKey("/AP", normal);
        QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
        annotations.appendItem(pdf.makeIndirectObject(annotation));
        // Any existing /Annots array is replaced by one holding only this annotation.
        first_page(pdf).replaceKey("/Annots", annotations);
    });
}

}  // namespace quorvane::testing
