#pragma once
// The numbering part: one list definition per kind of list (bullets, decimal, letters, roman
// numerals), nine levels each, and one numbering instance per list of the document, so that
// each numbered list counts from its own start.

#include <map>
#include <string>
#include <utility>

#include "flow.hpp"

namespace quorvane::docx {

class ListNumbering {
  public:
    // The numbering instance (numId) of the item's list, made at its first item.
    int number_of(const ListItem& item);
    bool empty() const noexcept { return lists_.empty(); }
    std::string part() const;

  private:
    struct List {
        int number = 0;
        ListKind kind = ListKind::none;
        int start = 1;
    };
    std::map<std::pair<int, ListKind>, List> lists_;
};

}  // namespace quorvane::docx
