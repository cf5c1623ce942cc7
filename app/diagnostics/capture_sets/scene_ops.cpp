// The shared steps of the capture sets' scenes.
#include "app/diagnostics/capture_sets/scene_ops.hpp"

#include <system_error>

#include <fmt/format.h>

#include "app/ui/clock.hpp"
#include "core/markdown/read.hpp"

namespace morv::capture_sets {

Result<void> create_folder(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        return fail(fmt::format("{}: {}", dir.string(), error.message()));
    // create_directories accepts an existing file in DIR's place only by failing later: say so now
    if (!std::filesystem::is_directory(dir, error))
        return fail(fmt::format("{}: {}", dir.string(), std::make_error_code(std::errc::not_a_directory).message()));
    return {};
}

Result<OffscreenGpu> start(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    if (auto made = create_folder(dir); !made)
        return std::unexpected(made.error());
    return open_offscreen_gpu(out, options);
}

Result<void> save_captured(OffscreenGpu& gpu, CaptureWindow& window, const std::filesystem::path& dir,
                           std::string_view name, CaptureSize size, std::FILE* out, bool scale_note) {
    auto frame = render_capture_window(gpu, window);
    if (!frame)
        return std::unexpected(frame.error());
    const std::filesystem::path path = dir / fmt::format("{}.png", name);
    if (auto saved = gpu::save_png(path, size.width, size.height, *frame); !saved)
        return saved;
    if (scale_note)
        fmt::print(out, "Captured {} ({}×{}, 2×)\n", path.string(), size.width, size.height);
    else
        fmt::print(out, "Captured {} ({}x{})\n", path.string(), size.width, size.height);
    std::fflush(out);
    return {};
}

Result<void> capture_scenes(CaptureSet& set, std::span<const Scene> scenes) {
    for (const Scene& scene : scenes) {
        CaptureWindow window(parse_markdown(scene.document()), scene.theme, scene.width, scene.height);
        if (auto ready = scene.setup(window); !ready)
            return ready;
        auto saved = set.size ? capture_scene_fixed(set, window, scene.name) : capture_scene(set, window, scene.name);
        if (!saved)
            return saved;
    }
    return {};
}

Result<void> run_window_scenes(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options,
                               std::span<const Scene> scenes) {
    auto gpu = start(dir, out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    CaptureSet set{*gpu, dir, std::nullopt, out};
    return capture_scenes(set, scenes);
}

void caret_at(CaptureWindow& window, const TextPoint& point) {
    TextPoint at = point;
    at.affinity = Affinity::Downstream;
    apply_edit(window.engine, window.view, EditCommand::SetSelection{Selection::caret(at)});
}

void show_drawer(CaptureWindow& window, ui::DrawerTab tab) {
    ui::show_drawer_tab(window.chrome.drawer, tab, window.engine.document());
    ui::rebuild_drawer_summary(window.chrome.drawer, window.engine.document());
    window.chrome.bump();
}

void title_saved(CaptureWindow& window, std::string title) { window.chrome.set_title(std::move(title), false); }

Result<void> edit_third_block_source(CaptureWindow& window) {
    const auto& blocks = window.engine.document().blocks();
    if (blocks.size() < 3)
        return fail("chart fixture without a third block");
    caret_at(window, TextPoint{blocks[2].id, SubTarget::body(), 0, Affinity::Downstream});
    run_view_command(window, CommandKind::EditSource);
    return {};
}

std::optional<Rect> find_region(const CaptureWindow& window, const std::function<bool(const ui::HitTarget&)>& match) {
    const auto& regions = window.chrome.hit_regions;
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (match(it->target))
            return it->rect;
    return std::nullopt;
}

void hover_at(CaptureWindow& window, float x, float y) { window.chrome.tick_fade(ui::steady_clock().now(), x, y); }

}  // namespace morv::capture_sets
