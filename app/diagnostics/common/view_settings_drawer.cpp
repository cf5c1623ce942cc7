// View settings and the drawer: a document's view can be re-themed, re-fonted, zoomed, switched
// between layouts and docked beside the drawer without the document becoming dirty or its file
// changing by a byte; docking reshapes only what is visible, and none of the Classic Page sheet.
#include <array>
#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "core/snapshot/snapshot.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv::diagnostics {

namespace {

// The release-plan fixture: 1,019 bytes that read and save back unchanged, with front matter,
// headings of three levels, an ordered list, a task list, a quotation, marks, links and code.
constexpr std::string_view RELEASE_PLAN =
    "---\n"
    "title: Release plan\n"
    "tags: [release, planning]\n"
    "---\n"
    "\n"
    "# Release plan\n"
    "\n"
    "The **spring release** ships the new editor core, with *careful* migration notes and a [changelog](https://example.com/changelog).\n"
    "\n"
    "## Milestones\n"
    "\n"
    "1. Freeze the file format on `main`.\n"
    "2. Run the full self-test suite on every platform.\n"
    "3. Publish the release notes.\n"
    "\n"
    "### Checklist\n"
    "\n"
    "- [x] Draft the announcement\n"
    "- [ ] Review the ~~old~~ new screenshots\n"
    "- [ ] Tag the build with `v0.4.0`\n"
    "\n"
    "> Ship when the suite is green, not when the calendar says so.\n"
    "\n"
    "## Risks\n"
    "\n"
    "Export fidelity is the main risk: see [the export notes](https://example.com/export) and keep `docx` and PDF output in step.\n"
    "\n"
    "## Owners\n"
    "\n"
    "Each milestone has one owner who answers for it in the weekly review meeting on Monday, and one *backup* who can take over at short notice.\n"
    "\n"
    "### Follow-up\n"
    "\n"
    "- Collect the feedback of the first week in one place.\n"
    "- Decide on the **next** release train by the end of the month.\n"
    "- Retire the old importer once nobody relies on it, and say so in the note.\n";
// The saved file is later compared with this text byte for byte; a change of its length has to be
// made here too, or the build stops.
static_assert(RELEASE_PLAN.size() == 1019);

// The window is in points and SCALE turns it into pixels: 1,100 × 800 becomes a 2,200 × 1,600
// frame, the size on which the pixel index in check_drawer_sheet is based.
constexpr float WINDOW_W = 1100, WINDOW_H = 800, SCALE = 2;
// Outline stays last, because dock_passes keeps the frame of the last tab. Three tabs also give
// the six docks by which check_view_settings_drawer divides; another tab changes that divisor.
constexpr std::array<ui::DrawerTab, 3> TABS = {ui::DrawerTab::Format, ui::DrawerTab::Window, ui::DrawerTab::Outline};

// A window's document, view and interface; its frame is the view under the interface's overlay.
struct Window {
    // Declared before the view, which the constructor creates from this engine's document; members
    // are initialised in the order of declaration.
    EditorEngine engine;
    EditorView view;
    std::unique_ptr<ui::Chrome> chrome;
    float width;

    Window(Document document, float w, float h)
        : engine(std::move(document)),
          view(EditorView::create(engine.document())),
          chrome(std::make_unique<ui::Chrome>(false, ui::steady_clock())),
          width(w) {
        view.set_geometry(engine.document(), Rect{0, 0, w, h}, SCALE);
        view.settle(engine.document());
        chrome->set_title("Release plan.md", false);
    }
    const Document& document() const { return engine.document(); }
    ui::DrawerState& drawer() { return chrome->drawer; }
    // As a window's frame does: the view keeps clear of an open drawer, then the interface updates.
    void refresh() {
        // A closed drawer takes no room, so the inset returns to 0 and the view gets its full
        // width back.
        const float inset = drawer().open ? ui::drawer_width(width) : 0;
        if (view.side_inset() != inset)
            view.set_side_inset(document(), inset);
        // Settled after the inset is set and before the interface reads the view, so both work
        // from the same geometry.
        view.settle(document());
        chrome->update(view, engine, snapshot::editor(engine),
                       ui::ChromeFrameInputs{ui::steady_clock().now(), width, view.viewport().height, 0, false, false});
    }
    // The drawer is toggled only when its state differs, so asking twice for the same state does
    // not flip it back; the refresh runs either way.
    void dock(bool open) {
        if (drawer().open != open)
            ui::toggle_drawer(drawer(), document());
        refresh();
    }
    // The summary is rebuilt after the tab is chosen, and check_zero_diff reads the outline from
    // it afterwards.
    void show_tab(ui::DrawerTab tab) {
        ui::show_drawer_tab(drawer(), tab, document());
        ui::rebuild_drawer_summary(drawer(), document());
        refresh();
    }
    // A running total; callers take the difference between two readings.
    std::uint64_t shapings() const { return view.text_layout().shaping_count(); }
    // Refreshes first, so the frame shows the drawer and view as they are now, even when the
    // caller changed the view directly.
    Result<RgbaFrame> render(SuiteGpu& gpu) {
        refresh();
        const auto size = target_size_for_points(width, view.viewport().height);
        return gpu.render(view, document(), engine.selection(), size.first, size.second, &chrome->frame_overlay);
    }
    static std::pair<std::uint32_t, std::uint32_t> target_size_for_points(float w, float h) {
        return {std::uint32_t(w * SCALE), std::uint32_t(h * SCALE)};
    }
};

// Every view setting the window offers that a view can take on its own, in the order the
// window's commands run them.
void run_view_settings(Window& w) {
    const Document& document = w.document();
    // Some values here and below come twice in a row, so setting what the view already has is
    // covered as well.
    for (Theme theme : {Theme::PaperLight, Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark})
        w.view.set_theme(theme);
    for (FontChoice font : {FontChoice::HelveticaNeue, FontChoice::Georgia, FontChoice::JetBrainsMono, FontChoice::HelveticaNeue})
        w.view.set_font(document, font);
    w.view.set_layout_mode(document, LayoutMode::Classic);
    // Settled while still in Classic, so the way back to Responsive starts from a view that has
    // been through the other layout.
    w.view.settle(document);
    w.view.set_layout_mode(document, LayoutMode::Responsive);
    for (float zoom : {1.1f, 1.0f, 1.0f})
        w.view.set_zoom(document, zoom);
    w.view.set_layout_mode(document, LayoutMode::Responsive);
    w.view.set_theme(Theme::QuietDark);
    w.view.set_theme(Theme::PaperLight);
    // Focus mode, the open drawer and the toggled pill are left on for the frame that
    // check_zero_diff renders; it reverts them afterwards.
    w.view.set_focus_mode(true);
    w.dock(true);
    w.chrome->toggle_pill();
}

// Takes the fixture through a real file: written, opened, put through the view settings and drawer
// tabs, rendered, then saved over itself and read back. Both the dirty flag and the bytes must
// agree that nothing changed.
Result<void> check_zero_diff(SuiteGpu& gpu, const SuiteFaults& faults) {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    const std::filesystem::path file = folder->path() / "10-mixed-document.md";
    if (auto written = write_text(file, RELEASE_PLAN); !written)
        return written;
    auto opened = open_file(file);
    if (!opened)
        return std::unexpected(opened.error());
    Window w(std::move(*opened), WINDOW_W, WINDOW_H);
    run_view_settings(w);
    for (ui::DrawerTab tab : TABS)
        w.show_tab(tab);
    const auto& outline = w.drawer().outline;
    // Two entries are needed, because the second one's block is where the caret goes next.
    if (!outline || !outline->second || outline->second->size() < 2)
        return fail("outline missed the fixture's headings");
    const BlockId second = (*outline->second)[1].block;
    const auto position = w.document().index_of(second);
    if (!position)
        return fail("outline missed the fixture's headings");
    // Moving the caret goes through the engine like an edit does, yet it must leave the document
    // unedited too.
    apply_edit(w.engine, w.view, EditCommand::SetSelection{Selection::caret(TextPoint::block_start(w.document(), *position))});
    if (auto frame = w.render(gpu); !frame)
        return std::unexpected(frame.error());
    w.view.set_focus_mode(false);
    w.chrome->toggle_pill();
    w.dock(false);
    // The hook runs after the last view change and before the checks, so an edit it makes to the
    // engine is there for them to catch.
    if (faults.after_view_settings)
        faults.after_view_settings(w.engine);
    // Asked before the save, so the answer concerns the view settings and the caret move alone.
    if (w.engine.is_dirty())
        return fail("a view setting dirtied the document");
    if (auto saved = save_engine_document(w.engine, file); !saved)
        return saved;
    auto back = read_text(file);
    if (!back)
        return std::unexpected(back.error());
    // The flag alone would not show a difference introduced by writing the document out; comparing
    // the bytes does.
    if (*back != RELEASE_PLAN)
        return fail("saving after view changes altered the file (Git diff)");
    return {};
}

// Three open-and-close passes of the drawer over its tabs: six docks. The frame with the drawer
// open on its last tab is kept.
Result<void> dock_passes(SuiteGpu& gpu, Window& w, RgbaFrame* open_on_last = nullptr) {
    for (ui::DrawerTab tab : TABS) {
        w.show_tab(tab);
        auto open = w.render(gpu);
        if (!open)
            return std::unexpected(open.error());
        // The frame is moved out, not copied; it is not used again in this pass.
        if (open_on_last && tab == TABS.back())
            *open_on_last = std::move(*open);
        w.dock(false);
        if (auto frame = w.render(gpu); !frame)
            return std::unexpected(frame.error());
    }
    return {};
}

// Opens the large fixture with the caret in a paragraph. A failed fixture check or a missing
// paragraph is returned as an error, so callers get a window with its caret placed.
Result<Window> large_window(float width, float height) {
    auto fixture = check_large_fixture(LARGE_FIXTURE);
    if (!fixture)
        return std::unexpected(fixture.error());
    Window w(std::move(*fixture), width, height);
    const auto caret = paragraph_point(w.document(), 40, 10);
    if (!caret)
        return fail("paragraph");
    apply_edit(w.engine, w.view, EditCommand::SetSelection{Selection::caret(*caret)});
    return w;
}

}  // namespace

Result<void> check_drawer_sheet(const RgbaFrame& frame) {
    // Rows are 2,200 pixels wide, so 1,200 × 2,200 + 2,140 = 2,642,140. At scale 2 that is the
    // point (1070, 600), 30 points from the right edge of the window.
    constexpr std::size_t SHEET_PIXEL = 2642140;  // row 1,200, column 2,140 of 2,200
    constexpr Color SHEET = Color::rgb(0xFAF9F6);
    // Four bytes make a pixel, so the frame needs at least 10,568,564 bytes; a shorter one fails
    // like a wrong colour instead of being read past its end.
    const std::uint8_t* p = frame.pixels.size() >= (SHEET_PIXEL + 1) * 4 ? &frame.pixels[SHEET_PIXEL * 4] : nullptr;
    if (!p || p[0] != SHEET.r || p[1] != SHEET.g || p[2] != SHEET.b || p[3] != 255)
        return fail("the drawer sheet is missing from the GPU frame");
    return {};
}

Result<void> docking_within_budget(std::uint64_t per_dock, std::size_t blocks) {
    // Fewer than one block in twenty may be shaped per dock. With 1,000 blocks, 49 passes (980)
    // and 50 fails (1,000). A document without blocks fails at any count.
    if (per_dock * 20 >= blocks)
        return fail("docking the sidebar reshaped more than the visible blocks");
    return {};
}

Result<std::string> check_view_settings_drawer(SuiteGpu& gpu, const SuiteFaults& faults) {
    if (auto done = check_zero_diff(gpu, faults); !done)
        return std::unexpected(done.error());

    auto responsive = large_window(WINDOW_W, WINDOW_H);
    if (!responsive)
        return std::unexpected(responsive.error());
    const std::size_t blocks = responsive->document().blocks().size();
    if (auto frame = responsive->render(gpu); !frame)
        return std::unexpected(frame.error());
    // Read after the first render, so shaping the document for its first frame is not charged to
    // docking.
    const std::uint64_t k0 = responsive->shapings();
    RgbaFrame with_drawer;
    if (auto done = dock_passes(gpu, *responsive, &with_drawer); !done)
        return std::unexpected(done.error());
    // The average over the six docks, rounded down: 299 shapings count as 49 per dock.
    const std::uint64_t per_dock = (responsive->shapings() - k0) / 6;
    if (auto within = docking_within_budget(per_dock, blocks); !within)
        return std::unexpected(within.error());

    auto classic = large_window(1600, 900);
    if (!classic)
        return std::unexpected(classic.error());
    // The switch to Classic and its first frame come before the reading of k1, so the layout they
    // cause is not taken for a reflow by the drawer.
    classic->view.set_layout_mode(classic->document(), LayoutMode::Classic);
    if (auto frame = classic->render(gpu); !frame)
        return std::unexpected(frame.error());
    const std::uint64_t k1 = classic->shapings();
    if (auto done = dock_passes(gpu, *classic); !done)
        return std::unexpected(done.error());
    // No allowance here, unlike the Responsive window: a single shaping in the six docks fails the
    // check.
    if (classic->shapings() != k1)
        return fail("opening the drawer reflowed the Classic Page sheet");
    // This frame comes from the Responsive window. The Classic one is 3,200 pixels wide, where the
    // same index would fall on another place.
    if (auto sheet = check_drawer_sheet(with_drawer); !sheet)
        return std::unexpected(sheet.error());
    return fmt::format("M4 zero-diff save, \u2318\\ sidebar on 50k words (Responsive +{} visible / {} blocks per dock, "
                       "Classic +0 layouts)",
                       per_dock, blocks);
}

}  // namespace morv::diagnostics
