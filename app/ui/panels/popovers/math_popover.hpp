// The math popover: one formula's TeX in a text area over a live preview, placed beside the
// formula, committed as one edit (or none when the TeX is unchanged).
//
// Return commits an inline formula but breaks the line in display math; Ctrl+Return commits
// both. The commit checks that the formula it was opened on is still there: the popover is not
// modal for the command table, so the document may have changed meanwhile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/ui/chrome_key.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "app/ui/paint/painter.hpp"
#include "core/engine/edit_command.hpp"
#include "core/model/document.hpp"

namespace morv::ui {

inline constexpr float MATH_POPOVER_MIN_WIDTH = 240;
inline constexpr std::size_t MATH_ERROR_LIMIT = 75;  // this many characters or more are cut

// Where the parts of the popover go in a window, from the formula's rectangle `anchor`.
struct MathPopoverLayout {
    Rect popover, header, editor, preview, footer;
};
MathPopoverLayout math_popover_layout(bool block, const Rect& anchor, float window_width, float window_height);

// The preview's scale for a formula `fw` × `fh` in a box of `avail_w` × `avail_h`: shrunk to fit,
// never below 0.4, never enlarged.
float math_preview_scale(float fw, float fh, float avail_w, float avail_h);
// The error as the preview shows it: its first line trimmed, box-drawing characters removed, and
// cut to 73 characters and "…" at 75 characters or more.
std::string math_error_line(std::string_view message);

// The popover, its editor and its commit chip; the popover and the editor's text rectangle.
struct MathPopoverRects {
    Rect popover, editor;
};
// Refreshes the preview first. `anchor` is the formula's rectangle now (the one it opened at
// when the view has none).
MathPopoverRects draw_math_popover(Painter& p, const Rect& anchor, MathPopover& popover, bool caret_shown,
                                   float window_width, float window_height);
// The same in two steps, for a build that keeps the first while only the text changes: the
// popover's frame, title and the editor's ring (which depend on the anchor, the window and the
// kind of formula alone), then the text, the preview (refreshed first) and the footer.
MathPopoverLayout draw_math_popover_frame(Painter& p, const Rect& anchor, const MathPopover& popover,
                                          float window_width, float window_height);
MathPopoverRects draw_math_popover_inside(Painter& p, const MathPopoverLayout& layout, MathPopover& popover,
                                          bool caret_shown);

// What a key does to the popover: edited the text (preview refreshed), moved within it,
// commit, close without committing, or a Ctrl key the area has no use for (for the command
// table).
enum class MathKey : std::uint8_t { Changed, Unchanged, Commit, Close, Pass };
MathKey math_popover_key(MathPopover& popover, const ChromeKey& key);

// The commit: the edit for a changed TeX (`SetMathBlockTex` for a block, `SetInlineMath` over
// the atom for an inline formula), none for unchanged TeX, or none with `stale` when the target
// no longer holds what was opened (the block is gone or no longer display math; the inline atom
// is gone or holds other TeX). TeX that does not lay out is committed all the same.
struct MathCommit {
    std::optional<EditCommand> edit;
    bool stale = false;
};
MathCommit math_popover_commit(const MathPopover& popover, const Document& document);

inline constexpr std::string_view STALE_MATH_STATUS = "The formula changed while it was edited; the edit was not applied";

}  // namespace morv::ui
