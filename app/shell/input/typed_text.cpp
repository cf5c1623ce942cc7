/*
 * Sends text to the chrome's field or to the document, and tells whether a key's text repeats a
 * recent commit. `deliver_text` offers the text to the chrome first; a `UiResponse` ends the
 * delivery there, otherwise the text becomes an edit command chosen by its origin.
 */
#include "app/shell/input/typed_text.hpp"

#include "app/shell/editor_app.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

constexpr auto ECHO_WINDOW = std::chrono::milliseconds(40);

}  // namespace

bool CommitEcho::swallows(window::Instant now, const std::string* typed) {
    auto commit = std::exchange(last_, std::nullopt);
    if (!commit || !typed)
        return false;
    // A commit at 100 ms swallows the same text at 140 ms but not at 141 ms; a `now` earlier than
    // the commit gives a negative span and swallows nothing.
    const auto since = now - commit->first;
    return *typed == commit->second && since >= std::chrono::nanoseconds(0) && since <= ECHO_WINDOW;
}

void deliver_text(EditorApp& app, window::EventLoop& loop, window::WindowId id, EditorWindow& window,
                  TextOrigin origin, std::string text, window::Instant now) {
    EditorTab& tab = window.active();
    // Tested before the chrome is asked, so a field is not offered empty text. Empty hook text, or
    // an empty commit with nothing marked, changes nothing and draws nothing.
    if (text.empty()) {
        // An empty commit ends the composition and types nothing.
        if (origin == TextOrigin::Composition && tab.engine().marked()) {
            apply_edit_command(window, EditCommand::UnmarkText{}, true, true, now, DispatchMode::Plain);
            render_after_key(app, loop, id, window);
        }
        return;
    }
    if (window.chrome) {
        auto routed =
            ui::route_text_input(*window.chrome, text, tab.engine().document(), tab.engine().selection());
        if (auto* response = std::get_if<ui::UiResponse>(&routed)) {
            execute_ui_action(app, window, std::move(*response), now);
            window.restart_caret(now);
            render_after_key(app, loop, id, window);
            return;
        }
        // Reached only when the chrome passed the text on, so the fade starts for typing that goes
        // to the document.
        window.chrome->begin_typing_fade(now);
    }
    EditCommand edit = origin == TextOrigin::Composition ? EditCommand{EditCommand::CommitText{std::move(text)}}
                                                         : EditCommand{EditCommand::InsertText{std::move(text)}};
    apply_edit_command(window, std::move(edit), true, true, now, DispatchMode::Plain);
    render_after_key(app, loop, id, window);
}

}  // namespace morv
