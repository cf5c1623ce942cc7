// How the math and edit-source popovers open: each opener closes the other transient panels,
// stores the popover's state and marks the interface changed.
#pragma once

#include <optional>
#include <string_view>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "core/model/document.hpp"

namespace morv::ui {

// The sheet for a block: an image as its Markdown image text, a footnote container or a fenced
// embed as its source; none for any other kind or an id not in the document.
std::optional<SourcePopover> source_popover_for_block(const Document& document, BlockId block);

// The math popover on a display-math block, anchored at `anchor`: the transients closed, its TeX
// with line ends made LF. False (nothing opened) in a plain-text document or for a block that is
// not a math block.
bool open_math_block_editor(Chrome& chrome, const Document& document, BlockId block, Rect anchor);
// The math popover on the inline formula that starts at `at`.
void open_inline_math_editor(Chrome& chrome, const TextPoint& at, std::string_view tex, bool display, Rect anchor);
// The edit-source sheet for a block (the transients and the find bar closed, any earlier sheet
// replaced); false in a plain-text document or when the block has no source to edit.
bool open_source_editor(Chrome& chrome, const Document& document, BlockId block);

}  // namespace morv::ui
