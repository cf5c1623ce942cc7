// The compact spelling of blocks of the HTML reader's tests, extended to the kinds only a copied
// fragment holds: Callout(warning)[p | p], Image(src|alt|title), Math[tex], Def(label)[child +
// child], Container(c,d). Fragments are one block a line.
#pragma once

#include <string>
#include <vector>

#include "core/clipboard/html/testing/describe.hpp"

namespace morv::clipboard::testing {

// Declared ahead because the two functions call each other: describe_blocks spells each block
// through describe_block, which goes back to describe_blocks for the children of a footnote
// definition.
std::string describe_block(const BlockKind& block);

// The separator goes only between blocks, so an empty list gives an empty string and one block
// gives its bare spelling.
inline std::string describe_blocks(const std::vector<BlockKind>& blocks, std::string_view separator = "\n") {
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            out += separator;
        out += describe_block(blocks[i]);
    }
    return out;
}

inline std::string describe_block(const BlockKind& block) {
    if (const auto* c = block.as<BlockKind::Callout>()) {
        // Indexed by the numeric value of the callout kind, so the names must stay in the order of
        // the enumerators, from 0 for note to 4 for caution.
        static constexpr const char* NAMES[] = {"note", "tip", "important", "warning", "caution"};
        std::string out = std::string("Callout(") + NAMES[static_cast<int>(c->kind)] + ")[";
        for (std::size_t i = 0; i < c->paragraphs.size(); ++i)
            out += (i ? " | " : "") + describe(c->paragraphs[i]);
        return out + "]";
    }
    if (const auto* image = block.as<BlockKind::Image>())
        return "Image(" + image->src + "|" + image->alt + "|" + image->title + ")";
    if (const auto* math = block.as<BlockKind::MathBlock>())
        return "Math[" + math->tex + "]";
    if (const auto* d = block.as<BlockKind::FootnoteDefinition>())
        return "Def(" + d->def.label + ")[" + describe_blocks(d->def.children, " + ") + "]";
    // Only the labels are spelled out, so two containers whose notes differ in content alone read
    // the same.
    if (const auto* fc = block.as<BlockKind::FootnoteContainer>()) {
        std::string out = "Container(";
        for (std::size_t i = 0; i < fc->notes.size(); ++i)
            out += (i ? "," : "") + fc->notes[i].label;
        return out + ")";
    }
    // Kinds with no spelling above fall through to the HTML reader's describe.
    return describe(block);
}

}  // namespace morv::clipboard::testing
