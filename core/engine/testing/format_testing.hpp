// Helpers for the formatting, list and table tests: rich text built from styled pieces, and the
// check that a result survives being written as Markdown and read again.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv::testing {

inline InlineRun run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = std::nullopt) {
    return InlineRun{std::move(text), MarkSet(marks), std::move(link), std::nullopt};
}
inline RichText runs(std::vector<InlineRun> list) { return RichText::from_runs(std::move(list)); }

inline std::vector<BlockKind> kinds_of(const Document& d) {
    std::vector<BlockKind> out;
    for (const Block& b : d.blocks())
        out.push_back(b.kind);
    return out;
}

// The shape of each non-blank block: its kind, field count, item depths and heading level.
// Markdown has no way to write an empty paragraph or a trailing space, so those are not
// expected back.
inline std::vector<std::string> written_kinds(const Document& d) {
    std::vector<std::string> out;
    for (const Block& b : d.blocks()) {
        if (is_blank_block(b.kind))
            continue;
        std::string shape(b.kind.name());
        shape += " fields " + std::to_string(b.kind.field_count());
        for (std::uint8_t depth : b.kind.item_depths())
            shape += " d" + std::to_string(depth);
        if (const auto* h = b.kind.as<BlockKind::Heading>())
            shape += " level " + std::to_string(h->level);
        out.push_back(std::move(shape));
    }
    return out;
}

// The document written as Markdown and read again has the same kinds of blocks.
inline void expect_reads_back(const Document& d) {
    d.assert_invariants();
    std::string md = serialize_markdown(d);
    Document back = parse_markdown(md);
    EXPECT_EQ(written_kinds(back), written_kinds(d)) << "Markdown:\n" << md;
}
inline void expect_reads_back(const EditorEngine& e) { expect_reads_back(e.document()); }

inline DispatchOutcome interactive(EditorEngine& e, EditCommand c, bool rules = true) {
    return e.dispatch_interactive(std::move(c), rules);
}
// One keystroke per character, through the input rules.
inline void type_interactive(EditorEngine& e, std::string_view keys, bool rules = true) {
    for (char c : keys)
        interactive(e, EditCommand::InsertText{std::string(1, c)}, rules);
}

}  // namespace morv::testing
