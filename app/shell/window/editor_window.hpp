// One editor window: the native window and its surface, its tabs, the drawn interface, and the
// window's own state around them (focus, the caret's blink, redraw requests, the input
// method, what the interface shows of the active tab).
//
// The parts that keep their own invariants (the native window, the surface, the tab strip, the
// chrome, the pointer's state, the action queue) are reached directly; the window's scalar
// state is private and changes only through the operations below, so that, for instance, a
// caret is always shown again with a fresh blink deadline and a redraw is requested of the
// window system at most once until it is drawn.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/actions/shell_action.hpp"
#include "app/shell/input/keys/key_trace.hpp"
#include "app/shell/input/pointer/pointer_state.hpp"
#include "app/shell/input/typed_text.hpp"
#include "app/shell/native_dialogs.hpp"
#include "app/shell/session/hot_exit_state.hpp"
#include "app/shell/window/tab_strip.hpp"
#include "app/surface.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "platform/window/window.hpp"
#include "view/rect.hpp"

namespace morv {

inline constexpr auto CARET_BLINK = std::chrono::milliseconds(530);

class EditorWindow {
public:
    EditorWindow(window::Window os_window, WindowSurface gpu_surface, std::vector<EditorTab> tabs, std::size_t active)
        : window(std::move(os_window)), surface(std::move(gpu_surface)), tabs(std::move(tabs), active) {}

    // ---- the parts ----
    window::Window window;
    WindowSurface surface;
    std::unique_ptr<NativeDialogs> dialogs;
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
    TabStrip tabs;  // never empty; its `activate` is the only way to another active tab
    PointerState pointer;
    // The input method's last commit, against the same text arriving again as keys.
    CommitEcho commit_echo;
    std::unique_ptr<ui::Chrome> chrome;  // the drawn interface
    ActionQueue actions;                 // work an event leaves for the window-action step
    std::unique_ptr<KeyTrace> trace;     // the key-latency trace, while MORV_TRACE_KEYS says so
    // The custom asset folder of the preferences, when they choose one.
    std::optional<std::filesystem::path> custom_asset_folder;
    // table-widths.conf, where the tabs' dragged column widths are remembered; none without a
    // support folder (the widths then live in the views only).
    std::optional<std::filesystem::path> table_widths_file;

    EditorTab& active() { return tabs.active(); }
    const EditorTab& active() const { return tabs.active(); }

    // ---- identity, fixed when the window is assembled ----
    std::uint64_t session_id() const { return session_id_; }
    const std::optional<WindowFrame>& restored_frame() const { return restored_frame_; }
    void bind_session(std::uint64_t id, std::optional<WindowFrame> frame) {
        session_id_ = id;
        restored_frame_ = frame;
    }
    // MORV_TRACE_KEYS and MORV_TRACE_IME_OFF as read when the window was assembled.
    bool key_trace() const { return key_trace_; }
    bool ime_disabled() const { return ime_disabled_; }
    void set_trace_switches(bool key_trace, bool ime_disabled) {
        key_trace_ = key_trace;
        ime_disabled_ = ime_disabled;
    }
    bool bench_window() const { return bench_window_; }
    void mark_bench_window() { bench_window_ = true; }
    bool interactive() const { return interactive_; }
    void set_interactive(bool interactive) { interactive_ = interactive; }

    // ---- activation and visibility ----
    std::uint64_t activation_stamp() const { return activation_stamp_; }
    void note_activation(std::uint64_t stamp) { activation_stamp_ = stamp; }
    bool focused() const { return focused_; }
    // True when it changed.
    bool set_focused(bool focused) { return std::exchange(focused_, focused) != focused; }
    bool occluded() const { return occluded_; }
    bool set_occluded(bool occluded) { return std::exchange(occluded_, occluded) != occluded; }

    // ---- the caret's blink ----
    bool caret_visible() const { return caret_visible_; }
    window::Instant caret_blink_at() const { return caret_blink_at_; }
    // Shows the caret and starts its blink again from `now`.
    void restart_caret(window::Instant now) {
        caret_visible_ = true;
        caret_blink_at_ = now + CARET_BLINK;
    }
    // The blink's step: once its deadline has passed the caret flips; true when it did.
    bool blink_caret(window::Instant now) {
        if (now < caret_blink_at_)
            return false;
        caret_blink_at_ = now + CARET_BLINK;
        caret_visible_ = !caret_visible_;
        return true;
    }

    // ---- redraws and frames ----
    bool redraw_requested() const { return redraw_requested_; }
    // At most one redraw request outstanding: the window system is asked once until the
    // request is drawn.
    void request_redraw() {
        if (std::exchange(redraw_requested_, true))
            return;
        window.request_redraw();
    }
    // A frame is being drawn: the outstanding request is answered.
    void redraw_answered() { redraw_requested_ = false; }
    // A frame is owed (drawn at once after a key, else on the next redraw).
    bool frame_owed() const { return frame_owed_; }
    void owe_frame() { frame_owed_ = true; }
    void frame_drawn() {
        frame_owed_ = false;
        redraw_requested_ = false;
    }

    // ---- the input method ----
    bool ime_enabled() const { return ime_enabled_; }
    void set_ime_enabled(bool enabled) { ime_enabled_ = enabled; }
    // The caret area must be sent to the input method again.
    bool ime_area_stale() const { return ime_area_dirty_; }
    void mark_ime_area_stale() { ime_area_dirty_ = true; }
    void ime_area_sent() { ime_area_dirty_ = false; }
    void forget_ime_area() {
        ime_area_.reset();
        ime_area_dirty_ = true;
    }
    // The held modifiers (modifier:: bits).
    std::uint32_t modifiers() const { return modifiers_; }
    void set_modifiers(std::uint32_t bits) { modifiers_ = bits; }

    // ---- what the interface shows around the active tab ----
    bool always_show_tabs() const { return always_show_tabs_; }
    void set_always_show_tabs(bool always) { always_show_tabs_ = always; }
    // Whether the tab strip is shown: always, or with two tabs or more.
    bool tab_strip_shown() const { return always_show_tabs_ || tabs.size() > 1; }
    // Whether the interface shows the active tab's conflict banner; true when it changed.
    bool conflict_shown() const { return conflict_shown_; }
    bool show_conflict(bool shown) { return std::exchange(conflict_shown_, shown) != shown; }
    // The reference chip the footnote preview card is shown for.
    const std::optional<Rect>& footnote_card_anchor() const { return footnote_card_anchor_; }
    void set_footnote_card_anchor(std::optional<Rect> anchor) { footnote_card_anchor_ = anchor; }
    // When the interface's notice toast goes.
    const std::optional<window::Instant>& notice_expires_at() const { return notice_expires_at_; }
    void set_notice_expiry(std::optional<window::Instant> at) { notice_expires_at_ = at; }
    // Whether the window's tabs show the application's custom theme (else the built-in theme
    // of the preferences).
    bool custom_theme_shown() const { return custom_theme_shown_; }
    void set_custom_theme_shown(bool shown) { custom_theme_shown_ = shown; }
    // The message of the last remote-cache clearing; true when it changed.
    const std::optional<std::string>& cache_message() const { return cache_message_; }
    bool set_cache_message(std::optional<std::string> message) {
        if (cache_message_ == message)
            return false;
        cache_message_ = std::move(message);
        return true;
    }

    // ---- the clipboard ----
    // Once getting the system clipboard has failed in this window, it stops asking.
    bool clipboard_failed() const { return clipboard_failed_; }
    void note_clipboard_failure() { clipboard_failed_ = true; }

    // ---- saved paths waiting to enter the recent list after the event ----
    void note_saved_path(std::filesystem::path path) { pending_recent_.push_back(std::move(path)); }
    const std::vector<std::filesystem::path>& saved_paths() const { return pending_recent_; }
    std::vector<std::filesystem::path> take_saved_paths() { return std::exchange(pending_recent_, {}); }

private:
    std::uint64_t session_id_ = 0;
    std::optional<WindowFrame> restored_frame_;
    bool key_trace_ = false;
    bool ime_disabled_ = false;
    bool bench_window_ = false;
    bool interactive_ = true;
    std::uint64_t activation_stamp_ = 0;
    bool focused_ = true;
    bool occluded_ = false;
    bool caret_visible_ = true;
    window::Instant caret_blink_at_{};
    bool redraw_requested_ = false;
    bool frame_owed_ = false;
    bool ime_enabled_ = false;
    bool ime_area_dirty_ = true;
    std::optional<window::LogicalRect> ime_area_;
    std::uint32_t modifiers_ = 0;
    bool always_show_tabs_ = false;
    bool conflict_shown_ = false;
    bool clipboard_failed_ = false;
    bool custom_theme_shown_ = false;
    std::optional<Rect> footnote_card_anchor_;
    std::optional<window::Instant> notice_expires_at_;
    std::optional<std::string> cache_message_;
    std::vector<std::filesystem::path> pending_recent_;
};

}  // namespace morv
