// m13a: "Harbor survey" as Classic pages, on A4 or US Letter, with the sheet boundary in view.
#include <limits>

#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/shell/frame/frame.hpp"
#include "view/pagination/page_setup.hpp"

namespace morv::diagnostics {

namespace {

enum M13a : std::uint8_t { A4Light, A4Sepia, A4Dark, A4Keep, LetterSidebar, Settings };

constexpr float CLASSIC_TOP = 68;

// The offset that puts the bottom of sheet `sheet` (from 1) 55 % down the window, at the page
// column's scale.
double boundary_offset(const EditorView& view, int sheet, double window_height) {
    const auto& page = view.classic().page;
    const double pitch = page.page_gap + pagination::paper_dimensions(page.paper).height;
    return (pitch * sheet + CLASSIC_TOP) * view.classic().page_scale - 0.55 * window_height;
}

}  // namespace

Result<void> setup_preview_m13a(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now) {
    (void)now;
    EditorWindow& window = preview_window(app, id);
    reset_preview_input(window);
    window.window.focus();
    size_preview_window(app, loop, window, 1080, scene == Settings ? 760 : 900);
    title_preview_window(window, "Harbor survey.md");
    choose_preview_theme(window, scene == A4Sepia  ? ThemeChoice::WarmSepia
                                 : scene == A4Dark ? ThemeChoice::QuietDark
                                                   : ThemeChoice::PaperLight);
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    EditorView& view = tab.view();
    view.set_paper_size(document, scene == LetterSidebar ? PaperSize::Letter : PaperSize::A4);
    view.set_layout_mode(document, LayoutMode::Classic);
    if (scene == LetterSidebar)
        open_preview_drawer(window, ui::DrawerTab::Window);
    view.settle(document);
    while (view.settle_pages_step(document, std::numeric_limits<std::size_t>::max())) {
    }
    view.settle(document);
    const double height = window.window.inner_size().height / window.window.scale_factor();
    if (scene <= A4Keep) {
        if (view.layout_mode() != LayoutMode::Classic)
            return fail("preview page");
        // A frame fits the page column to the window, which sets the scale the sheets are drawn at.
        if (auto drawn = render_window_frame(app, loop, window); !drawn)
            return std::unexpected(drawn.error());
        view.scroll_to(boundary_offset(view, scene == A4Keep ? 2 : 1, height));
    } else if (scene == Settings) {
        open_preview_settings(window, Preferences{}, ui::SettingsPage::EditorCanvas);
    }
    finish_preview(window);
    return {};
}

}  // namespace morv::diagnostics
