// The one gate for link targets that cross the clipboard, in either direction, and for links
// typed into the link field. A target without a scheme (a relative path, a fragment, a query)
// passes; one with a scheme passes only for http, https, mailto, ftp, sftp and tel. Control
// characters are removed everywhere first, so a TAB or line break cannot hide a scheme, and white
// space does not split one ("java script:" is still refused); a scheme word of any length is seen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morv::clipboard {

// The cleaned target (controls removed, outer white space trimmed, case kept), or none when it
// is refused or empty.
std::optional<std::string> safe_href(std::string_view target);

}  // namespace morv::clipboard
