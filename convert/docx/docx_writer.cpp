#include "docx_writer.hpp"

#include <cmath>
#include <stdexcept>

#include "byte_sink.hpp"
#include "core/errors.hpp"
#include "document_part.hpp"
#include "package_parts.hpp"
#include "png_encoder.hpp"
#include "zip/zip_package.hpp"

namespace quorvane::docx {

using Compression = ZipPackage::Compression;

struct DocxWriter::State {
    State(const std::string& path, const std::string& out)
        : output(out), package(path, out), body(out), document(body) {}

    std::string output;
    ZipPackage package;
    SpoolFile body;
    DocumentPart document;
    int pictures = 0;
    bool finished = false;
};

DocxWriter::DocxWriter(const std::string& path, const std::string& output)
    : state_(std::make_unique<State>(path, output)) {
    ZipPackage& package = state_->package;
    package.add(content_types_name, content_types_part(), Compression::deflate);
    package.add(package_relationships_name, package_relationships_part(), Compression::deflate);
    package.add(core_properties_name, core_properties_part(), Compression::deflate);
    package.add(app_properties_name, app_properties_part(), Compression::deflate);
    package.add(styles_name, styles_part(), Compression::deflate);
    package.add(settings_name, settings_part(), Compression::deflate);
}

DocxWriter::~DocxWriter() = default;

void DocxWriter::page_break() {
    state_->document.page_break();
}

void DocxWriter::text_paragraph(std::string_view text, double space_after_points) {
    state_->document.text_paragraph(text, static_cast<int>(std::lround(space_after_points * 20)));
}

void DocxWriter::picture_paragraph(const RgbImage& image, std::int64_t width_emu) {
    if (image.width <= 0 || image.height <= 0) {
        throw WriteError(cannot_write(
            state_->output, std::string("a picture of ") + std::to_string(image.width) + " x " +
                                std::to_string(image.height) + " pixels has no shape to keep"));
    }
    const std::vector<std::uint8_t> png = encode_png(image, state_->output);
    const int n = state_->pictures + 1;
    const std::string name = picture_name(n);
    // PNG data is already deflated; a second deflate only costs time.
    state_->package.add(name,
                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                        Compression::store);
    state_->pictures = n;
    const auto height_emu = static_cast<std::int64_t>(
        std::llround(static_cast<double>(width_emu) * image.height / image.width));
    const std::string id = picture_relationship_id(n);
    const std::string shown_name = "Picture " + std::to_string(n);
    state_->document.picture_paragraph(InlinePicture{
        .relationship_id = id,
        .drawing_id = n,
        .name = shown_name,
        .width_emu = width_emu,
        .height_emu = height_emu,
    });
}

void DocxWriter::finish() {
    if (state_->finished) {
        throw std::logic_error("DOCX document finished twice");
    }
    state_->finished = true;
    state_->document.finish();
    ZipPackage& package = state_->package;
    package.begin(document_name, Compression::deflate);
    state_->body.read_all([&](std::string_view piece) { package.write(piece); });
    package.end();
    package.add(document_relationships_name, document_relationships_part(state_->pictures),
                Compression::deflate);
    package.close();
}

}  // namespace quorvane::docx
