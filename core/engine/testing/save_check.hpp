// Tests only: what a save and a reopen must keep. Every block's content as Markdown can carry
// it (comparable_content) comes back, except the blocks the writer reports as approximate;
// blank blocks, which write nothing, are left out on both sides.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/label.hpp"
#include "core/model/testing/print.hpp"

namespace morv::testing {

inline std::vector<std::pair<BlockId, BlockKind>> visible_content(const Document& doc) {
    std::vector<std::pair<BlockId, BlockKind>> out;
    for (const Block& b : doc.blocks()) {
        BlockKind kind = comparable_content(b.kind);
        const auto* p = kind.as<BlockKind::Paragraph>();
        if (!is_blank_block(b.kind) && !(p && p->text.runs.empty()))
            out.emplace_back(b.id, std::move(kind));
    }
    return out;
}

// Raw Markdown and footnote containers are written from their source and may read back as other
// blocks; nothing typed lives in them.
inline bool holds_raw_markdown(const Document& doc) {
    return std::ranges::any_of(doc.blocks(), [](const Block& b) {
        const auto* e = b.kind.as<BlockKind::FencedEmbed>();
        return (e && e->kind == "raw-markdown") || b.kind.is<BlockKind::FootnoteContainer>();
    });
}

// A footnote label that cannot be written (empty, a bracket ...): the engine refuses them, so only
// generated documents hold one, and Markdown has no form for it.
inline bool holds_unwritable_label(const Document& doc) {
    auto bad = [](const FootnoteDef& d) { return !is_writable_footnote_label(d.label); };
    return std::ranges::any_of(doc.blocks(), [&](const Block& b) {
        if (const auto* f = b.kind.as<BlockKind::FootnoteDefinition>())
            return bad(f->def);
        if (const auto* c = b.kind.as<BlockKind::FootnoteContainer>())
            return std::ranges::any_of(c->notes, bad);
        return false;
    });
}

struct SaveCheck {
    std::string written;
    std::size_t approximate = 0;
    // The first block that came back otherwise, described; none when everything did.
    std::optional<std::string> loss;
};

inline SaveCheck check_save(const Document& doc) {
    SaveCheck out;
    SerializedMarkdown saved = serialize_markdown_reported(doc);
    out.approximate = saved.approximate.size();
    out.written = saved.text;
    Document reopened = parse_markdown(saved.text);
    if (holds_raw_markdown(doc) || holds_raw_markdown(reopened) || holds_unwritable_label(doc))
        return out;
    auto want = visible_content(doc);
    auto got = visible_content(reopened);
    if (want.size() != got.size()) {
        out.loss = "reopened with " + std::to_string(got.size()) + " blocks instead of " + std::to_string(want.size());
        return out;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        bool reported = std::ranges::find(saved.approximate, want[i].first) != saved.approximate.end();
        if (want[i].second != got[i].second && !reported) {
            out.loss = "block " + std::to_string(i) + "\n  model: " + debug_string(want[i].second) +
                       "\n  back:  " + debug_string(got[i].second);
            return out;
        }
    }
    return out;
}

}  // namespace morv::testing
