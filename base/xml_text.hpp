// XML text escaping shared by every writer of XML parts (the Word export, its Office Math).
#pragma once

#include <string>
#include <string_view>

namespace morv {

// Appends `text` to `out` escaped for XML element content and quoted attribute values: the five
// markup characters become their entities, characters XML 1.0 forbids (C0 controls other than
// tab, line feed and carriage return, U+FFFE and U+FFFF) are dropped, and an ill-formed UTF-8
// sequence becomes U+FFFD, so the result is always well-formed XML text.
void push_xml_text(std::string& out, std::string_view text);

}  // namespace morv
