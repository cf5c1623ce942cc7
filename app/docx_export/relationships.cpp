/*
 * Keeps relationship records in the order they were first added and derives each id from a
 * record's position; ids already handed out stay valid because records are only appended.
 */
#include "app/docx_export/relationships.hpp"

#include <algorithm>

namespace morv::docx {

std::string RelationshipList::add(std::string_view type, std::string_view target, bool external) {
    Relationship record{std::string(type), std::string(target), external};
    auto found = std::find(records_.begin(), records_.end(), record);
    if (found == records_.end()) {
        records_.push_back(std::move(record));
        found = records_.end() - 1;
    }
    return "rId" + std::to_string(found - records_.begin() + 1);
}

}  // namespace morv::docx
