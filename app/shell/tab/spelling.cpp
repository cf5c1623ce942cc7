/*
 * Connects the spell checker to tabs, windows and the spelling menu. The event loop calls
 * schedule_spell_checks, which closes old checker documents, waits until the active tab is quiet,
 * then builds and submits one request and returns when it wants to run again. Each tab's state
 * carries a generation that grows with every reset; answers and menu targets made under an older
 * one no longer apply. Functions without access to the service park their document tags on the
 * tab, and the next scheduling step closes them.
 */
#include "app/shell/tab/spelling.hpp"

#include <algorithm>

#include "app/spell/passes.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "app/ui/paint/hit_target.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {

namespace {

// An empty value means no deadline, so it gives way to the other one. Comparing the optionals
// directly would rank empty as the earliest and lose the real deadline.
std::optional<Instant> earlier(std::optional<Instant> a, std::optional<Instant> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// A fresh state for the same tab: the next pass starts over and answers of the old one are
// refused. The tag it held, to be closed.
std::optional<spell::DocumentTag> reset_spell_state(TabSpellState& state) {
    // The tag and generation are read before the state is overwritten. The generation alone
    // survives, raised by one: from 4 the fresh state starts at 5, so anything stamped 4 can be
    // told apart even if the new document repeats the old revisions.
    const std::optional<spell::DocumentTag> tag = state.tag;
    const std::uint64_t generation = state.generation + 1;
    state = TabSpellState{};
    state.generation = generation;
    return tag;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border of two adjoining rectangles lies in just one.
bool inside(const Rect& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The pointer in points when it lies on the bare document: inside the viewport, off the scroll
// bar, under no part of the interface, with no drag in progress.
std::optional<std::pair<float, float>> document_pointer_position(const EditorWindow& window) {
    const std::optional<std::pair<float, float>> point = pointer_point(window);
    // The chrome is tested here because the hit regions are read through it next.
    if (!point || window.pointer.drag || !window.chrome)
        return std::nullopt;
    const auto [x, y] = *point;
    if (ui::hit_test(window.chrome->hit_regions, x, y))
        return std::nullopt;
    const EditorView& view = window.active().view();
    if (!inside(view.viewport(), x, y))
        return std::nullopt;
    // The scroll bar is tested on its own, because a point on it can still pass the viewport test.
    if (const auto bar = view.scrollbar(); bar && inside(bar->first, x, y))
        return std::nullopt;
    return point;
}

void close_menu_and_redraw(EditorWindow& window) {
    // Redraws only when a menu was really closed, so callers may use this freely on paths where
    // none is open.
    if (window.chrome && ui::close_menu(*window.chrome))
        request_window_redraw(window);
}

}  // namespace

// Says whether a request may be sent at this moment. A window out of sight, a pending redraw,
// marked text or a drag each hold it back, and scheduling asks again on a later step.
bool spell_check_allowed(const EditorWindow& window) {
    const EditorTab& tab = window.active();
    const Rect viewport = tab.view().viewport();
    return window.focused() && !window.occluded() && viewport.width > 0 && viewport.height > 0 &&
           !window.redraw_requested() && !tab.engine().marked() && !window.pointer.drag && !window.window.minimized();
}

SpellSnapshot spell_snapshot(const EditorWindow& window) {
    const EditorTab& tab = window.active();
    const Selection& selection = tab.engine().selection();
    SpellSnapshot s;
    s.anchor_sub = selection.anchor.sub;
    s.focus_sub = selection.focus.sub;
    s.anchor_block = selection.anchor.block;
    s.anchor_offset = selection.anchor.offset;
    s.focus_block = selection.focus.block;
    s.focus_offset = selection.focus.offset;
    s.revision = tab.engine().document().revision();
    s.scroll = tab.view().scroll();
    s.width = tab.view().viewport().width;
    s.height = tab.view().viewport().height;
    s.marked = tab.engine().marked().has_value();
    s.dragging = window.pointer.drag.has_value();
    return s;
}

// No tab means the whole queue is dropped; the default TabId passed then is just a filler for the
// wider scope.
void cancel_spell_jobs(SpellService& service, std::optional<TabId> tab) {
    spell_queue_drop(service, tab ? SpellQueueScope::Tab : SpellQueueScope::All, tab.value_or(TabId{}));
}

// The result is the time at which the loop should call again. Empty means that no timer is needed,
// and a result equal to now asks for another step at once.
std::optional<Instant> schedule_spell_checks(EditorApp& app, Instant now) {
    if (!app.spell)
        return std::nullopt;
    SpellService& service = *app.spell;
    // 1. Checker documents that wait to be closed, and whether anything checks at all.
    bool any_on = false;
    for (auto& [id, window] : app.windows)
        for (EditorTab& tab : window.tabs) {
            // The list is emptied as it is read, so each tag is closed once. This comes before the
            // test for enabled tabs, because a tab just switched off leaves its tag here and would
            // otherwise keep its checker document open.
            for (const spell::DocumentTag tag : std::exchange(tab.spell_tags, {})) {
                close_spell_document(service, tag);
                cancel_spell_jobs(service, tab.id());
            }
            any_on |= tab.view().spelling().enabled;
        }
    if (!any_on)
        return std::nullopt;
    // 2. A checker that stopped answering stops spelling everywhere.
    if (spell_check_timeout(service, now))
        publish_spell_status(app);
    // Tested after the timeout, so a checker that has just been given up on is not asked again in
    // the same step.
    if (service.status())
        return std::nullopt;
    // Handed back by the early returns below, so that a checker that never answers is still
    // noticed while no tab is due.
    const std::optional<Instant> timeout = spell_request_deadline(service);

    // 3. Only the active tab of the focused, visible active window.
    EditorWindow* window = app.active_window() ? app.find(*app.active_window()) : nullptr;
    if (!window || !window->focused() || window->occluded())
        return timeout;
    EditorTab& tab = window->active();
    if (!tab.view().spelling().enabled)
        return timeout;
    const SpellSnapshot snapshot = spell_snapshot(*window);
    // Worked out before the redraw a few lines down, since a requested redraw makes
    // spell_check_allowed false and would hold this step back.
    const bool allowed = !service.in_flight() && spell_check_allowed(*window);
    const SpellDebounce due = spell_debounce_deadline(tab.spelling, tab.id(), service, snapshot, now);
    if (due.kind == SpellDebounce::Kind::Wait)
        return earlier(due.at, timeout);
    if (due.kind == SpellDebounce::Kind::Idle)
        return timeout;
    if (std::exchange(tab.spelling.redraw_wanted, false))
        request_window_redraw(*window);
    if (!allowed)
        return timeout;

    // 4. The next request, unless the tab's are still queued, then its submission.
    bool more = false;
    // Requests of this tab that are still queued go out first; building more would add to them
    // before they are sent.
    if (!service.has_pending_request(tab.id())) {
        const SpellPassStep step = build_spell_request(tab.id(), tab.spelling, service, tab.view(), tab.engine().document());
        if (step.changed)
            request_window_redraw(*window);
        // Nothing queued and nothing remaining means the pass is complete, so there is nothing to
        // submit.
        if (step.queued == 0 && step.remaining == 0) {
            request_window_redraw(*window);
            return timeout;
        }
        // Fields left but nothing queued: the next step goes on at once. With a request in
        // flight its answer wakes the loop instead.
        more = step.queued == 0 && step.remaining > 0;
    }
    spell_submit(service, tab.id(), tab.spelling, snapshot, true, now);
    // Submission itself can fail. The tab's deadline and collected fields are dropped so that no
    // unfinished pass is left behind, and the status is shown in the windows.
    if (service.status()) {
        tab.spelling.deadline.reset();
        tab.spelling.fields.reset();
        publish_spell_status(app);
        return std::nullopt;
    }
    if (more)
        return now;
    return spell_request_deadline(service);
}

void set_tab_spellcheck(EditorWindow& window, bool on) {
    EditorTab& tab = window.active();
    // Already in the wanted state: returning here keeps the results and the generation. Switching
    // off still closes a menu that is open.
    if (tab.view().spelling().enabled == on) {
        if (!on)
            close_menu_and_redraw(window);
        return;
    }
    tab.view().set_spelling_enabled(on);
    // There is no service at hand here, so the old tag waits in spell_tags for the next scheduling
    // step.
    if (const std::optional<spell::DocumentTag> tag = reset_spell_state(tab.spelling))
        tab.spell_tags.push_back(*tag);
    clear_spell_pass(tab.spelling, tab.view());
    if (!on && window.chrome)
        ui::close_menu(*window.chrome);
    request_window_redraw(window);
}

// Applies the setting to all tabs of all windows. Queued work is dropped first, so no request
// built under the old states is sent afterwards.
void set_spellcheck_everywhere(EditorApp& app, bool on) {
    if (app.settings)
        app.settings->spellcheck = on;
    if (app.spell)
        cancel_spell_jobs(*app.spell, std::nullopt);
    for (auto& [id, window] : app.windows) {
        bool redraw = window.chrome && ui::close_menu(*window.chrome);
        for (EditorTab& tab : window.tabs) {
            // A tab that is on and stays on keeps its underlines, but its state is still reset
            // below, so its next pass starts over.
            if (!on || !tab.view().spelling().enabled) {
                // Asked before the results are cleared, because afterwards there would be nothing
                // to tell that underlines have to vanish from the screen.
                redraw |= !tab.view().spelling().results.empty();
                tab.view().clear_spelling();
                tab.view().set_spelling_enabled(on);
            }
            const std::optional<spell::DocumentTag> tag = reset_spell_state(tab.spelling);
            if (tag && app.spell)
                close_spell_document(*app.spell, tag);
        }
        if (redraw)
            request_window_redraw(window);
    }
    publish_spell_status(app);
}

// Copies the checker's status into each window that has a chrome. No service and no trouble both
// give an empty status, which replaces an earlier message.
void publish_spell_status(EditorApp& app) {
    const std::optional<std::string> status = app.spell ? app.spell->status() : std::nullopt;
    for (auto& [id, window] : app.windows) {
        if (!window.chrome)
            continue;
        window.chrome->set_spell_status(status);
        // A redraw is asked for where the settings are open and none is pending yet.
        if (window.chrome->settings && !window.redraw_requested())
            request_window_redraw(window);
    }
}

void forget_spell_request(EditorApp& app, EditorWindow& window) {
    EditorTab& tab = window.active();
    if (app.spell)
        cancel_spell_jobs(*app.spell, tab.id());
    tab.spelling.fields.reset();
}

// To be called while the tab still exists, since its tags are the handles for closing the
// checker's documents. The tags are cleared as they are used, so a second call finds none left.
void retire_tab_spelling(EditorApp& app, EditorTab& tab) {
    if (!app.spell)
        return;
    cancel_spell_jobs(*app.spell, tab.id());
    close_spell_document(*app.spell, tab.spelling.tag);
    for (const spell::DocumentTag tag : std::exchange(tab.spell_tags, {}))
        close_spell_document(*app.spell, tag);
    tab.spelling.tag.reset();
}

void unregister_window(EditorApp& app, WindowId id) {
    const auto it = app.windows.find(id);
    if (it == app.windows.end())
        return;
    // Erasing the window destroys its tabs, so their checker documents and staged files are dealt
    // with first.
    for (EditorTab& tab : it->second.tabs) {
        retire_tab_spelling(app, tab);
        discard_tab_staging(tab);
    }
    app.windows.erase(it);
    std::erase(app.window_order, id);
    // If the active window was the one removed, the last in window_order takes over: with order 1,
    // 2, 3 and 3 closed, 2 becomes active. With no window left there is no active one.
    if (app.active_window() == id)
        app.set_active_window(app.window_order.empty() ? std::nullopt : std::optional(app.window_order.back()));
}

// Opens the spelling menu for the word under the pointer. Each path that finds no word or no
// guesses closes a menu that is already open, so an old one does not stay behind after a click
// elsewhere.
void open_spelling_popover(EditorApp& app, WindowId id, Instant now) {
    (void)now;
    EditorWindow* window = app.find(id);
    if (!window || !window->chrome)
        return;
    EditorTab& tab = window->active();
    const Document& document = tab.engine().document();
    ui::SpellTarget target;
    target.tab = tab.id().value;
    target.window = id.value;
    // Revision and generation are recorded together, and correct_spelling compares both before it
    // changes the text.
    target.doc_version = document.revision();
    target.generation = tab.spelling.generation;

    const std::optional<std::pair<float, float>> point = document_pointer_position(*window);
    if (!point || !app.spell) {
        close_menu_and_redraw(*window);
        return;
    }
    // The point is turned into a word through the layout, which must therefore belong to the
    // current document.
    tab.view().settle(document);
    std::optional<SpellContext> context =
        spell_context_at(*app.spell, tab.view(), document, tab.spelling, point->first, point->second);
    if (!context) {
        close_menu_and_redraw(*window);
        return;
    }
    target.word = context->word;
    target.block = context->block;
    target.sub = context->sub;
    target.start = context->start;
    target.end = context->end;
    // Guesses that cannot be had (no checker, or it failed to answer) open nothing: no reply
    // would ever come to a request left waiting for them.
    if (!context->guesses) {
        close_menu_and_redraw(*window);
        return;
    }
    // Target and guesses are moved into the menu, so neither may be read after this call.
    ui::open_menu(*window->chrome, std::move(target), std::move(*context->guesses), context->can_learn,
                  context->anchor);
    request_window_redraw(*window);
}

// Gives one entry per range, in the same order, so the two lists can be read side by side. Over
// "The reciept" the range 4 to 11 gives "reciept", while 4 to 40 runs past the end and gives "?",
// as does a reversed range or a missing text.
std::vector<std::string> spelling_range_texts(std::span<const SpellRange> ranges,
                                              std::optional<std::string_view> text) {
    std::vector<std::string> out;
    out.reserve(ranges.size());
    for (const SpellRange& r : ranges) {
        if (text && r.start <= r.end && r.end <= text->size())
            out.emplace_back(text->substr(r.start, r.end - r.start));
        else
            out.emplace_back("?");
    }
    return out;
}

// Resets the tab's state and parks its tag without touching the view, so ranges stored there are
// not removed by this call.
void reset_tab_spell_state(EditorTab& tab) {
    if (const std::optional<spell::DocumentTag> tag = reset_spell_state(tab.spelling))
        tab.spell_tags.push_back(*tag);
}

void reset_tab_spelling(TabSpellState& state, EditorView& view) {
    clear_spell_pass(state, view);
}

void correct_spelling(EditorWindow& window, const ui::SpellingCorrection& c, Instant now) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    // A menu opened for another tab, window or state of the document is stale; a reload keeps
    // the tab and starts the revisions again, but moves the spelling generation on.
    if (c.tab != tab.id().value || c.window != window.window.id().value || c.revision != document.revision() ||
        c.generation != tab.spelling.generation)
        return;
    // Both commands are built from the unchanged document before either is applied. An empty
    // result leaves the text and the undo history as they were.
    auto edits = spell_correction_command(document, c.block, c.sub, c.start, c.end, c.word, c.guess);
    if (!edits)
        return;
    // Ends the undo step in progress, so that undoing the correction does not also take back what
    // was typed just before it.
    tab.engine().seal_undo();
    apply_edit_command(window, std::move(edits->first), false, true, now, DispatchMode::Plain);
    apply_edit_command(window, std::move(edits->second), true, true, now, DispatchMode::Plain);
}

// Learning and ignoring differ in what the checker is told, and ignoring also passes the active
// tab's tag. The word is then taken out of the results of all tabs, so its underlines go without
// waiting for a new pass.
void apply_spelling_request(EditorApp& app, EditorWindow& window, bool learn, const std::string& word) {
    if (!app.spell || word.empty())
        return;
    if (learn)
        spell_learn_word(*app.spell, word);
    else
        spell_ignore_word(*app.spell, word, window.active().spelling.tag);
    for (auto& [id, w] : app.windows)
        for (std::size_t i = 0; i < w.tabs.size(); ++i) {
            EditorTab& tab = w.tabs[i];
            // The word is forgotten in hidden tabs too, but a redraw is only worth asking for when
            // the changed tab is the one its window shows.
            if (forget_misspelled_word(tab.spelling, tab.view(), word) &&
                i == w.tabs.active_index())
                request_window_redraw(w);
        }
}

}  // namespace morv
