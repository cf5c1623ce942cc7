#include "core/model/label.hpp"

#include "platform/markdown/markdown.hpp"

namespace morv {

// The parser matches link and footnote labels by the same key, so there is one implementation.
std::string normalize_label(std::string_view label) { return markdown::normalize_label(label); }

bool is_writable_footnote_label(std::string_view label) {
    if (label.empty() || label.size() > 999 || label.find_first_of("[]\\\r\n") != std::string_view::npos)
        return false;
    return !normalize_label(label).empty();
}

}  // namespace morv
