// The capture window and the operations that drive it.
#include "app/diagnostics/capture/capture_window.hpp"

#include <cmath>
#include <limits>

#include "app/preferences/preferences.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/modal_stack.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/panels/popover_openers.hpp"
#include "base/check.hpp"
#include "base/overloaded.hpp"
#include "base/utf8.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv {

namespace {

// Passed to fatal() by apply_chrome_actions for the two actions that would read a file.
constexpr std::string_view FILES_FROM_DISK =
    "internal error: entered unreachable code: fixture captures do not open files from disk";

// The comparison is false for NaN as well, so NaN becomes 0 like any negative size.
float non_negative(float points) { return points > 0 ? points : 0; }

// 2 × points, truncated toward zero into 32 bits.
std::uint32_t pixels_of(float points) {
    // Doubling in double precision is exact for any float: 1,100.7 points give about 2,201.4 and
    // so 2,201 pixels. The test below, written as a negation, also catches NaN, and the upper
    // bound is needed because converting a double outside the range of the target type is
    // undefined.
    const double px = std::trunc(2.0 * static_cast<double>(points));
    if (!(px > 0))
        return 0;
    if (px >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(px);
}

std::uint8_t theme_choice(Theme theme) {
    switch (theme) {
    case Theme::PaperLight: return std::uint8_t(ThemeChoice::PaperLight);
    case Theme::WarmSepia: return std::uint8_t(ThemeChoice::WarmSepia);
    case Theme::QuietDark: return std::uint8_t(ThemeChoice::QuietDark);
    }
    // Reached only by a value outside the enumerators; the switch has no default, so the compiler
    // can warn when a theme is added without a case.
    return std::uint8_t(ThemeChoice::PaperLight);
}

// One step for the whole process, built on first use and empty until installed. Replacing it
// changes what every capture window runs, including those that already exist.
ViewCommandStep& view_command_step() {
    static ViewCommandStep step;
    return step;
}

// The room an open drawer takes at the right of a window this wide.
float drawer_room(float width, bool open) { return open && width >= ui::DRAWER_SCRIM_BELOW ? ui::drawer_width(width) : 0; }

// Runs inside the constructor's initializer list, so it may use only what it is given. The view is
// laid out and settled at scale 2 before it is handed over.
EditorView settled_view(const Document& document, float width, float height) {
    EditorView view = EditorView::with_layout(document, TextLayout(capture_fonts()));
    view.set_geometry(document, Rect{0, 0, width, height}, 2);
    view.invalidate_layout(document);
    view.scroll_to(view.scroll());
    view.settle(document);
    return view;
}

}  // namespace

const SharedFonts& capture_fonts() {
    static const SharedFonts fonts;
    return fonts;
}

// Members are initialized in the order of their declaration: the engine has to come before the
// view, which reads its document. width_ and height_ are declared last and not yet set at that
// point, so the view gets the clamped parameters instead of the members.
CaptureWindow::CaptureWindow(Document document, Theme theme, float width, float height)
    : engine(std::move(document)),
      view(settled_view(engine.document(), non_negative(width), non_negative(height))),
      chrome(false, ui::steady_clock()),
      width_(non_negative(width)),
      height_(non_negative(height)) {
    // Interface and view each keep their own theme; both must be set to the same one, or a frame
    // would mix two palettes.
    chrome.sync_theme_palette(theme_choice(theme), std::nullopt);
    view.set_theme(theme);
    chrome.set_title("Release plan.md", true);
}

std::uint32_t CaptureWindow::pixel_width() const { return pixels_of(width_); }
std::uint32_t CaptureWindow::pixel_height() const { return pixels_of(height_); }

void refresh(CaptureWindow& window) {
    const Document& document = window.engine.document();
    const float inset = drawer_room(window.width(), window.chrome.drawer.open);
    // Set before the view settles, so that the layout drawn is the one for the narrowed width. A
    // drawer opened at 1,280 points gives 264 here, at 579 points 0, and closing it brings the
    // inset back to 0.
    if (window.view.side_inset() != inset)
        window.view.set_side_inset(document, inset);
    const EditorSnapshot snapshot = snapshot::editor(window.engine);
    window.view.settle(document);
    ui::ChromeFrameInputs in;
    in.now = ui::steady_clock().now();
    in.width = window.width();
    in.height = window.height();
    in.header_metric = 0;
    // Drag and caret phase are constants, so they do not vary between two refreshes of one scene;
    // the time is still the real clock's.
    in.selection_drag = false;
    in.caret_phase = true;
    window.chrome.update(window.view, window.engine, snapshot, in);
}

Result<FrameInFlight> submit_capture_window(OffscreenGpu& gpu, CaptureWindow& window, const gpu::OffscreenTarget* busy) {
    // Every submission refreshes by itself, so a scene may set fields such as the drawer's open
    // flag and render straight away. The keyboard's owner is asked for afterwards, when the
    // interface is up to date.
    refresh(window);
    // hidden while a panel of the interface holds the keyboard
    const bool caret = !ui::ModalStack::of(window.chrome).key_owner().has_value();
    return submit_offscreen(gpu, window.view, window.engine, window.pixel_width(), window.pixel_height(), caret,
                            &window.chrome.frame_overlay, busy);
}

Result<std::vector<std::uint8_t>> render_capture_window(OffscreenGpu& gpu, CaptureWindow& window,
                                                        std::vector<std::uint8_t> storage) {
    auto frame = submit_capture_window(gpu, window);
    if (!frame)
        return std::unexpected(frame.error());
    return read_offscreen(gpu, *frame, std::move(storage));
}

void chrome_key(CaptureWindow& window, const ui::ChromeKey& key) {
    // The snapshot shows the editor before the key. The interface's actions are applied before its
    // refusal is acted on, and the closing refresh lets the next key meet the interface as this
    // one left it. Keys other than text that are not taken have no effect on the document.
    const EditorSnapshot snapshot = snapshot::editor(window.engine);
    ui::UiResponse response =
        ui::handle_key(window.chrome, key, window.engine.document(), window.engine.selection(), snapshot);
    apply_chrome_actions(window, response.actions);
    if (!response.taken && key.name == ui::KeyName::Text)
        apply_edit(window.engine, window.view, EditCommand::InsertText{key.text});
    refresh(window);
}

void type_text(CaptureWindow& window, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // The decoded size moves the position on, so a key never holds part of a character: "日本"
        // is six bytes and is sent from positions 0 and 3. A combining mark goes out as a key of
        // its own.
        const std::size_t size = utf8::decode(text, at).size;
        chrome_key(window, ui::ChromeKey::typed(std::string(text.substr(at, size))));
        at += size;
    }
}

void install_view_command_step(ViewCommandStep step) { view_command_step() = std::move(step); }

void run_view_command(CaptureWindow& window, const Command& command) {
    const ViewCommandStep& step = view_command_step();
    check(static_cast<bool>(step), "capture window without the shell's view commands");
    switch (step(command, window.view, window.chrome, window.engine, ui::steady_clock().now())) {
    case 0: return;
    // 2: the command needs the window; of those only the source sheet opens in a capture
    case 2:
        if (command.kind() == CommandKind::EditSource || command.kind() == CommandKind::EditImage)
            ui::open_source_editor(window.chrome, window.engine.document(), window.engine.selection().focus.block);
        return;
    default:
        // Result 1, and anything else not handled above: the layout is settled first, then the
        // view scrolls to the caret, whose place may have moved with it.
        window.view.settle(window.engine.document());
        window.view.ensure_caret_visible(window.engine.document(), window.engine.selection());
        return;
    }
}

void apply_chrome_actions(CaptureWindow& window, std::vector<ui::UiAction>& actions) {
    // The loop walks a list of its own, so the caller's is already empty when the first action
    // runs and no action can be run twice.
    std::vector<ui::UiAction> taken = std::move(actions);
    actions.clear();
    for (ui::UiAction& action : taken) {
        // The last lambda takes every kind of action without one of its own and ignores it. A kind
        // added to the variant therefore compiles and silently does nothing in captures until it
        // gets a lambda here.
        std::visit(Overloaded{
                       [&](ui::UiAction::RunCommand& a) { run_view_command(window, a.command); },
                       [&](ui::UiAction::Edit& a) { apply_edit(window.engine, window.view, std::move(a.edit)); },
                       [&](ui::UiAction::EditThenOpenMath& a) {
                           apply_edit(window.engine, window.view, std::move(a.edit));
                       },
                       [&](ui::UiAction::SetPaperSize& a) {
                           window.view.set_paper_size(window.engine.document(), a.us_letter
                                                                                    ? pagination::PaperSize::Letter
                                                                                    : pagination::PaperSize::A4);
                           window.view.settle(window.engine.document());
                       },
                       [&](ui::UiAction::ReloadFromDisk&) { fatal(FILES_FROM_DISK); },
                       [&](ui::UiAction::UseCustomTheme&) { fatal(FILES_FROM_DISK); },
                       [](auto&) {},
                   },
                   action.value);
    }
}

bool apply_edit(EditorEngine& engine, EditorView& view, EditCommand command) {
    // The view follows in a fixed order: the changed parts from the outcome, then the marked text
    // of an input method, and the scrolling last, when the view knows the new content.
    const DispatchOutcome outcome = engine.dispatch(std::move(command));
    view.sync_dirty(engine.document(), outcome);
    view.sync_preedit(engine.document(), engine.selection(), engine.marked());
    view.ensure_caret_visible(engine.document(), engine.selection());
    return outcome.document_changed;
}

void press_chrome_at(CaptureWindow& window, unsigned clicks, float x, float y) {
    const EditorSnapshot snapshot = snapshot::editor(window.engine);
    ui::UiResponse response = ui::press_at(window.chrome, false, clicks, window.engine.document(),
                                           window.engine.selection(), snapshot, x, y);
    // Actions run while the press still stands; only then are press and hover cleared, so the
    // refreshed interface shows neither in the scene.
    apply_chrome_actions(window, response.actions);
    window.chrome.release_press();
    window.chrome.clear_hover();
    refresh(window);
}

std::optional<TextPoint> paragraph_point(const Document& document, std::size_t n, std::size_t offset) {
    for (const Block& block : document.blocks()) {
        if (!block.kind.is<BlockKind::Paragraph>())
            continue;
        // n counts down on paragraphs alone: with n = 2, two are passed over and the third is
        // returned. Headings and lists never touch it.
        if (n-- == 0)
            return TextPoint{block.id, SubTarget::body(), offset, Affinity::Downstream}.clamped(document);
    }
    return std::nullopt;
}

Result<TextPoint> intro_paragraph_point(const Document& document) {
    if (auto point = paragraph_point(document, 0, 10))
        return *point;
    return fail("intro paragraph");
}

Result<void> caret_in_intro_paragraph(CaptureWindow& window) {
    // The offset is clamped, so a first paragraph shorter than 19 bytes does not fail.
    auto point = paragraph_point(window.engine.document(), 0, 19);
    if (!point)
        return fail("intro paragraph");
    apply_edit(window.engine, window.view, EditCommand::SetSelection{Selection::caret(*point)});
    return {};
}

}  // namespace morv
