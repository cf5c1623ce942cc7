/*
 * Builds the opening state of the two popovers from normalised text and decides when the formula
 * preview must be laid out again.
 */
#include "app/ui/panels/popovers/popovers.hpp"

#include "core/model/sanitize.hpp"

namespace morv::ui {

SourcePopover source_popover_state(std::string_view text, SourceKind kind, std::optional<std::string> kind_label,
                                   BlockId block) {
    const std::string normalised = normalize_line_endings(std::string(text));
    SourcePopover s{TextArea(normalised, normalised.size()), block, {}, std::move(kind_label), kind};
    s.initial_text = s.area.text();
    return s;
}

MathPopover math_popover_state(std::string_view tex, MathHost target, bool display, std::optional<Rect> anchor) {
    const std::string normalised = normalize_line_endings(std::string(tex));
    MathPopover m{TextArea(normalised, normalised.size()), {}, std::move(target), display, anchor, nullptr, {}};
    // Read back from the area, not from `tex`, so that characters the area dropped on the way in
    // do not count as an edit.
    m.opened_tex = m.area.text();
    refresh_math_preview(m);
    return m;
}

bool math_block_target(const MathPopover& popover) { return std::holds_alternative<BlockId>(popover.target.value); }

bool math_display_style(const MathPopover& popover) { return math_block_target(popover) || popover.display; }

bool refresh_math_preview(MathPopover& popover) {
    // A null preview forces the first layout: with empty TeX the text already equals the empty
    // `preview_text`, and the comparison alone would leave nothing to draw.
    if (popover.preview && popover.area.text() == popover.preview_text)
        return false;
    const bool display = math_display_style(popover);
    popover.preview = layout_formula(popover.area.text(), display ? 16.5f : 15.0f, display);
    popover.preview_text = popover.area.text();
    return true;
}

}  // namespace morv::ui
