// Which link targets the Word export writes as hyperlinks: web addresses with a well-formed host
// and mail addresses. Word opens a hyperlink's target as it stands, so anything else (relative
// paths, fragments, other schemes, addresses with white space) stays plain text.
#pragma once

#include <string_view>

namespace morv::docx {

// True for an "http" or "https" address ("//", an optional non-empty user part before one "@",
// a host of non-empty letter, digit and "-" labels that neither start nor end with "-", one
// final dot allowed, or "[" an IPv6 address "]", then an optional port of at most 65535) and for
// a "mailto" address (non-empty before any "?", no "#" or "/", at most one "@" with text on both
// sides). The scheme ignores ASCII case. No target holds Unicode white space, a control
// character or a backslash.
bool acceptable_link(std::string_view target);

}  // namespace morv::docx
