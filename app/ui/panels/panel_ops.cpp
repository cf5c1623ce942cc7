/*
 * Gives the rest of the interface one call for each panel action, taking the whole chrome, and
 * forwards it to the panel's own overload with the slot that holds its state and the chrome's
 * redraw. Both share a name, so the argument types pick the panel's version and the call does not
 * recurse. The openers that fill a slot here keep one order: close_transients, then the slot, then
 * bump, so closing cannot take the new panel with it. Block filter choices go through
 * after_filter_choice before they reach the caller.
 */
#include "app/ui/panels/panel_ops.hpp"

#include "app/ui/chrome/modal_stack.hpp"

namespace morv::ui {

namespace {

// The Insert Table picker in the block filter's place.
UiResponse after_filter_choice(Chrome& chrome, BlockFilterChoice choice) {
    // The filter's own operation has already run, as it produced `choice`, so the picker opens
    // only after the filter is done with its slot.
    if (choice.wants_table_picker) {
        // The fixed place serves when the overlay inputs or their pill are absent. The pill's
        // rectangle is copied because open_table_picker closes panels before it uses the anchor.
        Rect anchor{80, 120, 1, 20};
        if (chrome.overlay_inputs() && chrome.overlay_inputs()->pill)
            anchor = chrome.overlay_inputs()->pill->rect;
        open_table_picker(chrome, anchor);
    }
    // A member of a parameter is not moved implicitly on return, so without std::move the response
    // would be copied.
    return std::move(choice.response);
}

}  // namespace

std::optional<Selection> open_find_bar(Chrome& chrome, const Document& document, const Selection& selection) {
    chrome.close_transients();
    return open_find_bar(chrome.panels().find_bar, chrome.redraw(), document, selection);
}

std::optional<Selection> step_find_match(Chrome& chrome, bool forward, const Document& document,
                                         const Selection& selection) {
    return step_find_match(chrome.panels().find_bar, chrome.redraw(), forward, document, selection);
}

UiResponse toggle_find_case(Chrome& chrome, const Document& document, const Selection& selection) {
    return toggle_find_case(chrome.panels().find_bar, chrome.redraw(), document, selection);
}

void close_find_bar(Chrome& chrome) { close_find_bar(chrome.panels().find_bar, chrome.redraw()); }

UiResponse find_bar_handle_key(Chrome& chrome, const ChromeKey& key, const Document& document,
                                  const Selection& selection) {
    return find_bar_handle_key(chrome.panels().find_bar, chrome.redraw(), key, document, selection);
}

UiResponse after_find_edit(Chrome& chrome, const Document& document, const Selection& selection) {
    return after_find_edit(chrome.panels().find_bar, chrome.redraw(), document, selection);
}

// The rows come from the context and the chrome's current recent list, so a list set while the
// palette was closed shows at the next opening.
void open_command_palette(Chrome& chrome, const CommandContext& context) {
    chrome.close_transients();
    chrome.panels().find_bar.reset();
    chrome.window_panels().command_palette = new_command_palette(context, chrome.recent_items);
    chrome.bump();
}

void toggle_command_palette(Chrome& chrome, const CommandContext& context) {
    if (chrome.window_panels().command_palette) {
        chrome.window_panels().command_palette.reset();
        chrome.bump();
        return;
    }
    open_command_palette(chrome, context);
}

void set_recent_labels(Chrome& chrome, RecentLabels labels) {
    // A null list becomes an empty one, so recent_items always holds a list after this call. It is
    // replaced before the rows are rebuilt, because build_command_rows is given it.
    chrome.recent_items = labels ? labels : std::make_shared<const std::vector<std::string>>();
    if (chrome.window_panels().command_palette) {
        build_command_rows(*chrome.window_panels().command_palette, chrome.recent_items);
        chrome.bump();
    }
}

UiResponse palette_handle_key(Chrome& chrome, const ChromeKey& key) {
    return palette_handle_key(chrome.window_panels().command_palette, chrome.redraw(), key);
}

UiResponse after_palette_edit(Chrome& chrome) { return after_palette_edit(chrome.window_panels().command_palette, chrome.redraw()); }

UiResponse palette_press_row(Chrome& chrome, std::size_t row) {
    return palette_press_row(chrome.window_panels().command_palette, chrome.redraw(), row);
}

void open_block_filter(Chrome& chrome, const EditorSnapshot& snapshot) {
    chrome.close_transients();
    chrome.panels().block_filter = new_block_filter(snapshot);
    chrome.bump();
}

// An item can be chosen by a commit or by a key, so this and block_filter_handle_key both pass
// through after_filter_choice; otherwise the Table item would work one way only.
UiResponse commit_block_filter(Chrome& chrome, std::optional<std::size_t> row) {
    return after_filter_choice(chrome, commit_block_filter(chrome.panels().block_filter, chrome.redraw(), row));
}

UiResponse after_block_filter_edit(Chrome& chrome) {
    return after_block_filter_edit(chrome.panels().block_filter, chrome.redraw());
}

UiResponse block_filter_handle_key(Chrome& chrome, const ChromeKey& key) {
    return after_filter_choice(chrome, block_filter_handle_key(chrome.panels().block_filter, chrome.redraw(), key));
}

void open_table_picker(Chrome& chrome, const Rect& anchor) {
    chrome.close_transients();
    chrome.panels().table_popover = new_table_picker(anchor);
    chrome.bump();
}

UiResponse table_picker_handle_key(Chrome& chrome, const ChromeKey& key) {
    return table_picker_handle_key(chrome.panels().table_popover, chrome.redraw(), key);
}

UiResponse table_picker_choose(Chrome& chrome, std::uint8_t columns, std::uint8_t rows) {
    return table_picker_choose(chrome.panels().table_popover, chrome.redraw(), columns, rows);
}

void table_picker_hover(Chrome& chrome, std::uint8_t columns, std::uint8_t rows) {
    table_picker_hover(chrome.panels().table_popover, chrome.redraw(), columns, rows);
}

bool await_spell_suggestions(Chrome& chrome, PendingSpellRequest request) {
    DocumentPanels& p = chrome.panels();
    return await_spell_suggestions(p.menu, p.pending_spell_request, chrome.redraw(), std::move(request));
}

bool apply_spell_suggestions(Chrome& chrome, std::uint64_t id, const SpellTarget& current,
                             const std::vector<std::string>& suggestions, bool can_learn) {
    // Looked up before close_transients runs, since closing panels could change what counts as
    // open.
    const ModalStack stack = ModalStack::of(chrome);
    const bool blocked = stack.open(Panel::Settings) || stack.open(Panel::Palette) ||
                         stack.open(Panel::ExportDialog) || stack.open(Panel::SourcePopover) ||
                         stack.open(Panel::TablePopover);
    // `blocked` is passed in rather than returned on early, so the pending request is still taken
    // out. With the table picker open, for example, no menu comes back, the picker stays and the
    // result is false.
    std::optional<SpellMenu> menu = answer_spell_request(chrome.panels().pending_spell_request, id, current,
                                                         suggestions, can_learn, blocked);
    if (!menu)
        return false;
    chrome.close_transients();
    chrome.panels().menu = std::move(menu);
    chrome.bump();
    return true;
}

// Consults no pending request and checks for no modal panel, so whether a menu may open now is the
// caller's decision.
void open_menu(Chrome& chrome, SpellTarget target, std::vector<std::string> suggestions, bool can_learn, Rect anchor) {
    chrome.close_transients();
    chrome.panels().menu = new_spell_menu(std::move(target), std::move(suggestions), can_learn, anchor);
    chrome.bump();
}

UiResponse choose_menu_row(Chrome& chrome, std::uint8_t kind, std::size_t index) {
    return choose_menu_row(chrome.panels().menu, chrome.redraw(), kind, index);
}

UiResponse spell_menu_handle_key(Chrome& chrome, const ChromeKey& key) {
    UiResponse r = spell_menu_handle_key(chrome.panels().menu, chrome.redraw(), key);
    std::optional<FindBar>& find = chrome.panels().find_bar;
    // A key the menu did not take goes on to the document, and a find field left focused would
    // still claim the keyboard. The bar stays open and loses only its focus; a key the menu took
    // leaves it focused.
    if (!r.taken && find && find->focused) {
        find->focused = false;
        chrome.bump();
    }
    return r;
}

}  // namespace morv::ui
