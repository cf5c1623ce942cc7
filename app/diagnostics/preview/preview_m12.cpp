// m12: "Field notes on attention" with its footnote peek, notes, Format tab and slash menu.
#include <algorithm>

#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_fixtures.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/tab/footnotes.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "core/model/label.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/pagination/page_setup.hpp"

namespace morv::diagnostics {

namespace {

// Stages the footnote features of the "Field notes on attention" window, one state per scene
// number in the order of these enumerators. The setup prepares size, title and theme, then hands
// over to one helper that works through the same navigation, hit testing and edit commands as the
// editor. The peek and note scenes both start from the first call of "journal". A helper that
// can't find what it needs returns an error, and the setup then stops before finish_preview.
enum M12 : std::uint8_t { PeekLight, PeekDark, NotesLight, NotesDark, Format, Slash };

constexpr float CLASSIC_TOP = 68, CLASSIC_BOTTOM = 96, RESPONSIVE_TAIL = 312;

// The scroll offset that shows the end of the document.
void scroll_to_end(EditorView& view) {
    // The viewport height is taken off the content's height, so that the last line of content
    // meets the lower edge instead of the upper one.
    const double v = view.viewport().height;
    double end = 0;
    if (view.layout_mode() == LayoutMode::Classic) {
        const auto& page = view.classic().page;
        const double height = pagination::paper_dimensions(page.paper).height;
        // n pages have n − 1 gaps between them, hence the one gap subtracted. With 3 pages of
        // height 1000 and a gap of 20 this gives 3 × 1020 + 68 − 20 + 96 = 3204, scaled before the
        // unscaled viewport height is taken off.
        end = (double(view.page_count()) * (height + page.page_gap) + CLASSIC_TOP - page.page_gap + CLASSIC_BOTTOM) *
                  view.classic().page_scale - v;
    } else {
        end = view.height_index().total_height() + RESPONSIVE_TAIL - v;
    }
    // A short document would give a negative offset: 300 + 312 − 700 = −88 becomes 0.
    view.scroll_to(std::max(end, 0.0));
}

// The first call of "journal".
std::optional<TextPoint> journal_call(const Document& document) {
    const auto& calls = document.notes().calls(normalize_label("journal"));
    if (calls.empty())
        return std::nullopt;
    return calls.front();
}

// The footnote card of the first "journal" call, as the pointer resting on its chip shows it:
// the chip is found along the caret line of the call after one frame laid the view out.
Result<void> show_journal_peek(EditorApp& app, window::EventLoop& loop, EditorWindow& window) {
    EditorTab& tab = window.active();
    auto call = journal_call(tab.engine().document());
    if (!call)
        return fail("preview call site");
    if (auto drawn = render_window_frame(app, loop, window); !drawn)
        return std::unexpected(drawn.error());
    const Document& document = tab.engine().document();
    auto area = tab.view().ime_cursor_area(document, Selection::caret(*call), false);
    if (!area)
        return fail("preview call site");
    const float y = area->y + area->height * 0.5f;
    // The caret area gives only a place near the chip, so the sweep tries points from 4 left of it
    // to 48 right of it, one point apart, at mid-height of the line.
    for (float x = area->x - 4; x <= area->x + 48; x += 1) {
        auto hit = tab.view().hit_test(document, true, x, y);
        const auto* chip = hit ? std::get_if<HitTarget::FootnoteChip>(&hit->value) : nullptr;
        // The key is compared too, so that the chip of another note on the same line is not taken
        // for this one.
        if (chip && chip->key == normalize_label("journal")) {
            update_footnote_preview(window, *hit);
            return {};
        }
    }
    return fail("preview call site");
}

Result<void> show_journal_note(EditorWindow& window, Instant now) {
    EditorTab& tab = window.active();
    auto call = journal_call(tab.engine().document());
    if (!call)
        return fail("preview call site");
    if (!navigate_footnote(window, "journal", *call, now))
        return fail("preview note not found");
    // The jump's scroll animation is dropped before the view is placed, so that it can't carry the
    // view away from the end of the document.
    tab.scroll_animation.reset();
    scroll_to_end(tab.view());
    tab.view().settle(tab.engine().document());
    // The arrival highlight stays, half faded, instead of fading out.
    if (tab.footnote_jump) {
        // The target is read from footnote_jump before the reset below empties it.
        tab.view().set_flash(std::pair{tab.footnote_jump->first, 0.6f});
        tab.footnote_jump.reset();
    }
    return {};
}

Result<void> hover_format_footnote(EditorApp& app, window::EventLoop& loop, EditorWindow& window, Instant now) {
    open_preview_drawer(window, ui::DrawerTab::Format);
    // The drawer has just been opened; a frame has to be drawn before its controls can be looked
    // up as targets.
    if (auto drawn = render_window_frame(app, loop, window); !drawn)
        return std::unexpected(drawn.error());
    auto centre = find_preview_target(window, [](const ui::HitTarget& t) {
        // The command is tested before it is dereferenced, since a drawer target may carry none.
        return t.kind == ui::HitKind::Drawer && t.drawer.command &&
               t.drawer.command->kind() == CommandKind::InsertFootnote;
    });
    if (!centre)
        return fail("preview Format footnote control");
    const double scale = window.window.scale_factor();
    // The target's centre is in points while the cursor position is kept in physical pixels: at
    // scale 2, (900, 300) is stored as (1800, 600). tick_fade below takes the points unchanged.
    window.pointer.cursor_position = std::pair{centre->first * scale, centre->second * scale};
    window.chrome->tick_fade(now, centre->first, centre->second);
    return {};
}

Result<void> open_slash_menu(EditorApp& app, EditorWindow& window, Instant now) {
    EditorTab& tab = window.active();
    scroll_to_end(tab.view());
    const Document& document = tab.engine().document();
    auto paragraph = std::find_if(document.blocks().begin(), document.blocks().end(),
                                  [](const Block& b) { return b.kind.is<BlockKind::Paragraph>(); });
    if (paragraph == document.blocks().end())
        return fail("preview paragraph");
    const Block& block = *paragraph;
    const std::size_t length = block.kind.field(SubTarget::body())->length();
    // The end point copies the id and the length out of the block, because the commands below edit
    // the document that `block` refers to.
    const TextPoint end{block.id, SubTarget::body(), length, Affinity::Downstream};
    apply_edit_command(window, EditCommand::SetSelection{Selection::caret(end)}, true, true, now, DispatchMode::Plain);
    // With the caret at the end of the paragraph nothing follows it, so the split leaves an empty
    // block for the menu to work on.
    apply_edit_command(window, EditCommand::SplitBlock{}, true, true, now, DispatchMode::Plain);
    ui::open_block_filter(*window.chrome, snapshot::editor(tab.engine()));
    // The snapshot is taken anew for each call, so both see the document as it is after the split.
    auto response = ui::handle_key(*window.chrome, ui::ChromeKey::typed("foot"), tab.engine().document(),
                                   tab.engine().selection(), snapshot::editor(tab.engine()));
    execute_ui_action(app, window, std::move(response), now);
    return {};
}

}  // namespace

Result<void> setup_preview_m12(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now) {
    EditorWindow& window = preview_window(app, id);
    reset_preview_input(window);
    window.window.focus();
    // The same size as fixture_frame in preview_launch.cpp gives for this stage; keep the two
    // equal.
    size_preview_window(app, loop, window, 1080, 700);
    title_preview_window(window, "Field notes on attention.md");
    const bool dark = scene == PeekDark || scene == NotesDark;
    choose_preview_theme(window, dark ? ThemeChoice::QuietDark : ThemeChoice::PaperLight);
    // Starts out as success, so a scene number outside the enum still finishes with the plain
    // window.
    Result<void> ok;
    switch (scene) {
    case PeekLight:
    case PeekDark: ok = show_journal_peek(app, loop, window); break;
    case NotesLight:
    case NotesDark: ok = show_journal_note(window, now); break;
    case Format: ok = hover_format_footnote(app, loop, window, now); break;
    case Slash: ok = open_slash_menu(app, window, now); break;
    default: break;
    }
    if (!ok)
        return ok;
    finish_preview(preview_window(app, id));
    return {};
}

}  // namespace morv::diagnostics
