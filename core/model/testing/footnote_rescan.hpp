// Tests only: a document's footnote index set against one built from scratch over the same
// blocks. The index is kept up to date edit by edit; a fresh scan is what it must equal.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/document.hpp"

namespace morv::testing {

// The records without call ids (a rescan hands out new ones).
struct PlainNotes {
    std::vector<std::pair<FootnoteTarget, std::string>> definitions;
    std::vector<std::tuple<SubTarget, std::size_t, std::string>> calls;
    std::size_t position = 0;
    friend bool operator==(const PlainNotes&, const PlainNotes&) = default;
};

inline std::map<std::uint64_t, PlainNotes> plain_notes(const FootnoteIndex& ix) {
    std::map<std::uint64_t, PlainNotes> out;
    for (const auto& [id, notes] : ix.ordered()) {
        PlainNotes p{notes->definitions, {}, notes->position};
        for (const FootnoteCall& c : notes->calls)
            p.calls.emplace_back(c.sub, c.offset, c.key);
        out.emplace(id.value, std::move(p));
    }
    return out;
}

inline FootnoteIndex rescan_notes(const Document& doc) {
    FootnoteIndex ix;
    if (doc.plain())
        return ix;
    for (std::size_t i = 0; i < doc.blocks().size(); ++i)
        ix.rescan_block(doc.blocks()[i].id, doc.blocks()[i].kind, i);
    return ix;
}

// True when the document's index holds what a fresh scan finds: the same records, winners,
// numbers and display order.
inline bool notes_match_rescan(const Document& doc) {
    FootnoteIndex fresh = rescan_notes(doc);
    const FootnoteIndex& ix = doc.notes();
    return plain_notes(ix) == plain_notes(fresh) && ix.tables().display_order == fresh.tables().display_order &&
           ix.tables().winners == fresh.tables().winners && ix.tables().numbers == fresh.tables().numbers;
}

}  // namespace morv::testing
