// Tests only: what a save and a reopen must keep. Every block's content as Markdown can carry
// it (comparable_content) comes back, and so does every whole raw HTML tag as HTML (a tag an
// edit broke may come back as text), except in the blocks the writer reports as approximate;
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

struct VisibleBlock {
    BlockId id;
    BlockKind content;
    const BlockKind* kind = nullptr;  // as the document holds it
};

inline std::vector<VisibleBlock> visible_content(const Document& doc) {
    std::vector<VisibleBlock> out;
    for (const Block& b : doc.blocks()) {
        BlockKind kind = comparable_content(b.kind);
        const auto* p = kind.as<BlockKind::Paragraph>();
        if (!is_blank_block(b.kind) && !(p && p->text.runs.empty()))
            out.push_back(VisibleBlock{b.id, std::move(kind), &b.kind});
    }
    return out;
}

inline std::string joined(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& p : pieces)
        out += (out.empty() ? "" : " ") + p;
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
        bool reported = std::ranges::find(saved.approximate, want[i].id) != saved.approximate.end();
        if (reported)
            continue;
        if (want[i].content != got[i].content) {
            out.loss = "block " + std::to_string(i) + "\n  model: " + debug_string(want[i].content) +
                       "\n  back:  " + debug_string(got[i].content);
            return out;
        }
        // Raw HTML is left out of content: a tag stays a tag unless an edit broke it.
        std::vector<std::string> held = whole_raw_html(*want[i].kind), back = whole_raw_html(*got[i].kind);
        if (held != back) {
            out.loss = "block " + std::to_string(i) + ": raw HTML\n  model: " + joined(held) + "\n  back:  " +
                       joined(back) + "\n  model block: " + debug_string(*want[i].kind);
            return out;
        }
    }
    return out;
}

}  // namespace morv::testing
