/*
 * Connects the chrome's state to the stateless selection pill. On drawing, the placement and the
 * chrome's link field, menu byte and expanded flag are gathered into a SelectionPillState, and the
 * resulting rectangles are stored back in the chrome's widgets. On a press, the hit target either
 * changes that same chrome state, which the next drawing picks up, or becomes an edit returned as
 * a UiAction.
 */
#include "app/ui/pill/chrome_pill.hpp"

#include "app/ui/chrome/field_commands.hpp"
#include "app/ui/chrome/link_apply.hpp"
#include "app/ui/pill/block_styles.hpp"

namespace morv::ui {
namespace {

UiResponse toggle_menu(Chrome& chrome, PillMenu menu) {
    // Pressing the button of the open menu closes it; pressing another button replaces the open
    // menu, so at most one is open.
    if (pill_menu_of(chrome.pill_menu()) == menu)
        chrome.close_pill_menu();
    else
        chrome.open_pill_menu(std::uint8_t(menu));
    return UiResponse::taken_with();
}

UiResponse restyle(Chrome& chrome, std::uint64_t row, const EditorSnapshot& snapshot) {
    // The menu closes before the row is checked, so a stale row or a plain-text document still
    // closes it and counts as a handled press.
    chrome.close_pill_menu();
    const std::optional<EditCommand::SetBlockType> edit = block_style_edit(std::size_t(row));
    if (!edit || snapshot.plain)
        return UiResponse::taken_with();
    return UiResponse::taken_with({UiAction{UiAction::Edit{EditCommand{*edit}}}});
}

}  // namespace

PillDrawn draw_chrome_pill(Chrome& chrome, Painter& p, const PillPlacement& placement, float usable_width,
                           float window_height, bool caret_phase) {
    SelectionPillState state;
    state.has_style = placement.kind_row < BLOCK_STYLE_COUNT;
    // A kind_row of 13 or more means no style. The row is then set to 0 so that the state never
    // carries an index past the table.
    state.style_row = state.has_style ? placement.kind_row : 0;
    auto& link = chrome.panels().link_field;
    if (link) {
        // Pointer and mode are set together: the mode selects the link editor, and the editor
        // reads the field through the pointer. The pointer refers into the chrome's panels, so the
        // field must stay open while the pill is drawn.
        state.link_field = &link->field;
        state.link_mode = PillLinkMode{link->invalid};
    }
    state.has_link = placement.link.has_value();
    state.expanded = chrome.pill_expanded();
    state.caret_on = caret_phase;
    state.open_menu = pill_menu_of(chrome.pill_menu());
    state.marks = placement.marks;
    const PillDrawn drawn =
        draw_selection_pill(p, chrome.layout_tree, placement.rect, state, usable_width, window_height);
    chrome.widgets.link_box = drawn.pill;
    chrome.widgets.link_text = drawn.link_text;
    return drawn;
}

bool keeps_pill_menu(const HitTarget& target) {
    switch (target.kind) {
    case HitKind::StyleMenuToggle:
    case HitKind::HeadingMenuToggle:
    case HitKind::ListMenuToggle:
    case HitKind::BlockStyleRow: return true;
    default: return false;
    }
}

std::optional<UiResponse> press_pill(Chrome& chrome, const HitTarget& target, const EditorSnapshot& snapshot) {
    switch (target.kind) {
    case HitKind::StyleMenuToggle: return toggle_menu(chrome, PillMenu::AllStyles);
    case HitKind::HeadingMenuToggle: return toggle_menu(chrome, PillMenu::HeadingLevels);
    case HitKind::ListMenuToggle: return toggle_menu(chrome, PillMenu::Lists);
    case HitKind::BlockStyleButton:
    case HitKind::BlockStyleRow: return restyle(chrome, target.index, snapshot);
    case HitKind::LinkToggle:
        if (chrome.panels().link_field) {
            chrome.panels().link_field.reset();
            chrome.bump();
        } else {
            open_link_field(chrome, snapshot);
        }
        return UiResponse::taken_with();
    case HitKind::LinkApply:
        return apply_link_field(chrome);
    case HitKind::LinkRemove:
        // Without an open field the press is consumed but makes no edit, so the link is left
        // alone.
        if (!chrome.panels().link_field)
            return UiResponse::taken_with();
        chrome.panels().link_field.reset();
        chrome.bump();
        return UiResponse::taken_with({UiAction{UiAction::Edit{EditCommand::SetLink{std::nullopt}}}});
    // An empty answer, unlike an empty taken_with(), tells the caller that the target was not
    // handled here.
    default: return std::nullopt;
    }
}

}  // namespace morv::ui
