// The state of the source and math popovers: the text being edited and what it edits.
//
// Both keep the target they were opened on. Neither is modal for the command table, and a
// reload can replace the document meanwhile, so their commits (math_popover.hpp,
// source_popover.hpp) check the target again before they send anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/fields/text_area.hpp"
#include "core/model/block_id.hpp"
#include "view/editor/view_state.hpp"
#include "view/math/layout.hpp"
#include "view/rect.hpp"

namespace morv::ui {

// What kind of block the edit-source sheet edits; a commit finds it unchanged or drops the edit.
enum class SourceKind : std::uint8_t { Image, FootnoteContainer, FencedEmbed };

struct SourcePopover {
    TextArea area;
    BlockId block;
    std::string initial_text;               // the area's text when it opened
    std::optional<std::string> kind_label;  // none for an image, "Markdown", or the embed's info
    SourceKind kind = SourceKind::FencedEmbed;
};

struct MathPopover {
    TextArea area;
    std::string opened_tex;  // the TeX it was opened with
    MathHost target;         // the math block or the inline formula it edits
    bool display = false;
    std::optional<Rect> anchor;
    std::shared_ptr<const MathLayout> preview;
    std::string preview_text;
};

// A sheet over `text` (line ends made LF; the area drops other control characters), its caret at
// the end; the initial text is the area's, so an untouched sheet applies as Unchanged.
SourcePopover source_popover_state(std::string_view text, SourceKind kind, std::optional<std::string> kind_label,
                                   BlockId block);
// A popover over `tex` (line ends made LF), its caret at the end and its preview laid out.
MathPopover math_popover_state(std::string_view tex, MathHost target, bool display, std::optional<Rect> anchor);

// A block target, or an inline formula in display style.
bool math_display_style(const MathPopover& popover);
bool math_block_target(const MathPopover& popover);
// Lays the preview out again when the text differs from the previewed one (16.5 points in
// display style, else 15, without the formula cache); true when it did.
bool refresh_math_preview(MathPopover& popover);

}  // namespace morv::ui
