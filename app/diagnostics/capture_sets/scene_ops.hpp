// What the capture sets' scenes share: the folder and GPU every command starts with, and the
// small steps their tables are written in (a caret, a drawer tab, a saved title, a region of
// the drawn interface).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/diagnostics/capture/capture_scene.hpp"
#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/paint/hit_target.hpp"
#include "base/error.hpp"
#include "core/model/text_point.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv::capture_sets {

// DIR and its missing parents (0o777 before the file-mode mask); an existing folder is fine.
// The error names the folder.
Result<void> create_folder(const std::filesystem::path& dir);
// create_folder, then the GPU of all the command's scenes (its line printed on `out`).
Result<OffscreenGpu> start(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options);

// The window rendered and saved as DIR/"{name}.png" at `size`, which must be twice the window's
// size, with the line "Captured {path} ({width}×{height}, 2×)\n" ("({width}x{height})\n" with
// a plain x and no scale when `scale_note` is off).
Result<void> save_captured(OffscreenGpu& gpu, CaptureWindow& window, const std::filesystem::path& dir,
                           std::string_view name, CaptureSize size, std::FILE* out, bool scale_note = true);

// One scene of a table: a new window over its document, set up, then written.
struct Scene {
    std::string_view name;
    std::string_view (*document)();
    Theme theme;
    float width, height;  // points
    Result<void> (*setup)(CaptureWindow& window);
};
// The scenes in order, each written as capture_scene_fixed does when the set has a fixed size,
// else as capture_scene does; the first failure ends them.
Result<void> capture_scenes(CaptureSet& set, std::span<const Scene> scenes);
// A whole command of window-size scenes: start, then capture_scenes.
Result<void> run_window_scenes(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options,
                               std::span<const Scene> scenes);

// A collapsed Downstream selection at the point, without stored marks.
void caret_at(CaptureWindow& window, const TextPoint& point);
// Opens the drawer on `tab` as the Show Drawer commands do: open, the tab selected, its
// summary rebuilt, the interface redrawn.
void show_drawer(CaptureWindow& window, ui::DrawerTab tab);
// The title with the edited flag off.
void title_saved(CaptureWindow& window, std::string title);

// The caret at the start of the third block (the chart fixture's bar chart), then Edit Source.
Result<void> edit_third_block_source(CaptureWindow& window);

// The rectangle of the topmost region of the last drawn interface whose target matches.
std::optional<Rect> find_region(const CaptureWindow& window, const std::function<bool(const ui::HitTarget&)>& match);
inline float centre_x(const Rect& r) { return r.x + r.width / 2; }
inline float centre_y(const Rect& r) { return r.y + r.height / 2; }
// The pointer at (x, y) now: the hovered target follows it, as pointer motion does.
void hover_at(CaptureWindow& window, float x, float y);

}  // namespace morv::capture_sets
