// Navigation targets of an export: where on which page each heading, note and footnote reference
// lies, collected once the pages are known, and turned into the PDF's outline and named
// destinations. The painter links footnote references to their notes and each note back to the
// first reference placed, by the same keys.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/footnote_index.hpp"
#include "core/model/sub_target.hpp"
#include "view/export/cancel.hpp"

namespace morv {

class ExportLayout;

// What a target marks, in this order of kinds: one footnote reference (the address of its call),
// a heading unit, a footnote unit.
struct TargetKey {
    struct Reference {
        BlockId block;
        SubTarget sub;
        std::size_t offset = 0;
        friend auto operator<=>(const Reference&, const Reference&) = default;
        friend bool operator==(const Reference&, const Reference&) = default;
    };
    struct Heading {
        std::size_t unit = 0;
        friend auto operator<=>(const Heading&, const Heading&) = default;
    };
    struct Note {
        FootnoteTarget target;
        friend auto operator<=>(const Note&, const Note&) = default;
        friend bool operator==(const Note&, const Note&) = default;
    };
    std::variant<Reference, Heading, Note> value;

    friend auto operator<=>(const TargetKey&, const TargetKey&) = default;
    friend bool operator==(const TargetKey&, const TargetKey&) = default;
};

// A key at the top left of what it marks, in page pixels.
struct ExportTarget {
    TargetKey key;
    std::size_t page = 0;
    float x = 0, y = 0;
    friend bool operator==(const ExportTarget&, const ExportTarget&) = default;
};

// Each footnote to the first placed reference to it.
using ExportBacklinks = std::unordered_map<FootnoteTarget, TargetKey::Reference, FootnoteTargetHasher>;

// A page and a point in PDF points (page pixels × 0.75).
struct ExportDestination {
    std::size_t page = 0;
    float x = 0, y = 0;
    friend bool operator==(const ExportDestination&, const ExportDestination&) = default;
};

struct OutlineNode {
    std::uint8_t level = 1;
    std::string title;
    ExportDestination destination;
    std::vector<OutlineNode> children;
    friend bool operator==(const OutlineNode&, const OutlineNode&) = default;
};

// The outline being built: finished top-level entries and the nodes still open, innermost last.
struct ExportOutline {
    std::vector<OutlineNode> roots;
    std::vector<OutlineNode> open;
};

// Reference and note keys to where they lie; the first destination of a key is kept.
using NamedDestinations = std::map<TargetKey, ExportDestination>;

// Fills the layout's targets and backlinks; false only when cancelled (checked before every
// fragment). A document without footnotes and headings has nothing to collect.
bool collect_export_targets(ExportLayout& layout, const ExportCancel& cancel = {});

// Closes the open nodes at or below `level`, each into the node below it (or the roots), then
// opens the new one.
void push_outline_node(ExportOutline& outline, std::uint8_t level, std::string title, ExportDestination destination);
// Closes every open node the same way; the roots are then the whole outline.
void close_outline(ExportOutline& outline);

// Headings become outline nodes (by level, titled with their first field's text); references and
// notes become named destinations.
void build_export_outline(const ExportLayout& layout, ExportOutline& outline, NamedDestinations& named);

// The painter's lookup of a note's back-reference.
std::optional<TargetKey::Reference> backlink_for(const ExportBacklinks& backlinks, const FootnoteTarget& note);

}  // namespace morv
