// The release-plan capture command.
#include "app/diagnostics/capture/capture_png.hpp"

#include <cmath>

#include <fmt/format.h>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "base/utf8.hpp"
#include "core/markdown/read.hpp"

namespace morv {

namespace {

// Width in points, laid out at scale 2, so WIDTH_PX must stay twice this: 920 × 2 = 1840. A change
// to one needs the same change to the other.
constexpr float WIDTH = 920;
// Height in points of the first layout pass. It must hold the whole fixture, because fitted_height
// fails when the end of the document falls below it.
constexpr float TALL = 3000;
constexpr std::uint32_t WIDTH_PX = 1840;

// The name without its extension, or nullopt when the path has no usable file name: empty, ending
// in a slash, "." or "..". The extension itself is not looked at, so plan.png and plan both give
// plan.
std::optional<std::string> png_stem(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    std::string stem = name.stem().string();
    // A POSIX file name can hold any bytes, and this stem is formatted into the sibling names.
    if (!utf8::is_valid(stem))
        return std::nullopt;
    return stem;
}

// Width and scale stay fixed and only the height varies, so text wraps at the same width in the
// tall pass and the fitted one. The current scroll offset is applied again once the new geometry
// is set.
void set_viewport(EditorView& view, const Document& document, float height) {
    view.set_geometry(document, Rect{0, 0, WIDTH, height}, 2);
    view.invalidate_layout(document);
    view.scroll_to(view.scroll());
}

// The fitted height in points: the document's end 58 points above the bottom.
Result<float> fitted_height(EditorView& view, const Document& document) {
    // The caret at the document's end stands for the bottom of the content, so the view must
    // already be laid out and settled.
    const TextPoint end = TextPoint::doc_end(document);
    const auto rect = view.position_viewport_rect(document, Selection::caret(end));
    if (!rect)
        return fail("capture fixture exceeds viewport");
    const Rect viewport{0, 0, view.viewport().width, view.viewport().height};
    const float top = std::max(rect->y, viewport.y);
    const float bottom = std::min(rect->y + rect->height, viewport.y + viewport.height);
    const float left = std::max(rect->x, viewport.x);
    const float right = std::min(rect->x + rect->width, viewport.x + viewport.width);
    // The caret rectangle, clipped to the viewport, must keep some height but may have zero width:
    // x 50 and width 0 give left = right = 50, which passes. The negated comparisons also turn a
    // NaN coordinate into a failure.
    if (!(bottom > top) || !(right >= left))
        return fail("capture fixture exceeds viewport");
    // A bottom at 1203.4 gives 1261.4, rounded up to 1262 points, which the caller turns into 2524
    // pixels.
    const float h = std::ceil(bottom + 58.0f);
    return std::isfinite(h) && h > 0 ? h : 0.0f;
}

std::optional<BlockId> first_block(const Document& document, auto is_kind) {
    for (const Block& block : document.blocks())
        if (is_kind(block.kind))
            return block.id;
    return std::nullopt;
}

// Stops at the first error, so the "Capture:" line is printed only for a file that was saved.
Result<void> save_frame(OffscreenGpu& gpu, EditorView& view, const EditorEngine& engine, std::uint32_t height_px,
                        const std::filesystem::path& file, std::FILE* out, std::string_view what) {
    auto pixels = render_offscreen(gpu, view, engine, WIDTH_PX, height_px, true, nullptr);
    if (!pixels)
        return std::unexpected(pixels.error());
    if (auto saved = gpu::save_png(file, WIDTH_PX, height_px, *pixels); !saved)
        return saved;
    fmt::print(out, "Capture: {} ({}×{}, 2×, {})\n", file.string(), WIDTH_PX, height_px, what);
    std::fflush(out);
    return {};
}

// One frame taken after the two themed ones. The anchor and focus cells are read only when
// prose_caret is false, and an empty composition leaves a plain selection.
struct Scene {
    std::string_view label;
    SubTarget anchor_sub, focus_sub;
    bool prose_caret = false;  // the caret at the paragraph point instead of the table
    std::string_view composition;
    std::pair<std::size_t, std::size_t> selected;
};

}  // namespace

// Keeps the folder and replaces the extension: out/plan.png with label dark becomes
// out/plan-dark.png.
Result<std::filesystem::path> capture_sibling(const std::filesystem::path& path, std::string_view label) {
    const auto stem = png_stem(path);
    if (!stem)
        return fail("invalid PNG path");
    return path.parent_path() / fmt::format("{}-{}.png", *stem, label);
}

// Writes five PNGs of one size: the given path, then its dark, table, ime-prose and ime-cell
// siblings. The first failure ends the run, and files already saved stay on disk.
Result<void> capture_png(const std::filesystem::path& path, std::FILE* out, const gpu::GpuOptions& options) {
    // Every file name is known before anything is drawn.
    if (!png_stem(path))
        return fail("invalid PNG path");
    // Dereferenced later without a check, since png_stem has just accepted the same path.
    const auto dark = capture_sibling(path, "dark");

    // 1. The fixture in an engine and a view of its own; there is no interface.
    EditorEngine engine(parse_markdown(release_plan_fixture()));
    const Document& document = engine.document();
    EditorView view = EditorView::with_layout(document, TextLayout(capture_fonts()));
    // 2.
    auto gpu = open_offscreen_gpu(out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    // 3-4. Laid out tall, then fitted to the document.
    set_viewport(view, document, TALL);
    // Must come before the measurement, which reads the caret's position from this layout.
    view.settle(document);
    auto height = fitted_height(view, document);
    if (!height)
        return std::unexpected(height.error());
    set_viewport(view, document, *height);

    // 5. The selection from the intro paragraph into the ordered list's second item.
    auto anchor = paragraph_point(document, 0, 14);
    if (!anchor)
        return fail("capture fixture missing first paragraph");
    auto list = first_block(document, [](const BlockKind& k) { return k.is<BlockKind::OrderedList>(); });
    if (!list)
        return fail("capture fixture missing ordered list");
    auto focus = TextPoint{*list, SubTarget::list_item(1), 10, Affinity::Downstream}.clamped(document);
    if (!focus)
        return fail("capture fixture missing item");
    engine.dispatch(EditCommand::SetSelection{Selection{*anchor, *focus, std::nullopt, std::nullopt}});

    // 6-9. The same frame in two themes.
    const std::uint32_t height_px = static_cast<std::uint32_t>(std::trunc(2.0 * static_cast<double>(*height)));
    // Both themes share the height measured above, so the two images have equal dimensions.
    view.set_theme(Theme::PaperLight);
    if (auto ok = save_frame(*gpu, view, engine, height_px, path, out, "PaperLight, multi-block selection"); !ok)
        return ok;
    view.set_theme(Theme::QuietDark);
    if (auto ok = save_frame(*gpu, view, engine, height_px, *dark, out, "QuietDark, multi-block selection"); !ok)
        return ok;
    // 10.
    view.set_theme(Theme::PaperLight);

    // 11-12. A table selection, then a composition in prose and one in a table cell.
    auto table = first_block(engine.document(), [](const BlockKind& k) { return k.is<BlockKind::Table>(); });
    if (!table)
        return fail("capture fixture missing table");
    auto prose = paragraph_point(engine.document(), 0, 14);
    if (!prose)
        return fail("capture fixture missing paragraph");
    // The table scene selects backwards, from cell (3, 2) to (1, 1). Counted in UTF-8 bytes, {0,
    // 9} covers 日本語, three characters of three bytes, and {6, 6} is a caret between 中文 and 输入.
    const Scene scenes[] = {
        {"table", SubTarget::table_cell(3, 2), SubTarget::table_cell(1, 1), false, "", {}},
        {"ime-prose", SubTarget::body(), SubTarget::body(), true, "日本語にゅうりょく", {0, 9}},
        {"ime-cell", SubTarget::table_cell(2, 3), SubTarget::table_cell(2, 3), false, "中文输入", {6, 6}},
    };
    for (const Scene& scene : scenes) {
        const auto file = capture_sibling(path, scene.label);
        Selection selection = scene.prose_caret
                                  ? Selection::caret(*prose)
                                  : Selection{TextPoint{*table, scene.anchor_sub, 0, Affinity::Downstream},
                                              TextPoint{*table, scene.focus_sub, 0, Affinity::Downstream},
                                              std::nullopt, std::nullopt};
        // The selection goes first because it sets where the marked text is placed. In ime-cell
        // the anchor and focus are the same point, which makes it a caret.
        apply_edit(engine, view, EditCommand::SetSelection{selection});
        if (!scene.composition.empty())
            apply_edit(engine, view, EditCommand::SetMarkedText{scene.selected, std::string(scene.composition)});
        // Brings the view back to the top after the edits, so the frames line up with one another.
        view.scroll_to(0);
        if (auto ok = save_frame(*gpu, view, engine, height_px, *file, out, scene.label); !ok)
            return ok;
        // Ends the composition before the next scene sets its own selection. The table scene
        // passes through here too, with nothing marked.
        apply_edit(engine, view, EditCommand::UnmarkText{});
    }
    return {};
}

}  // namespace morv
