// Who consumes a key press, in a fixed order: the drawn interface, the footnote return on
// Escape, then the key map's action, which is dropped when it repeats the input method's last
// commit or when an interface overlay is open and it is no command.
#include "app/shell/editor_app.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/modal_stack.hpp"
#include "core/snapshot/snapshot.hpp"
#include "app/shell/tab/footnotes.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/keys.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

bool anything_open(const ui::Chrome& chrome) { return ui::ModalStack::of(chrome).anything_for_escape(); }

// Escape in a note goes back to the reference it was reached from.
bool footnote_escape(EditorWindow& window, Instant now) {
    auto note = note_of(window.active().engine().selection().focus);
    return note && footnote_target(window, *note, now);
}

}  // namespace

bool handle_key(EditorApp& app, EditorWindow& window, const window::KeyboardInput& key, Instant now) {
    ui::Chrome& chrome = *window.chrome;
    bool changed = false;
    if (chrome.panels().hover_status) {
        chrome.panels().hover_status.reset();
        chrome.bump();
        changed = true;
    }
    EditorTab& tab = window.active();
    // The drawn interface gets the first refusal.
    const auto named = chrome_key(key, window.modifiers());
    if (named) {
        const EditorSnapshot snapshot = snapshot::editor(tab.engine());
        ui::UiResponse response =
            ui::handle_key(chrome, *named, tab.engine().document(), tab.engine().selection(), snapshot);
        if (response.taken || !response.actions.empty()) {
            tab.engine().clear_input_rules();
            execute_ui_action(app, window, std::move(response), now);
            window.owe_frame();
            window.restart_caret(now);
            // Only typing into the document dims the interface; a field's own keys keep it.
            return true;
        }
    }
    if (named && named->name == ui::KeyName::Escape && !anything_open(chrome))
        if (footnote_escape(window, now))
            return true;

    auto action = key_action(key, window.modifiers(), tab.engine().document(), tab.engine().selection(),
                             window.tabs.size() > 1);
    if (!action)
        return changed;

    {
        auto* edit = std::get_if<KeyAction::Edit>(&action->value);
        auto* insert = edit ? edit->command.as<EditCommand::InsertText>() : nullptr;
        if (window.commit_echo.swallows(now, insert ? &insert->text : nullptr))
            return false;
    }
    if (ui::has_open_overlay(chrome) && !std::holds_alternative<KeyAction::RunCommand>(action->value))
        return false;
    execute_key_command(app, window, std::move(*action), now);
    return true;
}

void execute_key_command(EditorApp& app, EditorWindow& window, KeyAction action, Instant now) {
    ui::Chrome& chrome = *window.chrome;
    // Pointer drags end with the key; they arrive with pointer input.
    bool typing = false;
    if (auto* edit = std::get_if<KeyAction::Edit>(&action.value))
        typing = edit->command.is<EditCommand::InsertText>();
    if (typing)
        chrome.begin_typing_fade(now);
    handle_auto_pair(app, window, std::move(action), now);
}

}  // namespace morv
