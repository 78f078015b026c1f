#pragma once
// WordprocessingML for the elements of a flowing document (flow.hpp): paragraphs with their
// runs, tables and section properties, written on an XmlWriter in the order the schema wants
// their children. Shared by the document part and the header and footer parts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flow.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

// A picture already stored in the package, as the document refers to it.
struct StoredPicture {
    std::string relationship_id;
    int drawing_id = 0;  // unique in the document
};

// What the element writers need of the package around them.
struct FlowContext {
    // The numbering instance of a list item (ListKind::none never asks).
    std::function<int(const ListItem&)> list_number;
    // Stores a picture's bytes and says how to refer to it.
    std::function<StoredPicture(const PictureData&)> store_picture;
};

// Header and footer parts a section refers to; an empty id means none.
struct SectionParts {
    std::string header_id;
    std::string footer_id;
};

std::int64_t twips(double points);
std::int64_t emu(double points);

void write_paragraph(XmlWriter& xml, const Paragraph& paragraph, const FlowContext& context);
void write_table(XmlWriter& xml, const Table& table, const FlowContext& context);
void write_section_properties(XmlWriter& xml, const PageSetup& page, const SectionParts& parts);

}  // namespace quorvane::docx
