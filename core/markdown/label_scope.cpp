#include "core/markdown/label_scope.hpp"

#include "core/model/label.hpp"

namespace morv {

void LabelScope::add_footnote(std::string_view label) {
    std::string key = normalize_label(label);
    if (!footnotes.contains(key))
        footnotes.emplace(std::move(key), std::string(label));
}

bool LabelScope::knows_footnote(std::string_view key) const {
    for (const LabelScope* s = this; s; s = s->parent)
        if (s->footnotes.contains(key))
            return true;
    return false;
}

}  // namespace morv
