// The definitions known while a Markdown text is read, and one top-level block as read.
//
// Scopes form a chain: the scope of a fragment points to the scope of the text that holds it,
// and footnote lookups fall through to the parent. Link labels are keyed by the reader's link
// normalisation, footnote labels by normalize_label; in both maps the first entry of a key wins.
// A scope borrows its parent, which must outlive it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/model/block_kind.hpp"

namespace morv {

struct LinkDefinition {
    std::string destination;
    std::string title;

    friend bool operator==(const LinkDefinition&, const LinkDefinition&) = default;
};

struct LabelScope {
    std::map<std::string, LinkDefinition, std::less<>> links;
    // normalize_label(label) -> the label as written
    std::map<std::string, std::string, std::less<>> footnotes;
    const LabelScope* parent = nullptr;

    // Adds a footnote label under its key unless the key is already in this scope.
    void add_footnote(std::string_view label);
    // True when this scope or one of its parents holds the footnote key.
    bool knows_footnote(std::string_view key) const;
};

// One top-level block as read: its kind and the byte range of its source in the text read.
struct Segment {
    BlockKind kind;
    std::size_t start = 0;
    std::size_t end = 0;
};

}  // namespace morv
