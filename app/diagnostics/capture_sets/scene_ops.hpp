// What the capture sets' scenes share: the folder and GPU every command starts with, how a
// scene is captured, and the small steps their tables are written in (a caret, a drawer tab, a saved title, a region of
// the drawn interface).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/diagnostics/capture/capture_scene.hpp"
#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "app/diagnostics/capture_sets/scene_writer.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/paint/hit_target.hpp"
#include "base/error.hpp"
#include "core/model/text_point.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv::capture_sets {

// DIR and its missing parents (0o777 before the file-mode mask); an existing folder is fine.
// The error names the folder.
Result<void> create_folder(const std::filesystem::path& dir);
// The GPU of a command's scenes (its line printed on `out`), its start counted in the costs.
Result<OffscreenGpu> open_gpu(std::FILE* out, const gpu::GpuOptions& options);
// `step()` with its time counted as the command's exports.
Result<void> timed_export(const std::function<Result<void>()>& step);

// create_folder, then the GPU of all the command's scenes (its line printed on `out`).
Result<OffscreenGpu> start(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options);

// How a scene's line reads: "Capture: {path} ({w}×{h}, 2×)", "Captured {path} ({w}×{h}, 2×)"
// or "Captured {path} ({w}x{h})".
enum class LineForm { Capture, Captured, CapturedPlain };

// A scene's frame on the GPU, its file and line waiting for its pixels, and, when no encoded
// frame's memory was free as it was submitted, fresh storage for them being made meanwhile.
struct SceneInFlight {
    FrameInFlight frame;
    std::filesystem::path path;
    CaptureSize size;
    std::string line;
    std::future<std::vector<std::uint8_t>> storage;
};

// What the scenes of one command share: the GPU, the folder, the pixel size every scene is
// written at (none: twice its window's size, as it is rendered), the form of its lines, the
// writer of its files and the scene last submitted, read once the next one is submitted.
struct SceneSet {
    OffscreenGpu& gpu;
    std::filesystem::path dir;
    std::optional<CaptureSize> size;
    LineForm form;
    SceneWriter writer;
    std::optional<SceneInFlight> in_flight = std::nullopt;

    // A set dropped early still writes its scene in flight, as its writer writes what it queued.
    ~SceneSet();
};

// The scene in flight read and queued, then every queued file written: the first failure.
Result<void> finish(SceneSet& set);
// A failure of the routine, unless the scene in flight or a file queued before it failed first:
// that one's error.
Result<void> after_queued(SceneSet& set, Result<void> failure);

// The window rendered as DIR/"{name}.png". A fixed size other than the frame's is refused
// before anything is drawn. The frame is submitted and the scene before it read and queued
// meanwhile: the caller may change or drop the window as soon as this returns.
Result<void> capture(SceneSet& set, CaptureWindow& window, std::string_view name);

// One scene of a table: a new window over its document, set up, then captured.
struct Scene {
    std::string_view name;
    std::string_view (*document)();
    Theme theme;
    float width, height;  // points
    Result<void> (*setup)(CaptureWindow& window);
};
// The scenes in order; the first failure ends them.
Result<void> capture_scenes(SceneSet& set, std::span<const Scene> scenes);
// A whole command of window-size scenes with "Capture: " lines: start, capture_scenes, and
// finish.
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

// The scene of --capture-m13b (Pdf) or --capture-m16 (Word) in `theme`: its showcase in Classic
// Page at 1,280 × 860 points with the Format drawer, the saved title and the export dialog open.
enum class ExportDialog { Pdf, Word };
std::unique_ptr<CaptureWindow> export_dialog_scene(ExportDialog dialog, Theme theme);

}  // namespace morv::capture_sets
