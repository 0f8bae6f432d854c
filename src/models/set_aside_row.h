#pragma once
// A pulled row the merge could not place in this database (its key already
// belongs to another local row): it is not written, the rest of the merge
// lands without it, and the next run tries it again.
#include <string>
#include <vector>

namespace zarem {

struct SetAsideRow {
    std::string table;  // the user's word for the rows ("Đơn bán hàng")
    std::string code;   // the document's code, else "#" and its cloud id
    std::string why;    // in the user's words
    bool operator==(const SetAsideRow&) const = default;
};

using SetAsideRows = std::vector<SetAsideRow>;

}  // namespace zarem
