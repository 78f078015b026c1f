/*
 * Assembles a DOCX package in a ZipPackage for one of two kinds of content chosen at construction:
 * a plain document of text lines and PNG pictures, or a layout document of paragraphs, tables,
 * sections, a header and a footer. The fixed parts are added at once, and the body streams through
 * DocumentPart into a SpoolFile. The matching finish overload copies the spooled body into the
 * package as the document part. It then adds the parts that depend on what was written: the
 * relationships and, for a layout document, the header, footer, numbering and content types.
 */
#include "docx_writer.hpp"

#include <cmath>
#include <stdexcept>

#include "byte_sink.hpp"
#include "core/errors.hpp"
#include "document_part.hpp"
#include "numbering_part.hpp"
#include "package_parts.hpp"
#include "png_encoder.hpp"
#include "zip/zip_package.hpp"

namespace quorvane::docx {

using Compression = ZipPackage::Compression;

struct DocxWriter::State {
    // Members are initialised in declaration order, so body exists before document, which writes
    // its opening into body at once.
    State(const std::string& path, const std::string& out)
        : output(out), package(path, out), body(out), document(body) {}

    std::string output;
    ZipPackage package;
    SpoolFile body;
    DocumentPart document;
    StoredPicture store(const PictureData& data);
    FlowContext context();
    void require_layout(const char* what) const;

    bool layout = false;
    // Shared by store and picture_paragraph. Numbers start at 1, and each number gives both the
    // part name and the relationship id.
    int pictures = 0;
    std::vector<std::string> picture_names;  // a layout document's, in order
    ListNumbering numbering;
    std::vector<Paragraph> header;
    std::vector<Paragraph> footer;
    bool finished = false;
};

StoredPicture DocxWriter::State::store(const PictureData& data) {
    // The count moves on only after the add returns, so a failed add leaves the numbering where it
    // was.
    const int n = pictures + 1;
    const std::string name = picture_name(n, data.format == PictureData::Format::jpeg);
    // PNG and JPEG data are already compressed; a deflate on top only costs time.
    package.add(name, data.bytes, Compression::store);
    pictures = n;
    picture_names.push_back(name);
    return {picture_relationship_id(n), n};
}

FlowContext DocxWriter::State::context() {
    // The callbacks capture this, so a FlowContext is usable only while this State lives. List
    // numbers come from the one shared numbering.
    return {
        .list_number = [this](const ListItem& item) { return numbering.number_of(item); },
        .store_picture = [this](const PictureData& data) { return store(data); },
    };
}

void DocxWriter::State::require_layout(const char* what) const {
    if (!layout) {
        throw std::logic_error(std::string("DOCX ") + what + " in a document of lines");
    }
}

namespace {

SectionParts layout_section_parts() {
    return {header_relationship_id, footer_relationship_id};
}

std::vector<Paragraph> without_pictures(std::vector<Paragraph> paragraphs) {
    for (Paragraph& paragraph : paragraphs) {
        paragraph.pictures.clear();
    }
    return paragraphs;
}

}  // namespace

DocxWriter::DocxWriter(const std::string& path, const std::string& output, Content content)
    : state_(std::make_unique<State>(path, output)) {
    ZipPackage& package = state_->package;
    // Content types and document relationships are left out here: in a layout document they depend
    // on whether lists occur and which pictures were stored.
    if (content == Content::layout) {
        // The parts that depend on what the document holds are written when it is finished.
        state_->layout = true;
        package.add(package_relationships_name, package_relationships_part(), Compression::deflate);
        package.add(core_properties_name, core_properties_part(), Compression::deflate);
        package.add(app_properties_name, app_properties_part(), Compression::deflate);
        package.add(styles_name, layout_styles_part(), Compression::deflate);
        package.add(settings_name, settings_part(), Compression::deflate);
        return;
    }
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
    // Points become twips at 20 per point, rounded to the nearest value: 6 pt gives 120 and 7.5 pt
    // gives 150.
    state_->document.text_paragraph(text, static_cast<int>(std::lround(space_after_points * 20)));
}

void DocxWriter::picture_paragraph(const RgbImage& image, std::int64_t width_emu) {
    // Zero or negative dimensions are refused before encoding, which also keeps the division by
    // image.width below from dividing by zero.
    if (image.width <= 0 || image.height <= 0) {
        throw WriteError(cannot_write(
            state_->output, std::string("a picture of ") + std::to_string(image.width) + " x " +
                                std::to_string(image.height) + " pixels has no shape to keep"));
    }
    const std::vector<std::uint8_t> png = encode_png(image, state_->output);
    const int n = state_->pictures + 1;
    // A layout document also records the name, because its relationships part is built from the
    // list of names rather than from the count.
    const std::string name = state_->layout ? picture_name(n, false) : picture_name(n);
    // PNG data is already deflated; a second deflate only costs time.
    state_->package.add(name,
                        std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                        Compression::store);
    state_->pictures = n;
    if (state_->layout) {
        state_->picture_names.push_back(name);
    }
    // The height keeps the image's aspect ratio: an 800 by 600 image that is 5486400 EMU wide gets
    // 4114800 EMU of height.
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

void DocxWriter::paragraph(const Paragraph& paragraph) {
    state_->require_layout("paragraph");
    state_->document.paragraph(paragraph, state_->context());
}

void DocxWriter::table(const Table& table) {
    state_->require_layout("table");
    state_->document.table(table, state_->context());
}

void DocxWriter::end_section(const PageSetup& page) {
    state_->require_layout("section");
    state_->document.end_section(page, layout_section_parts());
}

void DocxWriter::set_header(std::vector<Paragraph> paragraphs) {
    state_->require_layout("header");
    // Pictures are dropped from header and footer paragraphs, so writing those parts never stores
    // a picture.
    state_->header = without_pictures(std::move(paragraphs));
}

void DocxWriter::set_footer(std::vector<Paragraph> paragraphs) {
    state_->require_layout("footer");
    state_->footer = without_pictures(std::move(paragraphs));
}

void DocxWriter::finish(const PageSetup& page) {
    state_->require_layout("page setup");
    if (state_->finished) {
        throw std::logic_error("DOCX document finished twice");
    }
    // The flag is set before any work, so a second call throws even when the first failed part
    // way.
    state_->finished = true;
    State& state = *state_;
    // The body is closed and flushed into the spool before the copy, so the package gets the whole
    // document part.
    state.document.finish(page, layout_section_parts());
    ZipPackage& package = state.package;
    package.begin(document_name, Compression::deflate);
    state.body.read_all([&](std::string_view piece) { package.write(piece); });
    package.end();
    // Header and footer are written with a live context before the numbering check, so lists in
    // them decide whether the numbering part is added.
    const FlowContext context = state.context();
    package.add(header_name, header_footer_part(true, state.header, context), Compression::deflate);
    package.add(footer_name, header_footer_part(false, state.footer, context),
                Compression::deflate);
    // Content types come last because their numbering override depends on this result.
    const bool numbering = !state.numbering.empty();
    if (numbering) {
        package.add(numbering_name, state.numbering.part(), Compression::deflate);
    }
    package.add(document_relationships_name,
                layout_document_relationships_part(state.picture_names, numbering),
                Compression::deflate);
    package.add(content_types_name, layout_content_types_part(numbering), Compression::deflate);
    package.close();
}

void DocxWriter::finish() {
    // Plain content only; a layout document must end with finish(page).
    if (state_->layout) {
        throw std::logic_error("a layout DOCX document finished without its page setup");
    }
    if (state_->finished) {
        throw std::logic_error("DOCX document finished twice");
    }
    state_->finished = true;
    // Content types were added in the constructor. Only the relationships, which need the final
    // picture count, are written here, after the body.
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
