// The idle step: every delayed or repeated piece of work on the main thread is an optional
// deadline kept by its owner (the application, a window, a tab or the window's interface);
// after each batch of events the step does what is due and sleeps until the earliest of the rest.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/shell/editor_app.hpp"

namespace morv {

inline constexpr auto STATUS_MESSAGE_TIME = std::chrono::seconds(4);
inline constexpr auto NOTICE_TIME = std::chrono::seconds(4);
inline constexpr auto NOTICE_DETAIL_TIME = std::chrono::seconds(8);
inline constexpr auto SCROLL_ANIMATION_TIME = std::chrono::milliseconds(200);
inline constexpr auto ANIMATION_FRAME = std::chrono::milliseconds(16);
inline constexpr std::chrono::duration<double> FOOTNOTE_HIGHLIGHT_TIME{0.8};
// No deadline is nearer than this: one already past cannot make the loop spin.
inline constexpr auto MIN_WAIT = std::chrono::milliseconds(1);

// The per-window part of the step; the window's earliest pending deadline, each raised to at
// least now + 1 ms.
std::optional<Instant> tick_window(EditorWindow& window, Instant now);
// The whole step over every window; ends by setting the loop's control flow.
void idle_step(EditorApp& app, window::EventLoop& loop);

// Whether the caret blinks: shown (in an interface field that holds the keyboard, or as a
// collapsed caret in the document off atomic objects) in a window that has the keyboard and is
// not hidden.
bool caret_blinks(const EditorWindow& window);
// The interface holds the keyboard with a caret of its own.
bool caret_in_interface(const ui::Chrome& chrome);
// Whether a frame draws the document's caret: the window has the keyboard, the blink shows it
// and no interface field holds the keyboard with a caret of its own.
bool document_caret_shown(const EditorWindow& window);

// "morv: {}\n" on standard error, then the active tab's status message for 4 s.
void show_status_message(std::FILE* err, EditorWindow& window, std::string text, Instant now);
// An export notice of a tab: 8 s with a detail, else 4 s; a background tab's notice shows as the
// window's toast for the same time, the active tab's in the export card.
void show_export_notice(EditorWindow& window, std::size_t tab, std::string title, std::optional<std::string> detail,
                        Instant now);
// An eased scroll of the tab's view to `target` over 0.2 s.
void start_scroll_animation(EditorTab& tab, double target, Instant now);

}  // namespace morv
