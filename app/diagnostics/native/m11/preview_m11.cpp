// The m11 preview's set-up.
#include "app/diagnostics/native/m11/preview_m11.hpp"

#include <fmt/format.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/settings/settings.hpp"
#include "base/check.hpp"

namespace morv::diagnostics {

namespace {

// Logical units; setup_preview_m11 multiplies them by the window's scale factor.
constexpr double PREVIEW_WIDTH = 1040, PREVIEW_HEIGHT = 700;
constexpr std::string_view PREVIEW_TITLE = "Spelling.md";

// Scenes 3 and 4, like any unknown number, fall through to the paper-light theme.
ThemeChoice scene_theme(std::uint8_t scene) {
    switch (scene) {
    case 1: return ThemeChoice::WarmSepia;
    case 2: return ThemeChoice::QuietDark;
    default: return ThemeChoice::PaperLight;
    }
}

// The first block whose first field holds the word, and the word's offset in it.
std::optional<std::pair<BlockId, std::size_t>> find_word(const Document& document, std::string_view word) {
    for (const Block& block : document.blocks()) {
        const RichText* rich = block.kind.rich(block.kind.sub_at(0));
        if (!rich)
            continue;
        // A case-sensitive substring search in bytes, so a match inside a longer word counts too.
        const std::size_t at = rich->text().find(word);
        if (at != std::string::npos)
            return std::pair{block.id, at};
    }
    return std::nullopt;
}

}  // namespace

Result<void> setup_preview_m11(EditorApp& app, WindowId id, std::uint8_t scene) {
    EditorWindow* found = app.find(id);
    check(found != nullptr, "preview window");
    EditorWindow& window = *found;
    const Instant now = window::Clock::now();

    // No composition carried into the preview.
    window.set_ime_enabled(false);
    window.forget_ime_area();
    window.window.focus();

    const double scale = window.window.scale_factor();
    // The request is in physical pixels: at a scale of 1.5, 1040 × 700 becomes 1560 × 1050.
    // Fractions are cut off by the casts.
    window.window.request_inner_size(
        window::PhysicalSize{std::uint32_t(PREVIEW_WIDTH * scale), std::uint32_t(PREVIEW_HEIGHT * scale)});

    window.window.set_title(fmt::format("Morv \u2014 {}", PREVIEW_TITLE));
    if (window.chrome) {
        if (window.chrome->title() != PREVIEW_TITLE) {
            window.chrome->set_title(std::string(PREVIEW_TITLE), false);
            window.chrome->bump();
        }
        ui::select_theme(*window.chrome, window.active().view(), std::uint8_t(scene_theme(scene)));
    }

    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    std::optional<TextPoint> caret;
    if (scene == 3) {
        const auto word = find_word(document, "sentance");
        if (!word)
            return fail("caret scene word");
        // Runs only after the word was found, so a failing scene leaves the mode unchanged. It is
        // a toggle, so the scene relies on Focus Mode being off beforehand.
        execute_command(app, window, Command(CommandKind::ToggleFocusMode), now);
        // The block is looked up again by its id after the command, instead of keeping a pointer
        // from before it.
        const SubTarget sub = tab.engine().document().block(word->first)->kind.sub_at(0);
        // Four bytes in puts the caret between "sent" and "ance".
        caret = TextPoint{word->first, sub, word->second + 4, Affinity::Downstream};
    } else if (!document.blocks().empty()) {
        // An empty document has no front block; the caret then stays unset and no selection
        // command is sent.
        const Block& first = document.blocks().front();
        caret = TextPoint{first.id, first.kind.sub_at(0), 0, Affinity::Downstream};
    }
    if (scene == 4 && window.chrome) {
        // Toggling an open Settings window would close it, so this is done only when none is
        // there.
        if (!window.chrome->settings)
            ui::toggle_settings(*window.chrome, Preferences{});
        if (window.chrome->settings) {
            if (window.chrome->settings->page != ui::SettingsPage::EditorCanvas) {
                // The scroll offset belongs to the page being left, so it goes back to the top
                // with the switch.
                window.chrome->settings->page = ui::SettingsPage::EditorCanvas;
                window.chrome->settings->scroll = 0;
            }
            window.chrome->bump();
        }
    }
    // Comes after the focus and settings changes, so the selection is applied to the scene's final
    // state.
    if (caret)
        apply_edit_command(window, EditCommand::SetSelection{Selection::caret(*caret)}, true, true, now,
                           DispatchMode::Plain);
    // Skipped when a redraw is already pending, so the set-up does not ask for a second one.
    if (!window.redraw_requested())
        request_window_redraw(window);
    return {};
}

}  // namespace morv::diagnostics
