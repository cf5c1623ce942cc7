// --capture-m4: the drawer's tabs, the outline, the chart cards and the source popover, each
// at its window's size.
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"

namespace morv {

namespace {

using capture_sets::caret_at;
using capture_sets::Scene;
using capture_sets::show_drawer;

// The caret goes into prose before the drawer opens; format_tab_in_table differs only in the
// caret's place, so the two scenes show the same tab for different blocks.
Result<void> format_tab_in_prose(CaptureWindow& window) {
    if (auto caret = caret_in_intro_paragraph(window); !caret)
        return caret;
    show_drawer(window, ui::DrawerTab::Format);
    return {};
}

// The caret in the capture table's cell (row, column) at `offset`.
Result<void> caret_in_table(CaptureWindow& window, std::size_t row, std::size_t column, std::size_t offset) {
    // A table found here has at least two body rows, so three with the header, and at least two
    // columns. The callers' rows 1 and 2 and columns 0 and 1 stay within that. The row, column and
    // offset are passed on unchecked.
    const auto table = find_capture_table(window.engine.document());
    if (!table)
        return fail("table");
    caret_at(window, TextPoint{table->block, SubTarget::table_cell(row, column), offset, Affinity::Downstream});
    return {};
}

Result<void> format_tab_in_table(CaptureWindow& window) {
    if (auto caret = caret_in_table(window, 2, 1, 1); !caret)
        return caret;
    show_drawer(window, ui::DrawerTab::Format);
    return {};
}

// The scene's name says document, but the tab it opens is DrawerTab::Window.
Result<void> document_tab_in_focus(CaptureWindow& window) {
    auto point = intro_paragraph_point(window.engine.document());
    if (!point)
        return std::unexpected(point.error());
    caret_at(window, *point);
    // This is a toggle, so it turns Focus Mode on only because the window starts with it off.
    run_view_command(window, CommandKind::ToggleFocusMode);
    show_drawer(window, ui::DrawerTab::Window);
    return {};
}

// The caret is put in a table cell first, so the outline is shown for a position inside the
// document's body.
Result<void> outline(CaptureWindow& window) {
    if (auto caret = caret_in_table(window, 1, 0, 0); !caret)
        return caret;
    run_view_command(window, CommandKind::ShowOutline);
    return {};
}

Result<void> charts(CaptureWindow& window) {
    // Byte 5 of the first paragraph. Any error is replaced by a text that names this scene's
    // paragraph.
    auto point = paragraph_point(window.engine.document(), 0, 5);
    if (!point)
        return fail("charts paragraph");
    caret_at(window, *point);
    return {};
}

// The bar chart's source sheet, its text moved to the end with Command-Down.
Result<void> edit_source(CaptureWindow& window) {
    // The sheet must be open before the key is sent, as the key is meant for its text and not for
    // the document.
    if (auto opened = capture_sets::edit_third_block_source(window); !opened)
        return opened;
    chrome_key(window, ui::ChromeKey::named(ui::KeyName::Down, false, true));
    return {};
}

// Each row has its own size: the chart cards get 1180 points of height, while the source sheet
// over the same fixture keeps 800.
constexpr Scene SCENES[] = {
    {"drawer-format-prose-light", release_plan_fixture, Theme::PaperLight, 1100, 800, format_tab_in_prose},
    {"drawer-format-prose-dark", release_plan_fixture, Theme::QuietDark, 1100, 800, format_tab_in_prose},
    {"drawer-format-table-light", release_plan_fixture, Theme::PaperLight, 1100, 800, format_tab_in_table},
    {"drawer-document-sepia-focus", release_plan_fixture, Theme::WarmSepia, 1100, 800, document_tab_in_focus},
    {"drawer-outline-light", release_plan_fixture, Theme::PaperLight, 1100, 800, outline},
    {"charts-light", chart_fixture, Theme::PaperLight, 1100, 1180, charts},
    {"charts-dark", chart_fixture, Theme::QuietDark, 1100, 1180, charts},
    {"edit-source-modal", chart_fixture, Theme::PaperLight, 1100, 800, edit_source},
};

}  // namespace

// No common picture size is given, unlike in capture_m3, because the windows differ in height.
Result<void> capture_m4(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    return capture_sets::run_window_scenes(dir, out, options, SCENES);
}

}  // namespace morv
