// The definitions known while a Markdown text is read, and one top-level block as read.
//
// Scopes form a chain: the scope of a fragment points to the scope of the text that holds it,
// and footnote lookups fall through to the parent. Link labels are keyed by the reader's link
// normalisation, footnote labels by normalize_label; in both maps the first entry of a key wins.
// A scope borrows its parent, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/block_kind.hpp"

namespace morv {

struct LinkDefinition {
    std::string destination;
    std::string title;

    friend bool operator==(const LinkDefinition&, const LinkDefinition&) = default;
};

// A scope's link definitions by key, the first of a key winning. A text's definitions come all
// at once and are looked up a few times at most: they are kept in the order given, with an index
// sorted by a keyed digest of each key. Making it sorts integers, where a tree of the keys would
// compare strings and make and free a node per definition; the key of the digest is drawn once
// a run, so no text can choose keys that share a digest.
class LinkTable {
public:
    using Entry = std::pair<std::string, LinkDefinition>;

    // The definition under `key`, or null.
    const LinkDefinition* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The definition under `key`, which must be there.
    const LinkDefinition& at(std::string_view key) const;
    // Adds one definition unless its key is known; true when it was added.
    bool emplace(std::string key, LinkDefinition definition);
    // Adds many, in the order they were defined: of several with one key, the first known wins.
    void add_all(std::vector<Entry> entries);

    bool empty() const { return index_.empty(); }
    // The number of keys.
    std::size_t size() const { return index_.size(); }

private:
    struct Slot {
        std::uint64_t digest;
        std::uint32_t entry;  // in entries_
        friend auto operator<=>(const Slot&, const Slot&) = default;
    };
    std::vector<Entry> entries_;  // as given; a key given again stays here but out of the index
    std::vector<Slot> index_;     // one slot a key, sorted
};

struct LabelScope {
    LinkTable links;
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
