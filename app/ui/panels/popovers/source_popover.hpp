// The edit-source sheet: a modal sheet over a scrim in which an image (as its Markdown image
// text), a fenced embed such as a chart (as its body) or a footnote container (as its Markdown)
// is edited as text, with a status chip telling whether the text is usable.
//
// Apply goes through source_popover_edit: Unchanged closes, Invalid (an image text that is not
// exactly one Markdown image) keeps the sheet open, anything else is the one edit to send. A
// chart body that does not parse is applied as raw source; its status only warns.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "app/ui/chrome_key.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "app/ui/paint/painter.hpp"
#include "core/engine/edit_command.hpp"
#include "core/model/document.hpp"

namespace morv::ui {

// The sheet in a window: 200-620 × 180-440 points, centred, 42 % down, at least 20 from the top.
Rect source_sheet_rect(float window_width, float window_height);
// "Edit Image Alt / Source" for an image, else "Edit {} source" with the first word of the kind
// label ("fenced" when it has none).
std::string source_popover_title(const SourcePopover& popover);

// The chip under the editor: its text and whether the text is good. None for embeds that are not
// charts and for footnote containers.
struct SourceStatus {
    std::string text;
    bool good = false;
};
std::optional<SourceStatus> source_status(const SourcePopover& popover);

// What Apply does with the sheet's text.
struct SourceUnchanged {};
struct SourceInvalid {};
using SourceEdit = std::variant<SourceUnchanged, SourceInvalid, EditCommand>;
SourceEdit source_popover_edit(const SourcePopover& popover);

// source_popover_edit for a document that may have changed since the sheet opened: an edit whose
// block is gone or has become another kind of block turns into `stale` with no edit.
struct SourceCommit {
    SourceEdit edit;
    bool stale = false;
};
SourceCommit source_popover_commit(const SourcePopover& popover, const Document& document);

inline constexpr std::string_view STALE_SOURCE_STATUS = "The block changed while it was edited; the edit was not applied";

// Paints the scrim and the sheet; answers the editor's text rectangle.
Rect draw_source_popover(Painter& p, SourcePopover& popover, bool caret_shown, float window_width,
                         float window_height);

// Keys while the sheet is open: Ctrl+Return applies, Escape closes, the rest edits the text.
enum class SourceKey : std::uint8_t { Changed, Unchanged, Apply, Close, Pass };
SourceKey source_popover_key(SourcePopover& popover, const ChromeKey& key);

}  // namespace morv::ui
