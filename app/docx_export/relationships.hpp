// The relationships of one part: ordered records whose ids are "rId" and their 1-based position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morv::docx {

struct Relationship {
    std::string type;  // "styles", "image", "hyperlink" ...: the tail of the type URI
    std::string target;
    bool external = false;

    friend bool operator==(const Relationship&, const Relationship&) = default;
};

class RelationshipList {
public:
    // The id of the record equal in all three fields, added first when there is none.
    std::string add(std::string_view type, std::string_view target, bool external = false);
    const std::vector<Relationship>& records() const { return records_; }

private:
    std::vector<Relationship> records_;
};

}  // namespace morv::docx
