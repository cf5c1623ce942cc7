// Hot Exit in the shell: when the session is handed to the saver, what goes into it, the ids of
// windows and tabs, the switch, and the windows rebuilt from a stored session at launch. The
// files and the saver thread are app/session's; everything here runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/shell/editor_app.hpp"

namespace morv {

inline constexpr auto HOT_EXIT_DELAY = std::chrono::seconds(2);

// The claim on the session folder and the saver over it, for a run that keeps a support folder;
// without HOME, or when another process holds the session, there is neither and Hot Exit is off.
void start_hot_exit(EditorApp& app);
// The saver writes what is queued and stops; the claim goes last.
void stop_hot_exit(EditorApp& app);

// A saver exists (the claim was taken), the preferences are loaded and their switch is on.
bool hot_exit_active(const EditorApp& app);
// now + 2 s while Hot Exit is active; nothing otherwise.
void arm_hot_exit_deadline(EditorApp& app, Instant now);

// A fresh id for a new tab (`given` none) or a restored one (raised past by the counter): the
// largest value is "Invalid Hot Exit tab id". The tab's staging folder follows from it when a
// session folder is claimed.
Result<void> bind_tab_session(EditorApp& app, EditorTab& tab, std::optional<std::uint64_t> given = std::nullopt);
// Whether the staging folder of that id exists in the claimed session folder; false without one.
bool staged_images_exist(const EditorApp& app, std::uint64_t id);

// The tab as the session stores it.
SessionTabRequest tab_session_record(const EditorTab& tab);

// Hands every window but `exclude` to the saver: waits until it is written with `stop`, else
// returns at once (the saver reports background failures). "No Morv app-support directory is
// available" without a saver. The deadline is cleared either way.
Result<void> save_hot_exit_session(EditorApp& app, std::optional<WindowId> exclude, bool stop);
// The deadline passed, or a window lost focus with the deadline armed: saved in the background,
// a failure printed as "morv: could not stage Hot Exit session: {}".
void stage_hot_exit_session(EditorApp& app);
// A window or a tab closed: the session without it, now; a failure printed as
// "morv: could not update Hot Exit session: {}".
void update_hot_exit_session(EditorApp& app, std::optional<WindowId> exclude);
// The loop ends: saved once more, waiting, while Hot Exit is active.
void flush_hot_exit_session(EditorApp& app);

// Compares every window with what was last seen of it (active tab, tab count, caret, revision,
// scroll, conflict) and arms the deadline when anything differs; forgets windows that are gone.
void note_hot_exit_changes(EditorApp& app, Instant now);
// The idle step's part: the changes noted, the session staged once its deadline has passed; the
// deadline still pending.
std::optional<Instant> hot_exit_idle(EditorApp& app, Instant now);
// The window event's tail: changes noted; a move, resize, scale change or gained focus arms the
// deadline; a window that lost focus with the deadline armed stages the session at once.
void hot_exit_after_window_event(EditorApp& app, const window::WindowEvent& event, Instant now);

// The Hot Exit command: the switch flipped and saved, then hot_exit_switched.
void toggle_hot_exit(EditorApp& app, Instant now);
// After the switch changed: switched off, the stored session is deleted ("morv: could not clear
// Hot Exit session: {}" when that fails); the deadline is cleared, and armed when now active.
void hot_exit_switched(EditorApp& app, bool was_on, Instant now);

// Rebuilds the stored session's windows and tabs at launch while Hot Exit is active. A session
// that cannot be used is set aside (its texts kept on disk), reported on standard error and, once
// a window exists, in an alert; only a window that cannot be created is the error.
Result<void> restore_hot_exit_session(EditorApp& app, window::EventLoop& loop);
// The alert of a session set aside at launch, in the active window; once.
void show_hot_exit_launch_alert(EditorApp& app);

}  // namespace morv
