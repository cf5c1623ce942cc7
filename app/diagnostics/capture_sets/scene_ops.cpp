// The shared steps of the capture sets' scenes.
#include "app/diagnostics/capture_sets/scene_ops.hpp"

#include <atomic>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/ui/clock.hpp"
#include "core/markdown/read.hpp"

namespace morv {

namespace {

// Takes capture scenes from a window to a PNG file and keeps three process-wide time totals, which
// grow until they are reset. Capturing submits a frame and leaves it in the set; the next capture,
// or finish, reads its pixels and queues them with the set's writer. A scene's own read or write
// error can therefore surface one or more calls later, and the last scene's only through finish.
// Failures of setup, submission and reading first drain the earlier work, so that an earlier error
// is the one reported.
std::atomic<std::int64_t> gpu_open_ns{0}, exports_ns{0}, targets_ns{0};

// Adds the time since construction to `total` when it ends.
class Tally {
public:
    explicit Tally(std::atomic<std::int64_t>& total) : total_(total) {}
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;
    // Runs on every way out of the scope, so failed steps are counted as well as successful ones.
    ~Tally() {
        total_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::atomic<std::int64_t>& total_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

// The three totals are loaded one by one, so a reading taken while another thread adds to them is
// not a single snapshot.
CaptureSetCosts capture_set_costs() {
    return {std::chrono::nanoseconds(gpu_open_ns.load()), std::chrono::nanoseconds(exports_ns.load()),
            std::chrono::nanoseconds(targets_ns.load())};
}

void reset_capture_set_costs() {
    gpu_open_ns = 0;
    exports_ns = 0;
    targets_ns = 0;
}

}  // namespace morv

namespace morv::capture_sets {

Result<OffscreenGpu> open_gpu(std::FILE* out, const gpu::GpuOptions& options) {
    Tally tally(gpu_open_ns);
    // The result is built before `tally` is destroyed, so the whole opening falls inside the
    // measured time.
    return open_offscreen_gpu(out, options);
}

Result<void> timed_export(const std::function<Result<void>()>& step) {
    Tally tally(exports_ns);
    return step();
}

Result<void> create_folder(const std::filesystem::path& dir) {
    if (dir.empty())
        return fail("the capture folder is an empty path");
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
    return open_gpu(out, options);
}

namespace {

// The scene in flight, if any, read and queued.
Result<void> queue_in_flight(SceneSet& set) {
    if (!set.in_flight)
        return {};
    // The slot is emptied before the read. If the read fails, after_queued calls finish, which
    // comes back to this function; finding no scene in flight, it goes straight on to the writer
    // instead of reading the same frame again.
    SceneInFlight scene = std::move(*set.in_flight);
    set.in_flight.reset();
    // An encoded frame's buffer comes first, as one may have been handed back since the scene was
    // submitted. The future is waited on here only when there is none; left unused, it is still
    // joined when `scene` is destroyed, because it came from std::async.
    std::vector<std::uint8_t> storage = set.writer.spare_pixels();
    if (storage.empty() && scene.storage.valid())
        storage = scene.storage.get();
    auto pixels = read_offscreen(set.gpu, scene.frame, std::move(storage));
    if (!pixels)
        return after_queued(set, std::unexpected(pixels.error()));
    return set.writer.write(std::move(scene.path), scene.size.width, scene.size.height, std::move(*pixels),
                            std::move(scene.line));
}

}  // namespace

// A destructor cannot report the error, so callers that need it call finish first. The read goes
// through the `gpu` reference, so the GPU has to outlive the set.
SceneSet::~SceneSet() { (void)finish(*this); }

Result<void> finish(SceneSet& set) {
    // Reading comes before the writer's finish, because it queues one more file. After a
    // successful finish a second call finds nothing to do, which makes the destructor's call
    // harmless.
    if (auto queued = queue_in_flight(set); !queued)
        return queued;
    return set.writer.finish();
}

Result<void> after_queued(SceneSet& set, Result<void> failure) {
    if (auto written = finish(set); !written)
        return written;
    return failure;
}

Result<void> capture(SceneSet& set, CaptureWindow& window, std::string_view name) {
    const CaptureSize frame{window.pixel_width(), window.pixel_height()};
    // Without a fixed size the check below passes trivially, since both sides are the frame's own
    // size.
    const CaptureSize size = set.size.value_or(frame);
    if (size.width != frame.width || size.height != frame.height)
        return after_queued(set, fail(fmt::format("capture scene {}: the set's size {}×{} is not the frame's {}×{}",
                                                  name, size.width, size.height, frame.width, frame.height)));
    // A frame's fresh pages cost a fault and a clear each (about a third of reading it back):
    // made on another thread from now on, when no encoded frame is there to reuse.
    std::future<std::vector<std::uint8_t>> storage;
    // Widening the width first keeps the product out of 32-bit arithmetic. A 1,280 × 860 point
    // window at twice its size gives 2560 × 1720 × 4 = 17,612,800 bytes.
    if (!set.writer.has_spare_pixels())
        storage = std::async(std::launch::async, [bytes = std::size_t{size.width} * size.height * 4] {
            return std::vector<std::uint8_t>(bytes);
        });
    // target_making is read before and after the submission, and only the difference is added, so
    // time from earlier scenes is not counted twice. The addition comes before the error check and
    // so covers failed submissions too.
    const auto targets_before = set.gpu.target_making();
    // The scene before has not been read back yet at this point, so its target is passed along
    // with the request.
    auto submitted = submit_capture_window(set.gpu, window, set.in_flight ? set.in_flight->frame.target : nullptr);
    targets_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(set.gpu.target_making() - targets_before).count();
    if (!submitted)
        return after_queued(set, std::unexpected(submitted.error()));
    // the scene before is read while the GPU draws this one
    if (auto queued = queue_in_flight(set); !queued)
        return queued;
    const std::filesystem::path path = set.dir / fmt::format("{}.png", name);
    // in LineForm's order
    constexpr std::string_view FORMS[] = {"Capture: {} ({}×{}, 2×)", "Captured {} ({}×{}, 2×)", "Captured {} ({}x{})"};
    std::string line = fmt::format(fmt::runtime(FORMS[std::size_t(set.form)]), path.string(), size.width, size.height);
    // The slot is free here because queue_in_flight emptied it. Had that call failed, this frame
    // would have been dropped and no file queued for it.
    set.in_flight = SceneInFlight{*submitted, path, size, std::move(line), std::move(storage)};
    return {};
}

Result<void> capture_scenes(SceneSet& set, std::span<const Scene> scenes) {
    for (const Scene& scene : scenes) {
        CaptureWindow window(parse_markdown(scene.document()), scene.theme, scene.width, scene.height);
        if (auto ready = scene.setup(window); !ready)
            return after_queued(set, ready);
        if (auto captured = capture(set, window, scene.name); !captured)
            return captured;
    }
    return {};
}

Result<void> run_window_scenes(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options,
                               std::span<const Scene> scenes) {
    auto gpu = start(dir, out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    // Declared after `gpu`, so the set is destroyed first and its destructor can still read the
    // last frame when capture_scenes fails.
    SceneSet set{*gpu, dir, std::nullopt, LineForm::Capture, SceneWriter(out)};
    if (auto done = capture_scenes(set, scenes); !done)
        return done;
    return finish(set);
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
    // The search runs from the last region back to the first, so where several match, the one
    // added last wins.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (match(it->target))
            return it->rect;
    return std::nullopt;
}

void hover_at(CaptureWindow& window, float x, float y) { window.chrome.tick_fade(ui::steady_clock().now(), x, y); }

}  // namespace morv::capture_sets
