/*
 * Decides what keys, typed text, commands, presses and drags do to the interface, and answers with
 * actions for the shell or with word that the input was not taken. Keys go by the panel that
 * `ModalStack` names as key owner, while presses are tested against the hit regions and widget
 * rectangles of the last build. Text changes in the single-line fields end in `after_field_edit`,
 * which redraws and lets the owning panel follow. A press on a scale slider leaves its track in
 * the chrome for `drag_pointer` to continue from.
 */
#include "app/ui/chrome/input_routing.hpp"

#include "app/ui/chrome/link_apply.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/panels/popover_openers.hpp"

#include "base/overloaded.hpp"
#include "app/ui/chrome/modal_stack.hpp"
#include "app/ui/panels/popover_ops.hpp"
#include "app/ui/drawer/controls.hpp"
#include "app/ui/drawer/format_actions.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "app/ui/settings/settings.hpp"
#include "app/ui/pill/chrome_pill.hpp"
#include "base/utf8.hpp"

namespace morv::ui {

namespace {

// The left and top edges belong to the rectangle, the right and bottom ones do not, so neighbours
// that share an edge never both match. With x 10 and width 20, 10 is inside and 30 is not. An
// absent rectangle contains nothing.
bool inside(const std::optional<Rect>& r, float x, float y) {
    return r && x >= r->x && x < r->x + r->width && y >= r->y && y < r->y + r->height;
}

UiResponse taken() { return UiResponse::taken_with(); }
UiResponse passed() { return UiResponse::none(); }
// A key a panel has no use for: meant for the command table when it carries Ctrl.
UiResponse unused(const ChromeKey& key) { return key.command ? passed() : taken(); }

bool find_focused(const Chrome& chrome) { return chrome.panels().find_bar && chrome.panels().find_bar->focused; }

// Nothing of the interface open: the slash key, Return on a chart or formula, Escape.
UiResponse document_interface_key(Chrome& chrome, const ChromeKey& key, const Document& document,
                                  const Selection& selection, const EditorSnapshot& snapshot) {
    if (slash_opens_block_filter(key, snapshot, selection)) {
        open_block_filter(chrome, snapshot);
        return taken();
    }
    // Return with Ctrl or Shift, or over a selected range, is left to the document.
    if (key.name == KeyName::Enter && !key.command && !key.shift && selection.is_collapsed()) {
        // The source editor may decline to open; Return then goes on to the document instead of
        // being lost.
        if (snapshot.caret_kind.is<CaretKind::FencedEmbed>())
            return open_source_editor(chrome, document, selection.focus.block) ? taken() : passed();
        if (snapshot.caret_kind.is<CaretKind::MathBlock>())
            return UiResponse::taken_with({UiAction{UiAction::RunCommand{CommandKind::EditMath}}});
        return passed();
    }
    // Each Escape undoes one thing: first the pill's menu, then the find bar, then the pill over
    // the current selection. Only when none of them applies does the key pass on.
    if (key.name == KeyName::Escape) {
        if (chrome.close_pill_menu())
            return taken();
        if (chrome.panels().find_bar) {
            close_find_bar(chrome);
            return taken();
        }
        // The dismissed selection is remembered, so a second Escape on the same selection passes,
        // while a different selection can have its pill dismissed afresh.
        if (!selection.is_collapsed() && chrome.panels().pill_dismissed_for != selection) {
            chrome.panels().pill_dismissed_for = selection;
            chrome.bump();
            return taken();
        }
    }
    return passed();
}

// The topmost region under the point.
const HitRegion* region_at(const Chrome& chrome, float x, float y) {
    // Later regions lie over earlier ones, hence the backward walk. The returned pointer refers
    // into `hit_regions` and holds only until that vector changes.
    for (auto it = chrome.hit_regions.rbegin(); it != chrome.hit_regions.rend(); ++it)
        if (inside(it->rect, x, y))
            return &*it;
    return nullptr;
}

// A drawer control: the slider sets the scale and starts its drag; everything else acts through
// the drawer and the shell.
// `lists_open`: the font and theme lists were open before the press closed them, so that their
// own drop-down closes a list instead of opening it again.
UiResponse press_drawer(Chrome& chrome, const Document& document, const EditorSnapshot& snapshot,
                        const HitTarget& target, float x, float y, std::pair<bool, bool> lists_open) {
    const std::optional<DrawerAction> action = drawer_action_of(target);
    if (!action)
        return taken();
    if (auto edits = format_actions(*action, document, snapshot))
        return UiResponse::taken_with(std::move(*edits));
    if (std::holds_alternative<drawer_action::OpenTablePicker>(*action)) {
        if (snapshot.plain)
            return taken();
        // The picker opens beside the drawer's body, level with the chip.
        const HitRegion* region = region_at(chrome, x, y);
        // One point inside the drawer's left edge when its rectangle is known, otherwise the
        // pressed region's left edge, otherwise the pointer. A drawer at x 900 gives an anchor at
        // 901, one point wide.
        const float left = chrome.widgets.drawer ? chrome.widgets.drawer->x + 1 : region ? region->rect.x : x;
        const Rect anchor = region ? Rect{left, region->rect.y, 1, region->rect.height} : Rect{left, y, 1, 1};
        open_table_picker(chrome, anchor);
        return taken();
    }
    if ((std::holds_alternative<drawer_action::ToggleFontList>(*action) && lists_open.first) ||
        (std::holds_alternative<drawer_action::ToggleThemeList>(*action) && lists_open.second)) {
        chrome.drawer.font_list_open = chrome.drawer.theme_list_open = false;
        return taken();
    }
    if (std::holds_alternative<drawer_action::Scale>(*action)) {
        const HitRegion* region = region_at(chrome, x, y);
        if (!region)
            return taken();
        const std::uint16_t value = scale_value_at(x, region->rect.x, region->rect.width);
        // The track's position and width are kept with the drag, so `drag_pointer` needs no hit
        // region and goes on working when the pointer leaves the track. The leading false marks
        // the drawer's slider, not the one in the settings window.
        chrome.slider = SliderDrag{false, value, region->rect.x, region->rect.width};
        return UiResponse::taken_with({UiAction{UiAction::SetFontScale{value}}});
    }
    const DrawerEffect effect = perform_drawer_action(chrome.drawer, document, *action);
    if (effect.close_table_picker)
        chrome.panels().table_popover.reset();
    return UiResponse::taken_with(drawer_effect_actions(effect));
}

}  // namespace

bool has_open_overlay(const Chrome& chrome) {
    return ModalStack::of(chrome).holds_keys();
}

// More than a question: it drops a waiting spelling request and may close the spelling menu, so
// call it when text is really about to be entered, not merely to look.
bool captures_keyboard(Chrome& chrome) {
    chrome.panels().pending_spell_request.reset();
    const std::optional<Panel> owner = ModalStack::of(chrome).key_owner();
    if (owner == Panel::SpellMenu) {
        // Typing closes the menu and goes on to the document.
        chrome.panels().menu.reset();
        chrome.bump();
        // With the menu gone the find bar could own the keyboard and swallow the following
        // characters, so it gives up the focus as well.
        if (find_focused(chrome)) {
            chrome.panels().find_bar->focused = false;
            chrome.bump();
        }
        return false;
    }
    return owner.has_value();
}

bool dismiss_transient(Chrome& chrome) {
    bool was = false;
    if (chrome.panels().hover_status) {
        chrome.panels().hover_status.reset();
        chrome.bump();
        was = true;
    }
    // Dropping a waiting request does not make the result true, because nothing visible has
    // closed.
    chrome.panels().pending_spell_request.reset();
    if (chrome.panels().menu) {
        chrome.panels().menu.reset();
        chrome.bump();
        was = true;
    }
    return was;
}

bool close_menu(Chrome& chrome) {
    chrome.panels().pending_spell_request.reset();
    if (!chrome.panels().menu)
        return false;
    chrome.panels().menu.reset();
    chrome.bump();
    return true;
}

// Text in the source and math popovers is discarded, not applied. Both kinds of drag end too, or
// later pointer motion could still change the scale or reach for a text area that is gone.
void close_popovers(Chrome& chrome) {
    chrome.close_transients();
    chrome.panels().source_popover.reset();
    chrome.panels().math_popover.reset();
    chrome.panels().text_drag = TextDrag::None;
    chrome.slider.reset();
    chrome.panels().pill_dismissed_for.reset();
    chrome.bump();
}

bool clear_hover(Chrome& chrome) { return chrome.clear_hover(); }

int cursor_at(const Chrome& chrome, float x, float y) {
    auto target = hit_test(chrome.hit_regions, x, y);
    if (!target)
        return 2;
    // The result is 2 where no region lies under the point, 0 over blockers and inert settings
    // controls, and 1 over everything else that can be pressed.
    switch (target->kind) {
    case HitKind::Bar:
    case HitKind::WindowDrag:
    case HitKind::PanelArea: return 0;
    case HitKind::ExportControl: return target->a == 0 ? 0 : 1;
    case HitKind::SettingsControl: return settings_inert(*target) ? 0 : 1;
    default: return 1;
    }
}

bool press_starts_window_drag(const Chrome& chrome, float x, float y) {
    auto target = hit_test(chrome.hit_regions, x, y);
    if (!target || target->kind != HitKind::WindowDrag)
        return false;
    // A drag region alone is not enough: the open panels can forbid moving the window.
    return !ModalStack::of(chrome).blocks_window_drag();
}

void dismiss_on_document_click(Chrome& chrome) {
    bool changed = false;
    auto close = [&](auto& panel) {
        if (panel) {
            panel.reset();
            changed = true;
        }
    };
    close(chrome.panels().block_filter);
    close(chrome.panels().link_field);
    close(chrome.panels().table_popover);
    chrome.close_pill_menu();
    if (chrome.panels().find_bar) {
        // An empty find bar closes, while one with a query stays open and only loses the keyboard,
        // so the search is kept.
        if (chrome.panels().find_bar->query.text().empty()) {
            chrome.panels().find_bar.reset();
            changed = true;
        } else if (chrome.panels().find_bar->focused) {
            chrome.panels().find_bar->focused = false;
            changed = true;
        }
    }
    // One redraw covers all the panels closed above. The pill's menu is not counted in `changed`,
    // as its own operation redraws.
    if (changed)
        chrome.bump();
}

UiResponse handle_key(Chrome& chrome, const ChromeKey& key, const Document& document, const Selection& selection,
                      const EditorSnapshot& snapshot) {
    // Read before the reset below. Any key cancels the waiting request, but only Escape is used up
    // by that; other keys go on to their usual owner.
    const bool had_request = chrome.panels().pending_spell_request.has_value();
    chrome.panels().pending_spell_request.reset();
    if (had_request && key.name == KeyName::Escape)
        return taken();

    const std::optional<Panel> owner = ModalStack::of(chrome).key_owner();
    if (!owner)
        return document_interface_key(chrome, key, document, selection, snapshot);
    switch (*owner) {
    case Panel::SourcePopover: return source_popover_handle_key(chrome, key, document);
    case Panel::MathPopover: return math_popover_handle_key(chrome, key, document);
    // The modal panels: their own controls come with them; Escape closes.
    case Panel::ExportDialog:
    case Panel::Settings:
        // Plain Return presses the dialog's Export button. With Ctrl it falls to the check below
        // and is passed on to the command table.
        if (*owner == Panel::ExportDialog && key.name == KeyName::Enter && !key.command)
            return export_dialog_control(chrome, export_control::EXPORT, 0);
        if (key.name != KeyName::Escape)
            return unused(key);
        if (*owner == Panel::ExportDialog)
            chrome.export_dialog.reset();
        else
            chrome.settings.reset();
        chrome.bump();
        return taken();
    case Panel::Palette: return palette_handle_key(chrome, key);
    case Panel::TablePopover: return table_picker_handle_key(chrome, key);
    case Panel::LinkField:
        if (key.name == KeyName::Escape) {
            chrome.panels().link_field.reset();
            chrome.bump();
            return taken();
        }
        if (key.name == KeyName::Enter)
            return apply_link_field(chrome);
        switch (chrome.panels().link_field->field.handle_key(key)) {
        case FieldResult::Changed: return after_field_edit(chrome, document, selection);
        // A key the field used without changing its text is still redrawn, but skips
        // `after_field_edit`, so the link field's `invalid` mark stays as it was.
        case FieldResult::Unchanged: chrome.bump(); return taken();
        case FieldResult::NotHandled: break;
        }
        return unused(key);
    case Panel::SpellMenu: return spell_menu_handle_key(chrome, key);
    case Panel::FindBar: return find_bar_handle_key(chrome, key, document, selection);
    case Panel::BlockFilter: return block_filter_handle_key(chrome, key);
    // These two can own the keys yet have no key handling of their own. The document's handler
    // serves them, and there Escape closes the pill's menu.
    case Panel::PillMenu:
    case Panel::DrawerList: break;
    }
    return document_interface_key(chrome, key, document, selection, snapshot);
}

InputField* focused_field(Chrome& chrome) {
    // `DrawerList` merely stands in for no owner, since both end in the default case. The
    // dereferences below rely on the stack naming a panel only while it is open, and the returned
    // pointer dies with that panel.
    switch (ModalStack::of(chrome).key_owner().value_or(Panel::DrawerList)) {
    case Panel::Palette: return &chrome.window_panels().command_palette->query;
    case Panel::LinkField: return &chrome.panels().link_field->field;
    case Panel::FindBar: return &chrome.panels().find_bar->query;
    case Panel::BlockFilter: return &chrome.panels().block_filter->query;
    default: return nullptr;  // the modal panels edit with their own widgets
    }
}

std::string single_line_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Repaired first, so that the loop decodes valid UTF-8 and copies whole characters.
    const std::string valid = utf8::repair(text);
    for (std::size_t i = 0; i < valid.size();) {
        auto d = utf8::decode(valid, i);
        // Tabs and line breaks become one space each and other control characters vanish. So a tab
        // between two words leaves one space, but a carriage return with a line feed leaves two.
        if (d.cp == U'\t' || d.cp == U'\n' || d.cp == U'\r')
            out += ' ';
        else if (!(d.cp < 0x20 || (d.cp >= 0x7f && d.cp <= 0x9f)))
            out.append(valid, i, d.size);
        i += d.size;
    }
    return out;
}

// Call it after every change to a field's text and while its panel is still open, because it looks
// up the key owner to choose the follow-up.
UiResponse after_field_edit(Chrome& chrome, const Document& document, const Selection& selection) {
    chrome.bump();
    const std::optional<Panel> owner = ModalStack::of(chrome).key_owner();
    if (!owner)
        return passed();
    switch (*owner) {
    case Panel::Palette: return after_palette_edit(chrome);
    // An edit withdraws the mark left by an earlier attempt to apply the link.
    case Panel::LinkField: chrome.panels().link_field->invalid = false; return taken();
    case Panel::FindBar: return after_find_edit(chrome, document, selection);
    case Panel::BlockFilter: return after_block_filter_edit(chrome);
    default: return taken();
    }
}

UiResponse insert_field_text(Chrome& chrome, std::string_view text, const Document& document,
                             const Selection& selection) {
    // A popover's text area gets the text as it came, line breaks included; the single-line fields
    // below get it flattened.
    if (open_popover_area(chrome)) {
        insert_popover_text(chrome, text);
        return taken();
    }
    InputField* field = focused_field(chrome);
    // Text is taken even without a field to hold it, so typing over a panel such as the settings
    // window does not land in the document.
    if (!field)
        return taken();
    field->insert(single_line_text(text));
    return after_field_edit(chrome, document, selection);
}

std::variant<UiResponse, EditCommand> route_text_input(Chrome& chrome, std::string_view text, const Document& document,
                                                       const Selection& selection) {
    // This may close the spelling menu before the text goes on. The command returned below is not
    // applied here; that is left to the caller.
    if (captures_keyboard(chrome))
        return insert_field_text(chrome, text, document, selection);
    return EditCommand{EditCommand::InsertText{std::string(text)}};
}

std::optional<std::string> copy_field_selection(Chrome& chrome) {
    InputField* field = focused_field(chrome);
    if (!field || !field->has_selection())
        return std::nullopt;
    return std::string(field->selected_text());
}

void select_all_in_field(Chrome& chrome) {
    if (TextArea* area = open_popover_area(chrome)) {
        // The text area is sent a Ctrl+A, so selecting by command and by key take the same path.
        area->handle_key(ChromeKey::typed("a", true));
        chrome.bump();
        return;
    }
    InputField* field = focused_field(chrome);
    if (!field)
        return;
    // The order matters: the first call drops any selection and sets its start, the second extends
    // to the end and leaves the caret there.
    field->place_caret(0, false);
    field->place_caret(field->text().size(), true);
    chrome.bump();
}

UiResponse field_undo_redo(Chrome& chrome, bool redo, const Document& document, const Selection& selection) {
    if (TextArea* area = open_popover_area(chrome)) {
        if (redo ? area->redo() : area->undo())
            after_popover_edit(chrome);
        // Taken even when there was nothing to undo, so that the command does not go on to change
        // the document behind the popover.
        return taken();
    }
    if (InputField* field = focused_field(chrome)) {
        const bool changed = redo ? field->redo() : field->undo();
        if (changed)
            return after_field_edit(chrome, document, selection);
    }
    return taken();
}

std::optional<UiResponse> field_command(Chrome& chrome, const Command& command, const Document& document,
                                        const Selection& selection) {
    using enum CommandKind;
    const CommandKind kind = command.kind();
    // An absent result lets the command run as usual, a present one means the interface has
    // answered or swallowed it. The checks run from the most restrictive panel to the least, and
    // the export dialog lets only Quit through.
    if (chrome.export_dialog)
        return kind == Quit ? std::nullopt : std::optional(taken());
    if (chrome.panels().source_popover || chrome.panels().math_popover) {
        if (kind == Undo || kind == Redo)
            return field_undo_redo(chrome, kind == Redo, document, selection);
        if (kind == SelectAll) {
            select_all_in_field(chrome);
            return taken();
        }
        if (kind == Quit)
            return std::nullopt;
        // The math popover lets the tab commands through, while the edit-source sheet swallows
        // them.
        if (chrome.panels().math_popover && (kind == CloseTab || kind == NextTab || kind == PrevTab || kind == SwitchTab))
            return std::nullopt;
        return taken();
    }
    const bool only_unfocused_find = !has_open_overlay(chrome) && !chrome.settings;
    if (only_unfocused_find)
        return std::nullopt;
    // An open settings window admits only the commands listed here; Undo and Redo are swallowed
    // too and never reach a field below.
    if (chrome.settings) {
        switch (kind) {
        case NewTab:
        case NewDocument:
        case Open:
        case CloseTab:
        case CloseWindow:
        case Quit:
        case Settings: return std::nullopt;
        default: return taken();
        }
    }
    // These are decided before the palette check, so they behave alike with the palette open or
    // closed. With it open, every command not settled here is swallowed at the end.
    switch (kind) {
    case Quit:
    case Find:
    case FindNext:
    case FindPrevious:
    case CommandPalette: return std::nullopt;
    case Undo:
    case Redo: return field_undo_redo(chrome, kind == Redo, document, selection);
    default: break;
    }
    if (!chrome.window_panels().command_palette) {
        switch (kind) {
        case NewTab:
        case NewDocument:
        case Open:
        case Save:
        case SaveAs:
        case ExportPdf:
        case ExportDocx:
        case CloseTab:
        case CloseWindow:
        case Settings: return std::nullopt;
        default: break;
        }
        // Relies on the order of the enumerators: everything from `ToggleDrawer` to `SwitchTab`
        // passes except the four named. A command added between them passes too unless it is
        // excluded here.
        const auto n = std::uint8_t(kind);
        if (n >= std::uint8_t(ToggleDrawer) && n <= std::uint8_t(SwitchTab) && kind != ToggleAutoClosePairs &&
            kind != ToggleRemoteImages && kind != ToggleHotExit && kind != MergeAllWindows)
            return std::nullopt;
    }
    return taken();
}

UiResponse press_at(Chrome& chrome, bool shift, unsigned clicks, const Document& document, const Selection& selection,
                    const EditorSnapshot& snapshot, float x, float y) {
    chrome.panels().pending_spell_request.reset();
    auto target = hit_test(chrome.hit_regions, x, y);
    // Blockers give no pressed feedback, but `target` itself is kept and the press is still
    // handled below.
    const bool blocker = !target || target->kind == HitKind::Bar || target->kind == HitKind::WindowDrag ||
                         target->kind == HitKind::PanelArea ||
                         (target->kind == HitKind::ExportControl && target->a == 0);
    chrome.record_press(blocker ? std::nullopt : target);
    // Cleared before anything else is decided, so a text drag left from an earlier press cannot be
    // continued by this one.
    chrome.panels().text_drag = TextDrag::None;

    // The export dialog, the edit-source sheet and the settings window each return from here, so a
    // press over them closes and reaches nothing underneath.
    if (chrome.export_dialog) {
        if (target && target->kind == HitKind::ExportControl)
            return export_dialog_control(chrome, target->a, target->b);
        return taken();
    }
    if (chrome.panels().source_popover) {
        // A press that hits no region is treated like one on the sheet's plain area and is
        // swallowed.
        switch (target ? target->kind : HitKind::PanelArea) {
        case HitKind::SourceText: press_popover_text(chrome, HitKind::SourceText, shift, clicks, x, y); break;
        case HitKind::SourceApply: return apply_source_sheet(chrome, document);
        case HitKind::SourceCancel:
        case HitKind::SourceClose: return close_source_sheet(chrome);
        default: break;  // the scrim and the sheet take the rest
        }
        return taken();
    }
    if (chrome.settings)
        return press_settings(chrome, target, x, y);

    // Close what the press does not belong to.
    if (chrome.panels().find_bar && !inside(chrome.widgets.find_box, x, y) &&
        !(target && target->kind == HitKind::RunCommand && target->command == Command(CommandKind::Find)) &&
        !chrome.window_panels().command_palette) {
        // The Find button is exempt from this step, so its command meets the bar as the user left
        // it.
        if (chrome.panels().find_bar->query.text().empty())
            chrome.panels().find_bar.reset();
        else
            chrome.panels().find_bar->focused = false;
        chrome.bump();
    }
    if (chrome.panels().table_popover && !inside(chrome.widgets.table_popover, x, y)) {
        chrome.panels().table_popover.reset();
        chrome.bump();
        // Pressing the drawer's Insert Table control while the popover is open only closes it.
        // Without this return the press would go on to `press_drawer` and open it again.
        if (target && target->kind == HitKind::Drawer && target->drawer.command == Command(CommandKind::InsertTable))
            return taken();
    }
    if (chrome.panels().math_popover) {
        if (inside(chrome.widgets.math_box, x, y)) {
            if (target && target->kind == HitKind::MathApply)
                return commit_math_popover(chrome, document);
            if (target && target->kind == HitKind::MathText)
                press_popover_text(chrome, HitKind::MathText, shift, clicks, x, y);
            return taken();
        }
        // A press outside the box drops the formula's edits, and then goes on to whatever lies
        // under the pointer.
        chrome.panels().math_popover.reset();
        chrome.bump();
    }
    if (chrome.panels().menu) {
        if (inside(chrome.widgets.spell_menu, x, y)) {
            if (target && target->kind == HitKind::SpellingRow)
                return choose_menu_row(chrome, target->a, target->b);
            return taken();
        }
        chrome.panels().menu.reset();
        chrome.bump();
    }
    if (chrome.window_panels().command_palette && !inside(chrome.widgets.palette_box, x, y)) {
        chrome.window_panels().command_palette.reset();
        chrome.bump();
        // Unlike the smaller panels, the palette uses up the press that closes it, so nothing
        // behind it is triggered.
        return taken();
    }
    if (chrome.panels().block_filter && !inside(chrome.widgets.filter_box, x, y)) {
        chrome.panels().block_filter.reset();
        chrome.bump();
    }
    if (chrome.panels().link_field && !inside(chrome.widgets.link_box, x, y)) {
        chrome.panels().link_field.reset();
        chrome.bump();
    }
    const std::pair<bool, bool> lists_open{chrome.drawer.font_list_open, chrome.drawer.theme_list_open};
    if (chrome.drawer.font_list_open || chrome.drawer.theme_list_open) {
        close_lists_outside(chrome.drawer, x, y);
        chrome.bump();
    }
    if (chrome.pill_menu() && !(target && keeps_pill_menu(*target)))
        chrome.close_pill_menu();
    // A press on the document passes on even when it has just closed panels above, so one click
    // both closes them and places the caret.
    if (!target)
        return passed();

    // `record_press` raises no redraw itself; this one lets the pressed state be drawn.
    chrome.bump();
    // The pill sees the target first. An absent answer means the target is not one it handles, and
    // the switch below decides.
    if (auto pill = press_pill(chrome, *target, snapshot))
        return *pill;
    switch (target->kind) {
    case HitKind::Drawer: return press_drawer(chrome, document, snapshot, *target, x, y, lists_open);
    case HitKind::Tab: return UiResponse::taken_with({UiAction{UiAction::SwitchTab{std::size_t(target->index)}}});
    case HitKind::CloseTab: return UiResponse::taken_with({UiAction{UiAction::CloseTabAt{std::size_t(target->index)}}});
    case HitKind::RunCommand:
        // The find bar's arrows are handled here instead of being sent on as commands, because the
        // step gives a selection for the document directly. With no match the press is simply
        // taken.
        if (target->command == Command(CommandKind::FindNext) || target->command == Command(CommandKind::FindPrevious)) {
            auto next = step_find_match(chrome, target->command == Command(CommandKind::FindNext), document, selection);
            if (next)
                return UiResponse::taken_with({UiAction{UiAction::Edit{EditCommand::SetSelection{*next}}}});
            return taken();
        }
        return UiResponse::taken_with({UiAction{UiAction::RunCommand{target->command}}});
    case HitKind::OpenBlockFilter: open_block_filter(chrome, snapshot); return taken();
    case HitKind::PaletteRow: return palette_press_row(chrome, std::size_t(target->index));
    case HitKind::SlashRow: return commit_block_filter(chrome, std::size_t(target->index));
    case HitKind::FindText:
        // The find bar can be open without the keyboard, so a press on its text must give the
        // focus back before typing reaches it.
        if (chrome.panels().find_bar)
            chrome.panels().find_bar->focused = true;
        place_field_caret(chrome, FieldKind::Find, shift, x);
        return taken();
    case HitKind::PaletteText: place_field_caret(chrome, FieldKind::Palette, shift, x); return taken();
    case HitKind::BlockFilterText: place_field_caret(chrome, FieldKind::BlockFilter, shift, x); return taken();
    case HitKind::LinkText: place_field_caret(chrome, FieldKind::Link, shift, x); return taken();
    case HitKind::FindCaseToggle: return toggle_find_case(chrome, document, selection);
    case HitKind::FindClose: close_find_bar(chrome); return taken();
    case HitKind::TableAddRow: return UiResponse::taken_with({UiAction{UiAction::RunCommand{CommandKind::RowBelow}}});
    case HitKind::TableAddColumn:
        return UiResponse::taken_with({UiAction{UiAction::RunCommand{CommandKind::ColumnRight}}});
    case HitKind::InsertTable: return table_picker_choose(chrome, target->a, target->b);
    case HitKind::KeepMine: return UiResponse::taken_with({UiAction{UiAction::KeepMine{}}});
    case HitKind::ReloadFromDisk: return UiResponse::taken_with({UiAction{UiAction::ReloadFromDisk{}}});
    case HitKind::ExportCancel: return UiResponse::taken_with({UiAction{UiAction::CancelExport{}}});
    // Whatever remains, such as bars and panel backgrounds, takes the press so that it does not
    // fall through to the document.
    default: return taken();
    }
}

void place_field_caret(Chrome& chrome, FieldKind kind, bool extend, float x) {
    // Labels are looked up by text and style together, so these must equal the styles the fields
    // are drawn with. On a mismatch the lookup finds nothing and the press does not move the
    // caret.
    static constexpr LabelStyle QUERY{14, 400, 20}, FIELD{13, 450, 19};
    InputField* field = nullptr;
    std::optional<Rect> text_rect;
    LabelStyle style = FIELD;
    switch (kind) {
    case FieldKind::Palette:
        if (chrome.window_panels().command_palette)
            field = &chrome.window_panels().command_palette->query;
        text_rect = chrome.widgets.palette_text;
        style = QUERY;
        break;
    case FieldKind::Link:
        if (chrome.panels().link_field)
            field = &chrome.panels().link_field->field;
        text_rect = chrome.widgets.link_text;
        break;
    case FieldKind::Find:
        if (chrome.panels().find_bar)
            field = &chrome.panels().find_bar->query;
        text_rect = chrome.widgets.find_text;
        break;
    case FieldKind::BlockFilter:
        if (chrome.panels().block_filter)
            field = &chrome.panels().block_filter->query;
        text_rect = chrome.widgets.filter_text;
        break;
    }
    // The field comes from the current state but the rectangle from the last build, so either can
    // be absent without the other.
    if (!field || !text_rect)
        return;
    auto label = chrome.label_cache.find(field->text(), style);
    if (!label)
        return;
    // Converts the pointer to a position within the whole text, including the part scrolled out of
    // view. With x 130, the text at 100 and a scroll of 40, the hit is at 70. Half the line height
    // keeps it on the single line.
    const auto hit = label->hit(x - text_rect->x + field->scroll(), label->line_height() * 0.5f);
    std::size_t offset = std::min(hit.offset, field->text().size());
    // The caret must never split a multi-byte character, so an offset inside one falls back to the
    // end of the text.
    if (!utf8::is_boundary(field->text(), offset))
        offset = field->text().size();
    field->place_caret(offset, extend);
    chrome.bump();
}

UiResponse drag_pointer(Chrome& chrome, float x, float y) {
    if (chrome.panels().text_drag == TextDrag::None && !chrome.slider)
        return passed();
    // A slider drag goes before a text drag when both are set. Only the horizontal position counts
    // for it.
    if (!chrome.slider) {
        drag_popover_text(chrome, x, y);
        return taken();
    }
    SliderDrag& drag = *chrome.slider;
    const std::uint16_t value = scale_value_at(x, drag.track_x, drag.track_width);
    // Motion that rounds to the same scale sends no action and causes no redraw.
    if (value == drag.value)
        return taken();
    drag.value = value;
    chrome.bump();
    // The flag set at the press tells the two sliders apart. The settings window holds its own
    // copy of the preferences, which is updated here so it agrees with the action sent, but only
    // if the window is still open.
    if (drag.settings) {
        if (chrome.settings)
            chrome.settings->preferences.font_scale = value;
        return UiResponse::taken_with(
            {UiAction{UiAction::ApplySetting{SettingChange::of(SettingChange::Kind::FontScale, value)}}});
    }
    return UiResponse::taken_with({UiAction{UiAction::SetFontScale{value}}});
}

}  // namespace morv::ui
