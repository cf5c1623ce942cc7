// --capture-m3: sixteen editor scenes of the release plan at 1,100 × 800 points.
#include <limits>

#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv {

namespace {

using capture_sets::caret_at;

// Sizes are in points. The set in capture_m3 asks for 2200 by 1600 pixels, which is these values
// doubled, so a change here needs the same change there.
constexpr float WIDTH = 1100, HEIGHT = 800;

// Set-up shared by the quiet scenes, and the first step of palette and find, which both stop with
// its error if the paragraph is not found.
Result<void> intro_caret(CaptureWindow& window) {
    auto point = intro_paragraph_point(window.engine.document());
    if (!point)
        return std::unexpected(point.error());
    caret_at(window, *point);
    return {};
}

// Byte 0 of the first field of the first block that is not a footnote definition: the front
// matter here.
Result<void> front_matter_caret(CaptureWindow& window) {
    // Stops at the first block that qualifies, so later blocks are never looked at.
    for (const Block& block : window.engine.document().blocks()) {
        if (block.kind.is<BlockKind::FootnoteDefinition>())
            continue;
        caret_at(window, TextPoint{block.id, block.kind.sub_at(0), 0, Affinity::Downstream});
        return {};
    }
    // With no such block the set-up still succeeds and the scene is drawn without this caret.
    return {};
}

// "native editor" (bytes 16 to 29 of the intro paragraph) selected and made bold: the pill.
Result<void> bold_pill(CaptureWindow& window) {
    // Only the block id of this point is used; the offsets come from the two points below.
    auto clamp = intro_paragraph_point(window.engine.document());
    if (!clamp)
        return std::unexpected(clamp.error());
    // The offsets are bytes and the focus lies after the last selected one: 29 - 16 = 13, the
    // length of "native editor". Changed wording in the fixture's intro moves the words away from
    // these numbers without any error here.
    const TextPoint anchor{clamp->block, SubTarget::body(), 16, Affinity::Downstream};
    const TextPoint focus{clamp->block, SubTarget::body(), 29, Affinity::Downstream};
    const Selection words{anchor, focus, std::nullopt, std::nullopt};
    // The selection has to be in place before the mark is toggled, since the toggle names no range
    // of its own.
    apply_edit(window.engine, window.view, EditCommand::SetSelection{words});
    apply_edit(window.engine, window.view, EditCommand::ToggleMark{0});  // bold
    return {};
}

// Enter at the end of the intro paragraph: the empty paragraph shows the gutter's plus.
Result<void> gutter_plus(CaptureWindow& window) {
    // The largest offset stands for "the end", so the paragraph's length need not be known here.
    auto end = paragraph_point(window.engine.document(), 0, std::numeric_limits<std::size_t>::max());
    if (!end)
        return fail("intro paragraph");
    caret_at(window, *end);
    // Splitting at the very end leaves nothing to carry over, so the new paragraph is empty.
    // Splitting earlier would move text into it, and the slash scenes that go on from this state
    // would no longer start from an empty paragraph.
    apply_edit(window.engine, window.view, EditCommand::SplitBlock{});
    return {};
}

// Takes the first table of any size, unlike find_capture_table, which also asks for a minimum of
// rows and columns. The fixture's first table must therefore contain cell (2, 1).
Result<void> table_cell_caret(CaptureWindow& window) {
    for (const Block& block : window.engine.document().blocks())
        if (block.kind.is<BlockKind::Table>()) {
            caret_at(window, TextPoint{block.id, SubTarget::table_cell(2, 1), 1, Affinity::Downstream});
            return {};
        }
    return fail("capture fixture missing table");
}

Result<void> palette(CaptureWindow& window) {
    if (auto caret = intro_caret(window); !caret)
        return caret;
    // Taken after the caret is placed, so the palette's context describes the editor with the
    // caret in the intro paragraph.
    const EditorSnapshot snapshot = snapshot::editor(window.engine);
    ui::open_command_palette(window.chrome, ui::palette_context(snapshot, {}));
    // Typed only once the palette is open, so that the letters are its query and not text for the
    // paragraph.
    type_text(window, "he");
    return {};
}

Result<void> find(CaptureWindow& window) {
    if (auto caret = intro_caret(window); !caret)
        return caret;
    // Opening the bar may hand back a selection for the editor. None is not a failure: the editor
    // then keeps the one it has.
    if (auto selection = ui::open_find_bar(window.chrome, window.engine.document(), window.engine.selection()))
        apply_edit(window.engine, window.view, EditCommand::SetSelection{*selection});
    type_text(window, "the");
    chrome_key(window, ui::ChromeKey::named(ui::KeyName::Enter));
    return {};
}

using capture_sets::Scene;

// The scenes are split into two tables so that the three slash menu scenes, which share a window,
// run between them: 6 here, 3 in capture_m3 and 7 in the second table make the sixteen.
constexpr Scene BEFORE_SLASH[] = {
    {"quiet-light", release_plan_fixture, Theme::PaperLight, WIDTH, HEIGHT, intro_caret},
    {"quiet-dark", release_plan_fixture, Theme::QuietDark, WIDTH, HEIGHT, intro_caret},
    {"frontmatter-focus-light", release_plan_fixture, Theme::PaperLight, WIDTH, HEIGHT, front_matter_caret},
    {"frontmatter-focus-dark", release_plan_fixture, Theme::QuietDark, WIDTH, HEIGHT, front_matter_caret},
    {"pill-light", release_plan_fixture, Theme::PaperLight, WIDTH, HEIGHT, bold_pill},
    {"pill-dark", release_plan_fixture, Theme::QuietDark, WIDTH, HEIGHT, bold_pill},
};

// Runs after the slash menu's window is gone. Each row pairs a name with a fixture, theme, size
// and set-up function, so one set-up serves several themes.
constexpr Scene AFTER_SLASH[] = {
    {"table-light", release_plan_fixture, Theme::PaperLight, WIDTH, HEIGHT, table_cell_caret},
    {"table-dark", release_plan_fixture, Theme::QuietDark, WIDTH, HEIGHT, table_cell_caret},
    {"palette-light", release_plan_fixture, Theme::PaperLight, WIDTH, HEIGHT, palette},
    {"palette-dark", release_plan_fixture, Theme::QuietDark, WIDTH, HEIGHT, palette},
    {"find-light", release_plan_fixture, Theme::PaperLight, WIDTH, HEIGHT, find},
    {"find-sepia", release_plan_fixture, Theme::WarmSepia, WIDTH, HEIGHT, find},
    {"find-dark", release_plan_fixture, Theme::QuietDark, WIDTH, HEIGHT, find},
};

}  // namespace

Result<void> capture_m3(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    auto gpu = capture_sets::start(dir, out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    // All sixteen scenes go through this one set, the three captured by hand as well as those from
    // the tables.
    capture_sets::SceneSet set{*gpu, dir, CaptureSize{2200, 1600}, capture_sets::LineForm::Capture,
                               capture_sets::SceneWriter(out)};
    if (auto done = capture_sets::capture_scenes(set, BEFORE_SLASH); !done)
        return done;

    // The slash menu opens on the gutter's empty paragraph and filters: one window for three.
    {
        // The window lives until the end of this block because each capture builds on the state
        // the one before left: an empty paragraph, then "/", then "/li". Reordering the steps
        // would change what the named scenes show.
        CaptureWindow window(parse_markdown(release_plan_fixture()), Theme::PaperLight, WIDTH, HEIGHT);
        // A failed set-up is returned through after_queued, while a failed capture below is
        // returned as it is.
        if (auto ready = gutter_plus(window); !ready)
            return capture_sets::after_queued(set, ready);
        if (auto saved = capture_sets::capture(set, window, "gutter-plus"); !saved)
            return saved;
        type_text(window, "/");
        if (auto saved = capture_sets::capture(set, window, "slash-menu"); !saved)
            return saved;
        // Adds to the slash already typed, so the text is now "/li" and the menu is narrowed by
        // "li".
        type_text(window, "li");
        if (auto saved = capture_sets::capture(set, window, "slash-menu-filtered"); !saved)
            return saved;
    }
    if (auto done = capture_sets::capture_scenes(set, AFTER_SLASH); !done)
        return done;
    // Needed after the last scene: a picture is encoded beside the work of the scene that follows,
    // and the last one has none to follow it.
    return capture_sets::finish(set);
}

}  // namespace morv
