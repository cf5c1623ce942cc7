// topbar_capture OUT.png: the top bar and the drawer as a window draws them, for a person to
// look at. A window 1100 points wide at display scale 2 with three tabs (the first active, the
// second hovered, the third unsaved), every optional button and the drawer open, once per
// drawer tab (rows) and theme (columns: Paper Light, Warm Sepia, Quiet Dark), rendered off
// screen and put together into one picture.
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/ui/drawer/drawer.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/gpu/offscreen.hpp"
#include "view/editor/editor_view.hpp"
#include "view/renderer/capture.hpp"

namespace morv {
namespace {

// Width and height are in points. The pixel size of a frame is asked of the view later, not
// computed from these.
constexpr float WIDTH = 1100, HEIGHT = 420, SCALE = 2;
constexpr const char* SAMPLE =
    "# Project notes\n\n"
    "The drawer slides in at the right edge; while it is open the document column makes room for it.\n\n"
    "## Next steps\n\n"
    "- Draw the top bar and its tab strip\n- Open the drawer on each of its tabs\n\n"
    "### Details\n\nA last paragraph to fill the page.\n";

// One rendered cell: four bytes a pixel, rows from the top without padding, which is the layout
// capture() copies from.
struct Frame {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// Paints header, drawer and buttons into one overlay, in that order. The regions and the label
// cache end with the call; the texts in the overlay share ownership of their labels.
Overlay interface_overlay(EditorView& view, const EditorEngine& engine, Theme theme, ui::DrawerTab tab) {
    using ui::ChromeColors, ui::Painter, ui::HeaderState, ui::DrawerState, ui::DrawerSettings;
    using ui::draw_header, ui::draw_topbar_buttons, ui::drawer_width, ui::show_drawer_tab;
    Overlay overlay;
    std::vector<ui::HitRegion> regions;
    ui::LabelCache labels;
    const ChromeColors colors = ui::builtin_chrome_colors(theme);
    // Hovered is tab 1 counting from 0, the second one. It is set before any drawing because the
    // painters read it from p.
    Painter p{ui::HitTarget::indexed(ui::HitKind::Tab, 1), std::nullopt, overlay, regions, view.text_layout(), labels,
              colors, std::nullopt};

    HeaderState header;
    header.title = "Project notes.md";
    header.tabs = {{"Project notes.md", false, true}, {"Reading list.md", false, false},
                   {"Draft of chapter two.markdown", true, false}};
    header.tabs_shown = true;
    // The bar ends where the drawer starts. render() gives the view the same drawer_width as its
    // side inset, and the two have to agree.
    header.bar_width = WIDTH - drawer_width(WIDTH);
    header.buttons = {true, true, true, true, true, true};
    header.drawer_open = true;
    header.spellcheck = true;
    header.dark = theme == Theme::QuietDark;
    draw_header(p, header, WIDTH);

    DrawerState drawer;
    // The drawer's state must be on the wanted tab before the view below is built from it.
    show_drawer_tab(drawer, tab, engine.document());
    DrawerSettings settings;
    settings.theme = theme == Theme::QuietDark   ? ThemeChoice::QuietDark
                     : theme == Theme::WarmSepia ? ThemeChoice::WarmSepia
                                                 : ThemeChoice::PaperLight;
    const auto drawer_view = ui::build_drawer_view(drawer, settings, colors, snapshot::editor(engine), engine.document(),
                                               std::nullopt, p.hovered, p.pressed, WIDTH, HEIGHT);
    // The drawer paints into an overlay of its own, which is then appended behind the header's
    // primitives. When there is no view or nothing is drawn, the frame goes on without a drawer.
    if (drawer_view && ui::draw_drawer(drawer, p, *drawer_view))
        overlay.append_toned(drawer.overlay.prims(), 0, Color{}, 0);
    // The buttons sit in the top 40 points that the drawer's header leaves above its tabs.
    draw_topbar_buttons(p, header, WIDTH);
    return overlay;
}

// Builds a new engine and view for each frame, so no state passes from one cell to the next; the
// device and the renderer are shared.
Result<Frame> render(gpu::GpuDevice& device, GpuRenderer& renderer, Theme theme, ui::DrawerTab tab) {
    EditorEngine engine{parse_markdown(SAMPLE)};
    const Document& document = engine.document();
    EditorView view = EditorView::create(document);
    view.set_theme(theme);
    view.set_geometry(document, Rect{0, 0, WIDTH, HEIGHT}, SCALE);
    view.set_side_inset(document, ui::drawer_width(WIDTH));
    // Asked only after set_geometry, because the size comes from the view.
    const auto size = target_size_for(view);
    if (!size)
        return fail("the viewport is empty");
    auto target = gpu::create_offscreen_target(device, size->width, size->height);
    if (!target)
        return std::unexpected(target.error());
    const Overlay overlay = interface_overlay(view, engine, theme, tab);
    auto frame = render_offscreen(device, renderer, *target, view, document, engine.selection(), false, &overlay);
    if (!frame)
        return std::unexpected(frame.error());
    // A frame can come back without an error and still not be drawn, so the outcome is checked
    // apart from the result.
    if (frame->outcome != FrameOutcome::Drawn)
        return fail("the frame could not be drawn: " + renderer.last_skip());
    return Frame{target->width, target->height, std::move(frame->pixels)};
}

// Renders nine cells and copies each into the sheet. The first failure ends the run before
// save_png, so no partial picture is written.
Result<void> capture(const char* out) {
    auto device = gpu::GpuDevice::open();
    if (!device)
        return std::unexpected(device.error());
    // This format has four bytes a pixel, and the factors of 4 in the copying below depend on it.
    auto pipeline = GpuRenderer::create_pipeline(*device, gpu::GpuFormat::Rgba8Unorm);
    if (!pipeline)
        return std::unexpected(pipeline.error());
    auto renderer = GpuRenderer::with_pipeline(*device, *pipeline);
    if (!renderer)
        return std::unexpected(renderer.error());

    const Theme themes[] = {Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark};
    const ui::DrawerTab tabs[] = {ui::DrawerTab::Format, ui::DrawerTab::Window, ui::DrawerTab::Outline};
    std::vector<std::uint8_t> sheet;
    std::uint32_t cell_w = 0, cell_h = 0, sheet_w = 0;
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            auto frame = render(*device, *renderer, themes[column], tabs[row]);
            if (!frame)
                return std::unexpected(frame.error());
            // The first frame fixes the cell size for all nine. Cells of 4 by 2 pixels would give
            // a sheet 12 wide and 12 * 2 * 3 * 4 = 288 bytes long.
            if (sheet.empty()) {
                cell_w = frame->width;
                cell_h = frame->height;
                sheet_w = cell_w * 3;
                sheet.assign(std::size_t(sheet_w) * cell_h * 3 * 4, 0);
            }
            // The copy below uses the first frame's size for both sides, so a smaller frame would
            // be read past its end.
            if (frame->width != cell_w || frame->height != cell_h)
                return fail("frames of different sizes");
            for (std::uint32_t y = 0; y < cell_h; ++y) {
                // Byte offset of the cell's line y in the sheet. With 4 by 2 cells, row 1, column
                // 2, y 1: ((1 * 2 + 1) * 12 + 2 * 4) * 4 = 176.
                const std::size_t to = ((std::size_t(row) * cell_h + y) * sheet_w + column * cell_w) * 4;
                std::memcpy(&sheet[to], &frame->pixels[std::size_t(y) * cell_w * 4], std::size_t(cell_w) * 4);
            }
        }
    }
    return gpu::save_png(out, sheet_w, cell_h * 3, sheet);
}

}  // namespace
}  // namespace morv

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage, 1 a failed capture, 0 a written picture.
    if (argc != 2) {
        std::fprintf(stderr, "usage: topbar_capture OUT.png\n");
        return 2;
    }
    if (auto ok = morv::capture(argv[1]); !ok) {
        std::fprintf(stderr, "topbar_capture: %s\n", ok.error().text.c_str());
        return 1;
    }
    return 0;
}
