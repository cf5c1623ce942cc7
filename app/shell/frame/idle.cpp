#include "app/shell/frame/idle.hpp"
#include "app/shell/input/pointer.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "app/shell/session/hot_exit.hpp"
#include "app/shell/tab/export_jobs.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/modal_stack.hpp"

namespace morv {

namespace {

struct Earliest {
    std::optional<Instant> at;
    void consider(std::optional<Instant> t) {
        if (t && (!at || *t < *at))
            at = t;
    }
};


bool same_point(const TextPoint& a, const TextPoint& b) {
    return a.block == b.block && a.sub == b.sub && a.offset == b.offset;
}

// The highlight of a footnote jump's note: opacity (1 - t / 0.8 s)² and off after 0.8 s; true
// while one was present (also when it just ended).
bool fade_footnote_highlight(EditorTab& tab, Instant now) {
    if (!tab.footnote_jump)
        return false;
    const auto& [target, started] = *tab.footnote_jump;
    const double elapsed = std::chrono::duration<double>(now - started).count();
    if (elapsed >= FOOTNOTE_HIGHLIGHT_TIME.count()) {
        tab.footnote_jump.reset();
        tab.view().set_flash(std::nullopt);
        return true;
    }
    const double left = 1.0 - std::max(elapsed, 0.0) / FOOTNOTE_HIGHLIGHT_TIME.count();
    tab.view().set_flash(std::pair{target, float(std::min(left * left, 1.0))});
    return true;
}

// Step 2: the active tab's scroll animation; true when one was present.
bool animate_scroll(EditorTab& tab, Instant now) {
    if (!tab.scroll_animation)
        return false;
    const auto& anim = *tab.scroll_animation;
    const double p = std::min(1.0, std::chrono::duration<double>(now - anim.started).count() /
                                       std::chrono::duration<double>(SCROLL_ANIMATION_TIME).count());
    const double rest = 1.0 - std::max(0.0, p);
    const double offset = p >= 1.0 ? anim.target : anim.target + (anim.start - anim.target) * rest * rest * rest;
    tab.view().scroll_to(offset);
    tab.view().settle(tab.engine().document());
    if (p >= 1.0)
        tab.scroll_animation.reset();
    return true;
}

// One step of Classic Page settling for the active tab, while nothing else is going on: not
// within 120 ms of an edit (its follow-up still pending), not during a composition, a pointer
// drag or a scroll animation. The next step's time while pages remain.
std::optional<Instant> settle_pages(EditorWindow& window, Instant now) {
    EditorTab& tab = window.active();
    EditorView& view = tab.view();
    if (window.occluded() || view.layout_mode() != LayoutMode::Classic || view.classic().exact)
        return std::nullopt;
    if (tab.followup_deadline)
        return tab.followup_deadline;
    if (tab.engine().marked())
        return std::nullopt;
    if (window.pointer.drag || tab.scroll_animation)
        return now + ANIMATION_FRAME;
    const Document& document = tab.engine().document();
    // A frame only when what is drawn changed: the pages on screen, their numbers (the count and
    // exactness) or the scroll bar.
    const auto shown = [&] {
        std::vector<pagination::Page> pages;
        for (const classic::PlacedPage& page : view.classic().placed)
            pages.push_back(page.page);
        return std::tuple{std::move(pages), view.page_count(), view.classic().exact, view.scroll()};
    };
    const auto before = shown();
    const bool more = view.settle_pages_step(document, 8);
    view.settle(document);
    if (shown() != before)
        request_window_redraw(window);
    return more ? std::optional(now + MIN_WAIT) : std::nullopt;
}

}  // namespace

bool caret_in_interface(const ui::Chrome& chrome) { return ui::ModalStack::of(chrome).key_owner().has_value(); }

bool document_caret_shown(const EditorWindow& window) {
    return window.focused() && window.caret_visible() && !(window.chrome && caret_in_interface(*window.chrome));
}

bool caret_blinks(const EditorWindow& window) {
    if (!(window.focused() || window.bench_window()) || window.occluded())
        return false;
    if (window.chrome && caret_in_interface(*window.chrome))
        return true;
    const EditorTab& tab = window.active();
    const Selection& selection = tab.engine().selection();
    return same_point(selection.anchor, selection.focus) &&
           !tab.view().focus_is_atomic(tab.engine().document(), selection);
}

std::optional<Instant> tick_window(EditorWindow& window, Instant now) {
    EditorTab& active = window.active();
    ui::Chrome* chrome = window.chrome.get();
    bool animation_frame = false;

    // Animations of the active tab, unless the window is hidden: a scroll, and the highlight
    // of the note a footnote jump landed on.
    if (!window.occluded()) {
        animation_frame = animate_scroll(active, now);
        animation_frame = fade_footnote_highlight(active, now) || animation_frame;
        if (animation_frame)
            request_window_redraw(window);
    }

    // The typing pause: the last undo step stops merging with later typing.
    Earliest typing;
    for (EditorTab& tab : window.tabs) {
        if (tab.typing_deadline && now >= *tab.typing_deadline) {
            tab.typing_deadline.reset();
            tab.engine().seal_undo();
        }
        typing.consider(tab.typing_deadline);
    }

    // The edit follow-up: the view lays out what the edit left unsettled.
    Earliest followup;
    for (EditorTab& tab : window.tabs) {
        if (tab.followup_deadline && now >= *tab.followup_deadline) {
            tab.followup_deadline.reset();
            tab.view().settle(tab.engine().document());
        }
        followup.consider(tab.followup_deadline);
    }

    // The active tab's status message.
    if (active.expire_status(now)) {
        if (chrome)
            chrome->set_status_message(std::nullopt);
        request_window_redraw(window);
        sync_window_title(window, now);
    }
    std::optional<Instant> status_at = active.status() ? std::optional(active.status()->expires) : std::nullopt;

    // The window's notice toast.
    if (window.notice_expires_at() && now >= *window.notice_expires_at()) {
        window.set_notice_expiry(std::nullopt);
        if (chrome)
            chrome->set_notice(std::nullopt);
        request_window_redraw(window);
    }

    // The tabs' export notices.
    Earliest notices;
    for (std::size_t i = 0; i < window.tabs.size(); ++i) {
        EditorTab& tab = window.tabs[i];
        if (!tab.notice_expires_at)
            continue;
        if (now < *tab.notice_expires_at) {
            notices.consider(tab.notice_expires_at);
            continue;
        }
        tab.notice.reset();
        tab.notice_expires_at.reset();
        if (i == window.tabs.active_index()) {
            if (chrome)
                chrome->set_export_progress(false, std::nullopt);
            request_window_redraw(window);
        }
    }

    // A selection drag resting beyond the view's edge scrolls it on.
    drag_autoscroll_step(window, now);

    // The caret blink.
    std::optional<Instant> blink_at;
    if (caret_blinks(window)) {
        if (window.blink_caret(now))
            request_window_redraw(window);
        blink_at = window.caret_blink_at();
    }

    // The interface: the drawer's and find bar's refreshes (done by the next frame's update),
    // its fade and hover timers.
    std::optional<Instant> interface_at;
    if (chrome && !window.occluded()) {
        const auto& drawer_at = chrome->drawer.refresh_deadline;
        if (chrome->drawer.open && drawer_at && now >= *drawer_at)
            request_window_redraw(window);
        if (chrome->is_animating(now))
            request_window_redraw(window);
        interface_at = chrome->next_animation_deadline(now);
    }

    const std::optional<Instant> pages_at = settle_pages(window, now);

    // The candidates, each at least 1 ms away.
    Earliest result;
    const Instant floor = now + MIN_WAIT;
    for (auto candidate : {typing.at, window.pointer.drag_autoscroll_deadline, blink_at, interface_at, status_at,
                           notices.at, window.notice_expires_at(),
                           animation_frame ? std::optional(now + ANIMATION_FRAME) : std::nullopt, followup.at, pages_at})
        if (candidate)
            result.consider(std::max(*candidate, floor));
    return result.at;
}

void idle_step(EditorApp& app, window::EventLoop& loop) {
    const Instant now = loop.now();
    Earliest earliest;
    for (auto& [id, window] : app.windows) {
        earliest.consider(tick_window(window, now));
        if (const std::optional<Instant> slice = advance_export_jobs(app, window, now))
            earliest.consider(std::max(*slice, now + MIN_WAIT));
    }
    if (const std::optional<Instant> hot_exit = hot_exit_idle(app, now))
        earliest.consider(std::max(*hot_exit, now + MIN_WAIT));
    if (const std::optional<Instant> spelling = schedule_spell_checks(app, now))
        earliest.consider(std::max(*spelling, now + MIN_WAIT));
    loop.set_control_flow(earliest.at ? window::ControlFlow::wait_until(*earliest.at) : window::ControlFlow::wait());
}

void show_status_message(std::FILE* err, EditorWindow& window, std::string text, Instant now) {
    fmt::print(err, "morv: {}\n", text);
    EditorTab& tab = window.active();
    if (window.chrome)
        window.chrome->set_status_message(text);
    tab.show_status(std::move(text), now + STATUS_MESSAGE_TIME);
    sync_window_title(window, now);
    request_window_redraw(window);
}

void show_export_notice(EditorWindow& window, std::size_t index, std::string title, std::optional<std::string> detail,
                        Instant now) {
    if (index >= window.tabs.size())
        return;
    const Instant expires = now + (detail ? NOTICE_DETAIL_TIME : NOTICE_TIME);
    EditorTab& tab = window.tabs[index];
    if (index != window.tabs.active_index()) {
        if (window.chrome)
            window.chrome->set_notice(title);
        window.set_notice_expiry(expires);
    }
    tab.notice = EditorTab::Notice{title, detail, false};
    tab.notice_expires_at = expires;
    if (index == window.tabs.active_index() && window.chrome)
        window.chrome->set_export_progress(
            false, ui::ExportProgress{std::move(title), std::move(detail), 0, false, tab.exports.kind()});
    request_window_redraw(window);
}

void start_scroll_animation(EditorTab& tab, double target, Instant now) {
    tab.scroll_animation = EditorTab::ScrollAnimation{tab.view().scroll(), target, now};
}

}  // namespace morv
