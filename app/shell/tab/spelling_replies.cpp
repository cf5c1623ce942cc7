// The checker's replies on the main thread: suggestions open the menu that waits for them; a
// request's answer is matched with the request in flight, its ranges mapped onto the field and
// installed in the tab that asked, which may have moved to another window or gone.
#include "app/shell/events.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/spell/passes.hpp"
#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "core/spell_check/text_checks.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {

namespace {

void apply_suggestions(EditorApp& app, const AppEvent::Spelling::Suggestions& reply) {
    for (auto& [id, window] : app.windows) {
        if (!window.chrome || !window.chrome->panels().pending_spell_request || window.chrome->panels().pending_spell_request->id != reply.id)
            continue;
        const EditorTab& tab = window.active();
        ui::SpellTarget current;
        current.tab = tab.id().value;
        current.window = id.value;
        current.doc_version = tab.engine().document().revision();
        const bool can_learn = word_char_info(window.chrome->panels().pending_spell_request->target.word);
        if (ui::apply_spell_suggestions(*window.chrome, reply.id, current, reply.words, can_learn))
            request_window_redraw(window);
        return;
    }
}

void apply_results(EditorApp& app, const SpellResultsEvent& event) {
    if (!app.spell)
        return;
    const std::optional<std::string> status_before = app.spell->status();
    const std::optional<SpellOutcome> outcome = finish_spell_request(*app.spell, event);
    // A failed request stops spelling; every window says so.
    if (app.spell->status() != status_before)
        publish_spell_status(app);
    if (!outcome)
        return;
    const std::optional<ReplyTab> found = find_reply_tab(app, outcome->tab.value);
    if (!found)
        return;
    EditorWindow& window = *app.find(found->window);
    EditorTab& tab = window.tabs[found->index];
    if (accept_spell_result(*outcome, *app.spell, tab.spelling, tab.view(), tab.engine().document()) != SpellAccept::Changed)
        return;
    if (found->index != window.tabs.active_index())
        return;
    // While a new pass is armed the redraw waits for it.
    if (tab.spelling.armed)
        tab.spelling.redraw_wanted = true;
    else
        request_window_redraw(window);
}

}  // namespace

void handle_spelling_reply(EditorApp& app, AppEvent::Spelling reply) {
    if (const auto* suggestions = std::get_if<AppEvent::Spelling::Suggestions>(&reply.reply))
        apply_suggestions(app, *suggestions);
    else
        apply_results(app, std::get<SpellResultsEvent>(reply.reply));
}

}  // namespace morv
