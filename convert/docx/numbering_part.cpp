/*
 * Builds the numbering part from the lists met while the body is written. number_of records each
 * list-and-kind pair the first time it is asked and hands out numIds 1, 2, 3 in that order. part()
 * then writes one nine-level definition for each kind in use, followed by one numbering instance
 * per recorded list, each pointing at its kind's definition. part() gives only the lists recorded
 * before it is called.
 */
#include "numbering_part.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "wordprocessing_ns.hpp"
#include "xml_writer.hpp"

namespace quorvane::docx {

namespace {

// A kind's index here is its abstractNumId, so bullet is 0 and upper_roman is 5; part() writes the
// definitions in this order.
constexpr std::array<ListKind, 6> kinds = {ListKind::bullet,       ListKind::decimal,
                                           ListKind::lower_letter, ListKind::upper_letter,
                                           ListKind::lower_roman,  ListKind::upper_roman};

int definition_of(ListKind kind) {
    return static_cast<int>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
}

const char* number_format(ListKind kind) {
    switch (kind) {
        case ListKind::decimal:
            return "decimal";
        case ListKind::lower_letter:
            return "lowerLetter";
        case ListKind::upper_letter:
            return "upperLetter";
        case ListKind::lower_roman:
            return "lowerRoman";
        case ListKind::upper_roman:
            return "upperRoman";
        case ListKind::bullet:
        case ListKind::none:
            break;
    }
    // none falls through to the bullet format along with bullet.
    return "bullet";
}

void write_definition(XmlWriter& xml, ListKind kind) {
    xml.start("w:abstractNum").attribute("w:abstractNumId", definition_of(kind));
    xml.empty("w:multiLevelType", {{"w:val", "hybridMultilevel"}});
    // Nine levels, 0 to 8, each starting at 1 and showing only its own number: "%1." at level 0,
    // "%2." at level 1. Bullets alternate a bullet and a dash from one level to the next.
    for (int level = 0; level < 9; ++level) {
        xml.start("w:lvl").attribute("w:ilvl", level);
        xml.empty("w:start", {{"w:val", "1"}});
        xml.empty("w:numFmt", {{"w:val", number_format(kind)}});
        std::string text;
        if (kind == ListKind::bullet) {
            text = level % 2 == 0 ? "\xe2\x80\xa2" : "\xe2\x80\x93";  // a bullet, a dash
        } else {
            text.push_back('%');
            text.append(std::to_string(level + 1)).push_back('.');
        }
        xml.empty("w:lvlText", {{"w:val", text}});
        xml.empty("w:lvlJc", {{"w:val", "left"}});
        xml.start("w:pPr");
        // Each level is indented 360 twips (a quarter inch) further and hangs by 360: level 0 puts
        // its text at 720 twips, level 8 at 3600.
        xml.empty("w:ind", {{"w:left", std::to_string(360 * (level + 2))}, {"w:hanging", "360"}});
        xml.end();
        xml.end();
    }
    xml.end();
}

}  // namespace

int ListNumbering::number_of(const ListItem& item) {
    // The key is the list and the kind together, so one list id used with two kinds makes two
    // instances. A new instance gets the next number from 1, in the order lists are first met. Its
    // start comes from that first item, with a negative start raised to 0.
    const auto key = std::make_pair(item.list, item.kind);
    auto found = lists_.find(key);
    if (found == lists_.end()) {
        const int number = static_cast<int>(lists_.size()) + 1;
        found = lists_.emplace(key, List{number, item.kind, std::max(item.start, 0)}).first;
    }
    return found->second.number;
}

std::string ListNumbering::part() const {
    StringSink sink;
    XmlWriter xml(sink);
    xml.declaration();
    xml.start("w:numbering").attribute("xmlns:w", w_ns);
    std::set<ListKind> used;
    for (const auto& [key, list] : lists_) {
        used.insert(list.kind);
    }
    // Only kinds in use get a definition, and all definitions are written before any instance, as
    // the schema requires.
    for (const ListKind kind : kinds) {
        if (used.count(kind)) {
            write_definition(xml, kind);
        }
    }
    std::vector<const List*> by_number;
    for (const auto& [key, list] : lists_) {
        by_number.push_back(&list);
    }
    // The map iterates by key, not by number, so the instances are sorted to come out as 1, 2, 3.
    std::sort(by_number.begin(), by_number.end(),
              [](const List* a, const List* b) { return a->number < b->number; });
    for (const List* list : by_number) {
        xml.start("w:num").attribute("w:numId", list->number);
        xml.empty("w:abstractNumId", {{"w:val", std::to_string(definition_of(list->kind))}});
        // Bullet lists have no count to restart, so they get no override.
        if (list->kind != ListKind::bullet) {
            // Every list counts from its own start, not on from the one before.
            xml.start("w:lvlOverride").attribute("w:ilvl", "0");
            xml.empty("w:startOverride", {{"w:val", std::to_string(list->start)}});
            xml.end();
        }
        xml.end();
    }
    xml.end();
    xml.flush();
    return sink.text();
}

}  // namespace quorvane::docx
