// A window without a window: an engine, a view and the interface of a window of a given size in
// points, drawn at display scale 2, driven the way a user drives a real one (keys, typed text,
// view commands, edits, presses). The self-tests and the capture commands build their scenes
// from it.
//
// Its frames are 2 × width by 2 × height pixels, each product truncated (1,100.7 × 800.2
// points give 2,201 × 1,600 pixels). An open drawer takes 264 points from the right of a window
// at least 580 points wide (less only when the window is narrower than 280 points more).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/commands/command.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome_key.hpp"
#include "app/ui/clock.hpp"
#include "app/ui/ui_action.hpp"
#include "core/engine/edit_command.hpp"
#include "core/engine/engine.hpp"
#include "core/model/document.hpp"
#include "core/model/text_point.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/fonts.hpp"
#include "view/theme.hpp"

namespace morv {

class CaptureWindow {
public:
    // The view over capture_fonts() at `width` × `height` points (negative sizes count as 0),
    // settled; the interface in `theme`'s built-in choice, titled "Release plan.md", edited.
    CaptureWindow(Document document, Theme theme, float width, float height);

    EditorEngine engine;
    EditorView view;
    ui::Chrome chrome;

    float width() const { return width_; }
    float height() const { return height_; }
    // 2 × the size in points, truncated.
    std::uint32_t pixel_width() const;
    std::uint32_t pixel_height() const;

private:
    float width_, height_;
};

// The shell's step that runs a view command for a window (its execute_view_command): 0 when only
// the interface changed, 1 when the view changed, 2 when the command needs the window. The shell
// installs it once, before any capture window runs a command; run_view_command without one is
// a programming error that stops the program.
using ViewCommandStep =
    std::function<std::uint8_t(const Command&, EditorView&, ui::Chrome&, const EditorEngine&, ui::Instant)>;
void install_view_command_step(ViewCommandStep step);

// The built-in faces first, then the installed fonts for characters they lack (the captures'
// Japanese and Chinese compositions), shared by every capture view of the process.
const SharedFonts& capture_fonts();

// Keeps the drawer's room at the view's right, settles the view and updates the interface for
// one frame.
void refresh(CaptureWindow& window);
// One frame of the window with its interface; the caret shows unless the interface holds it. The
// pixels are read into `storage`, whose memory is reused.
Result<std::vector<std::uint8_t>> render_capture_window(OffscreenGpu& gpu, CaptureWindow& window,
                                                        std::vector<std::uint8_t> storage = {});

// The same frame submitted and not read yet (offscreen_gpu.hpp's halves), on a target other
// than `busy`.
Result<FrameInFlight> submit_capture_window(OffscreenGpu& gpu, CaptureWindow& window,
                                            const gpu::OffscreenTarget* busy = nullptr);

// A key offered to the interface first; typed text it does not take is inserted.
void chrome_key(CaptureWindow& window, const ui::ChromeKey& key);
// One text key per character (Unicode scalar value), without modifiers.
void type_text(CaptureWindow& window, std::string_view text);
// A view command as the window runs it; Edit Source (and Edit Image) opens the source sheet of
// the caret's block. Commands that need more of a window do nothing.
void run_view_command(CaptureWindow& window, const Command& command);
// Runs the interface's actions in order; the list is consumed. An action that would open a file
// from disk stops the program: fixture scenes never do that.
void apply_chrome_actions(CaptureWindow& window, std::vector<ui::UiAction>& actions);
// Dispatches the edit and brings the view in line; true when the document changed.
bool apply_edit(EditorEngine& engine, EditorView& view, EditCommand command);
// A press of `clicks` at (x, y) points through the interface; hover and press are then cleared.
void press_chrome_at(CaptureWindow& window, unsigned clicks, float x, float y);

// (block, Body, offset, Downstream) in the (n+1)-th Paragraph block, clamped; none without one.
std::optional<TextPoint> paragraph_point(const Document& document, std::size_t n, std::size_t offset);
// Byte 10 of the first paragraph, or the error "intro paragraph".
Result<TextPoint> intro_paragraph_point(const Document& document);
// The caret at byte 19 of the first paragraph, or the error "intro paragraph".
Result<void> caret_in_intro_paragraph(CaptureWindow& window);

}  // namespace morv
