#include "core/model/label.hpp"

#include "platform/markdown/markdown.hpp"

namespace morv {

// The parser matches link and footnote labels by the same key, so there is one implementation.
std::string normalize_label(std::string_view label) { return markdown::normalize_label(label); }

}  // namespace morv
