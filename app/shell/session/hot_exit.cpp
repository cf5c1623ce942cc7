// Handing the session to the saver: the ids, the records of windows and tabs, the deadline and
// the changes that arm it, the saves of closing and quitting, and the switch.
#include "app/shell/session/hot_exit.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "app/assets/staged.hpp"
#include "app/preferences/preferences.hpp"
#include "app/threads/threads.hpp"
#include "platform/fs/fs.hpp"

namespace morv {

namespace {

// Keeps the saved session in step with the open windows. Changes, found by comparing marks or
// reported as window events, arm a deadline in app.hot_exit; once it has passed, or when a window
// loses focus while it is set, save_hot_exit_session builds records of the windows and tabs and
// hands them to the saver. Closing and quitting call the same save directly, quitting with a wait.
// start_hot_exit must have made the claim and the saver first; without a saver no deadline is
// armed.
constexpr std::uint64_t LARGEST_ID = std::numeric_limits<std::uint64_t>::max();

std::FILE* err_of(const EditorApp& app) { return app.env ? app.env->err : stderr; }

// The saver's thread as the program starts every thread: named, with the common stack size.
Result<SaverThread> start_named_saver_thread(std::string_view name, std::function<void()> body) {
    auto thread = spawn_thread(name, std::move(body));
    if (!thread)
        return std::unexpected(thread.error());
    // Both callables act on the same thread, so it sits in a shared_ptr that lasts as long as
    // either of them.
    auto shared = std::make_shared<NamedThread>(std::move(*thread));
    return SaverThread{[shared] { shared->join(); }, [shared] { shared->detach(); }};
}

// The result is used as a divisor, so zero, negative, infinite and NaN scales become 1.
double sane_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

// Clamped before the cast, because converting a double outside the target's range is undefined.
// The lower bound keeps a tiny size from vanishing: 1 pixel at scale 3 rounds to 0 and becomes 1,
// while 801 at scale 2 gives 401.
std::uint32_t points(double pixels, double scale) {
    const double value = std::round(pixels / scale);
    return static_cast<std::uint32_t>(std::clamp(value, 1.0, double(std::numeric_limits<std::uint32_t>::max())));
}

// Positions may be negative, so the lower bound is the type's own minimum: -801 at scale 2 gives
// -401, as std::round takes halves away from zero.
std::int32_t signed_points(double pixels, double scale) {
    const double value = std::round(pixels / scale);
    return static_cast<std::int32_t>(std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

// The frame as the window now stands, or the one saved before while it is minimised or its
// place cannot be read.
std::optional<WindowFrame> current_frame(EditorApp& app, WindowId id, const EditorWindow& window) {
    // The last frame noted in this run comes before the one the window was restored with, which
    // counts only until the first save has stored an entry.
    auto known = app.hot_exit.frames.find(id);
    std::optional<WindowFrame> frame = known != app.hot_exit.frames.end() ? known->second : window.restored_frame();
    if (!window.window.minimized()) {
        const auto position = window.window.outer_position();
        const auto size = window.window.inner_size();
        // An unreadable position or an empty size keeps the earlier frame whole; position and size
        // are never mixed from two readings.
        if (position && size.width > 0 && size.height > 0) {
            const double scale = sane_scale(window.window.scale_factor());
            frame = WindowFrame{signed_points(position->x, scale), signed_points(position->y, scale),
                                points(size.width, scale), points(size.height, scale)};
        }
    }
    app.hot_exit.frames[id] = frame;
    return frame;
}

// An untitled document that is anything but one empty paragraph has text worth a buffer.
bool has_untitled_text(const Document& document) {
    const auto& blocks = document.blocks();
    // A document with no blocks at all also counts as having text here.
    if (blocks.size() != 1)
        return true;
    const auto* paragraph = std::get_if<BlockKind::Paragraph>(&blocks.front().kind.value);
    return !paragraph || !paragraph->text.empty();
}

// Two marks that compare equal mean nothing worth saving was noticed. The mark looks at the active
// tab, the tab count and the active index, and of a conflict only whether there is one. The
// window's frame is not in it, which is why hot_exit_after_window_event arms the deadline itself.
HotExitMark mark_of(const EditorWindow& window) {
    const EditorTab& tab = window.active();
    return HotExitMark{tab.engine().selection().focus, window.tabs.active_index(), window.tabs.size(),
                       tab.revision(), tab.view().scroll(), tab.conflict().has_value()};
}

// Every tab has an id before it is saved, whatever made it.
void bind_missing_sessions(EditorApp& app) {
    // A tab that cannot be bound is reported and the loop goes on, so one failure does not stop
    // the save of the others.
    for (auto& [_, window] : app.windows)
        for (EditorTab& tab : window.tabs)
            if (!tab.session_id())
                if (auto bound = bind_tab_session(app, tab); !bound)
                    fmt::print(err_of(app), "morv: {}\n", bound.error().text);
}

}  // namespace

void start_hot_exit(EditorApp& app) {
    if (!uses_support_folder(app))
        return;
    // The claim comes first because the saver works in its folder. Without a support folder or a
    // claim the saver stays empty, and hot_exit_active is then false for the whole run.
    app.hot_exit.claim = claim_session();
    if (!app.hot_exit.claim)
        return;
    app.hot_exit.saver.emplace(spawn_session_saver(app.hot_exit.claim->folder(), start_named_saver_thread,
                                                   [](const std::filesystem::path& staging) {
                                                       discard_staged_images(staging);
                                                   }));
}

void stop_hot_exit(EditorApp& app) {
    // The saver goes before the claim, so the claim on the folder is still held while the saver
    // shuts down.
    app.hot_exit.saver.reset();
    app.hot_exit.claim.reset();
}

bool hot_exit_active(const EditorApp& app) {
    return app.hot_exit.saver && app.preferences && app.preferences->hot_exit;
}

// Each call replaces the deadline, so a run of changes keeps pushing the save back until a pause
// of HOT_EXIT_DELAY. When hot exit is inactive an existing deadline is left as it is.
void arm_hot_exit_deadline(EditorApp& app, Instant now) {
    if (hot_exit_active(app))
        app.hot_exit.deadline = now + HOT_EXIT_DELAY;
}

bool staged_images_exist(const EditorApp& app, std::uint64_t id) {
    if (!app.hot_exit.claim)
        return false;
    auto exists = fs::entry_exists(staged_images_dir(app.hot_exit.claim->folder(), id));
    // A folder that cannot be looked at counts as taken: its id is not worth the risk.
    return !exists || *exists;
}

Result<void> bind_tab_session(EditorApp& app, EditorTab& tab, std::optional<std::uint64_t> given) {
    // The largest 64-bit value is refused before an id is taken, as adding one to it would wrap to
    // 0.
    if (given && *given == LARGEST_ID)
        return fail("Invalid Hot Exit tab id");
    auto id = app.take_session_id(given);
    if (!id)
        return std::unexpected(id.error());
    tab.bind_session(*id);
    // The folder's path is made from the id, so it can be set only after the id is known. On the
    // failures above the tab is left untouched.
    if (app.hot_exit.claim)
        tab.staging_folder = staged_images_dir(app.hot_exit.claim->folder(), *id);
    return {};
}

SessionTabRequest tab_session_record(const EditorTab& tab) {
    const Document& document = tab.engine().document();
    const TextPoint& focus = tab.engine().selection().focus;
    SessionTabRequest record;
    SessionTab& out = record.tab;
    // 0 fills in for a tab without an id; save_hot_exit_session binds missing ids before it calls
    // this.
    out.id = tab.session_id().value_or(0);
    out.kind = document.plain() ? DocumentKind::PlainText : DocumentKind::Markdown;
    out.dirty = tab.engine().is_dirty();
    out.path = tab.path();
    if (const auto& stamp = tab.disk_stamp())
        out.fingerprint = DiskFingerprint{stamp->modified, stamp->size, stamp->sha256};
    // The block is saved as its index in the document; a focus whose block is not found falls back
    // to the first.
    out.caret_block = document.index_of(focus.block).value_or(0);
    out.caret_field = focus.sub;
    out.caret_offset = focus.offset;
    out.scroll = tab.view().scroll();
    // A draft is asked for when the text is not on disk: any dirty tab, or a clean one without a
    // path that has text. A clean tab with a path needs only the path and fingerprint, and an
    // empty untitled one needs neither.
    if (out.dirty || (!tab.path() && has_untitled_text(document)))
        record.draft_revision = tab.revision();
    return record;
}

Result<void> save_hot_exit_session(EditorApp& app, std::optional<WindowId> exclude, bool stop) {
    HotExitState& state = app.hot_exit;
    // Only the saver is checked here, not the preference; callers check hot_exit_active or rely on
    // a deadline that is armed only when it holds.
    if (!state.saver)
        return fail("No Morv app-support directory is available");
    bind_missing_sessions(app);
    // The window to focus after a restore.
    std::optional<WindowId> focused;
    // If the active window is missing, closed or excluded, the loop runs to its end without a
    // break and so picks the last usable one: with order 3, 5, 8 and 8 excluded, 5 is focused.
    if (app.active_window() && app.active_window() != exclude && app.find(*app.active_window()))
        focused = app.active_window();
    else
        for (WindowId id : app.window_order)
            if (id != exclude && app.find(id))
                focused = id;

    std::vector<SessionWindowRequest> windows;
    // Borrowed pointers into the open tabs, looked up by `drafts` through a reference to this map.
    // They hold only until this function returns, and no tab may be added or removed meanwhile.
    std::unordered_map<std::uint64_t, const Document*> documents;
    for (WindowId id : app.window_order) {
        const EditorWindow* window = app.find(id);
        // An id left in window_order whose window is gone is skipped, like the excluded window.
        if (!window || id == exclude)
            continue;
        SessionWindowRequest record;
        record.id = window->session_id();
        record.active_tab = window->tabs.active_index();
        record.active = focused == id;
        if (auto frame = current_frame(app, id, *window))
            record.frame = SessionFrame{frame->x, frame->y, frame->width, frame->height};
        for (const EditorTab& tab : window->tabs) {
            record.tabs.push_back(tab_session_record(tab));
            documents.emplace(record.tabs.back().tab.id, &tab.engine().document());
        }
        windows.push_back(std::move(record));
    }
    DraftSource drafts;
    drafts.document = [&documents](std::uint64_t id) -> const Document* {
        auto found = documents.find(id);
        return found == documents.end() ? nullptr : found->second;
    };
    auto saved = stop ? save_session_and_wait(*state.saver, windows, drafts, true)
                      : send_session_snapshot(*state.saver, windows, drafts, true);
    // Cleared and counted whether or not the save worked, so a failed save is not repeated until
    // something arms the deadline again.
    state.deadline.reset();
    ++state.saves;
    if (!saved)
        return fail(saved.error().text);
    return {};
}

void stage_hot_exit_session(EditorApp& app) {
    // The save returns early without a saver and would leave the deadline set; clearing it first
    // keeps hot_exit_idle from trying again on every pass.
    app.hot_exit.deadline.reset();
    if (auto saved = save_hot_exit_session(app, std::nullopt, false); !saved)
        fmt::print(err_of(app), "morv: could not stage Hot Exit session: {}\n", saved.error().text);
}

// `exclude` leaves out a window that is still in app.windows but should not be in the saved
// session.
void update_hot_exit_session(EditorApp& app, std::optional<WindowId> exclude) {
    if (!hot_exit_active(app))
        return;
    if (auto saved = save_hot_exit_session(app, exclude, false); !saved)
        fmt::print(err_of(app), "morv: could not update Hot Exit session: {}\n", saved.error().text);
}

void flush_hot_exit_session(EditorApp& app) {
    if (!hot_exit_active(app))
        return;
    // Passing true waits for the saver instead of just sending the snapshot, so the result is
    // known before the caller goes on.
    if (auto saved = save_hot_exit_session(app, std::nullopt, true); !saved)
        fmt::print(err_of(app), "morv: could not flush Hot Exit session on exit: {}\n", saved.error().text);
}

void note_hot_exit_changes(EditorApp& app, Instant now) {
    HotExitState& state = app.hot_exit;
    bool changed = false;
    for (auto& [id, window] : app.windows) {
        const HotExitMark mark = mark_of(window);
        auto [seen, added] = state.marks.try_emplace(id, mark);
        // A window seen for the first time counts as changed even though try_emplace has just
        // stored the same mark.
        if (added || !(seen->second == mark)) {
            seen->second = mark;
            changed = true;
        }
    }
    // A window that went away is a change as well; its frame goes with it.
    std::erase_if(state.marks, [&](const auto& entry) {
        const bool gone = !app.windows.contains(entry.first);
        changed = changed || gone;
        return gone;
    });
    std::erase_if(state.frames, [&](const auto& entry) { return !app.windows.contains(entry.first); });
    if (changed)
        arm_hot_exit_deadline(app, now);
}

std::optional<Instant> hot_exit_idle(EditorApp& app, Instant now) {
    // Changes are noted before the deadline is tested, so a change found in this pass moves a
    // deadline that is already due to `now` plus the delay, and the save waits. After a save the
    // returned value is empty: there is nothing to wake up for.
    note_hot_exit_changes(app, now);
    if (app.hot_exit.deadline && now >= *app.hot_exit.deadline)
        stage_hot_exit_session(app);
    return app.hot_exit.deadline;
}

void hot_exit_after_window_event(EditorApp& app, const window::WindowEvent& event, Instant now) {
    note_hot_exit_changes(app, now);
    const auto* focus = std::get_if<window::Focused>(&event);
    // Gaining focus arms the deadline because the session records which window is active.
    if (std::holds_alternative<window::Resized>(event) || std::holds_alternative<window::Moved>(event) ||
        std::holds_alternative<window::ScaleFactorChanged>(event) || (focus && focus->gained))
        arm_hot_exit_deadline(app, now);
    // Losing focus saves at once instead of waiting, but only if a change is pending.
    if (focus && !focus->gained && app.hot_exit.deadline)
        stage_hot_exit_session(app);
}

void hot_exit_switched(EditorApp& app, bool was_on, Instant now) {
    if (was_on && app.hot_exit.saver)
        if (auto cleared = clear_hot_exit_session(*app.hot_exit.saver); !cleared)
            fmt::print(err_of(app), "morv: could not clear Hot Exit session: {}\n", cleared.error().text);
    // Any deadline from before the switch is dropped; the next call sets a new one only if hot
    // exit is now active, so switching off leaves none.
    app.hot_exit.deadline.reset();
    arm_hot_exit_deadline(app, now);
}

void toggle_hot_exit(EditorApp& app, Instant now) {
    if (!app.preferences)
        return;
    const bool was_on = app.preferences->hot_exit;
    // Cleared while the switch still says on, so that nothing saves it again in between.
    if (was_on && app.hot_exit.saver)
        if (auto cleared = clear_hot_exit_session(*app.hot_exit.saver); !cleared)
            fmt::print(err_of(app), "morv: could not clear Hot Exit session: {}\n", cleared.error().text);
    app.preferences->hot_exit = !was_on;
    // Without a support folder the new setting lasts only in memory.
    if (uses_support_folder(app))
        save_preferences(*app.preferences);
    // False, because the session was already cleared above and must not be cleared twice; the call
    // is left to reset the deadline, and to arm it when the switch went on.
    hot_exit_switched(app, false, now);
}

}  // namespace morv
