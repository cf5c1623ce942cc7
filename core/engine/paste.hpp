// Pasting a fragment of blocks into the document: one pasted paragraph flows into the text at
// the caret; several blocks split the block there, the first and last pasted paragraphs joining
// its two halves; paragraphs and list items pasted into a list, quote or callout become its
// items; anything pasted into code or a table cell arrives as plain text. Pasted footnote
// definitions go to the end of the document under fresh labels where theirs are taken, unless
// the document already holds the very same definition.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/engine/delta.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/text_point.hpp"

namespace morv {

class EditState;
struct DispatchOutcome;

// The whole paste as one recorded edit.
DispatchOutcome paste_blocks(EditState& engine, std::vector<BlockKind> fragment);
// Places the fragment at the selection (nothing recorded yet).
void paste_fragment(EditState& engine, PendingEdit& edit, std::vector<BlockKind> fragment);
// Splits the block at the point (a rich field) and puts the blocks between its halves.
void paste_blocks_into_prose(EditState& engine, PendingEdit& edit, const TextPoint& point,
                             std::vector<BlockKind> fragment);
// Rewrites the footnote labels of a pasted kind in place: definitions and calls whose key
// `relabel` holds take the new label; raw Markdown sources are relabelled knowing `defined`.
void relabel_pasted_block(BlockKind& kind, const std::map<std::string, std::string, std::less<>>& relabel,
                          const std::set<std::string, std::less<>>& defined);

}  // namespace morv
