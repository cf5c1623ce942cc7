// Drawing one window's frame, and the step after a presented frame.
//
// A frame: the chrome brought up to date, the view and the interface's overlay prepared, the
// pass cleared to the paper colour and drawn, presented.
#include <fmt/format.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/launch_trace.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "core/snapshot/snapshot.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/tab/image_requests.hpp"
#include "app/shell/workers/remote_images.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;

// The text a frame that could not be drawn leaves, or none when the texture is usable.
std::optional<std::string_view> failure_text(gpu::AcquireStatus status) {
    switch (status) {
    case gpu::AcquireStatus::Success:
    case gpu::AcquireStatus::Suboptimal: return std::nullopt;
    case gpu::AcquireStatus::Timeout: return "timeout";
    case gpu::AcquireStatus::Occluded: return "occluded window";
    case gpu::AcquireStatus::Validation: return "validation";
    case gpu::AcquireStatus::Outdated:
    case gpu::AcquireStatus::Lost: return "lost";
    }
    return "lost";
}

bool usable(gpu::AcquireStatus status) {
    return status == gpu::AcquireStatus::Success || status == gpu::AcquireStatus::Suboptimal;
}

}  // namespace

float drawer_inset(float canvas_width, bool drawer_open) {
    if (!drawer_open || !(canvas_width >= 580))
        return 0;
    return std::max(0.0f, std::min(canvas_width - 16, 264.0f));
}

namespace {

// The chrome follows the window: its tabs and title, the conflict banner, and the view keeps
// clear of an open drawer. Then the per-frame update, which rebuilds the overlay when needed.
// True when the interface's overlay was rebuilt.
bool update_chrome(EditorWindow& window, EditorTab& tab, float width, float height, Instant now) {
    ui::Chrome& chrome = *window.chrome;
    const bool shown = window.always_show_tabs() || window.tabs.size() > 1;
    std::vector<ui::TabItem> items;
    for (TabItem& t : tab_items(window.tabs.all(), window.tabs.active_index()))
        items.push_back({std::move(t.name), t.dirty, t.active});
    chrome.set_tabs(shown, std::move(items));
    chrome.set_title(display_name_for_path(tab.path()), tab.engine().is_dirty());
    chrome.set_conflict_banner(window.conflict_shown());
    const float inset = drawer_inset(tab.view().viewport().width, chrome.drawer.open);
    if (tab.view().side_inset() != inset)
        tab.view().set_side_inset(tab.engine().document(), inset);
    chrome.panels().hover_anchor = window.footnote_card_anchor();
    ui::ChromeFrameInputs in;
    in.now = now;
    in.width = width;
    in.height = height;
    in.selection_drag = window.pointer.drag && std::holds_alternative<PointerDrag::Selecting>(window.pointer.drag->value);
    in.caret_phase = window.caret_visible();
    return chrome.update(tab.view(), tab.engine(), snapshot::editor(tab.engine()), in);
}

}  // namespace

Result<FrameRecord> render_window_frame(EditorApp&, window::EventLoop& loop, EditorWindow& window) {
    FrameRecord record;
    if (window.occluded() && !window.bench_window())
        return record;
    auto& surface = window.surface;
    if (surface.unconfigured) {
        surface.last_error = "suspended";
        return record;
    }
    auto& device = surface.gpu->device;
    trace_launch("frame: acquire");
    auto acquire_started = window::Clock::now();
    auto frame = surface.surface.acquire();
    if (!frame)
        return std::unexpected(frame.error());
    if (frame->status == gpu::AcquireStatus::Outdated || frame->status == gpu::AcquireStatus::Lost) {
        if (auto ok = configure_surface(surface); !ok)
            return std::unexpected(ok.error());
        frame = surface.surface.acquire();
        if (!frame)
            return std::unexpected(frame.error());
        if (!usable(frame->status)) {
            surface.last_error = "lost";
            return record;
        }
    }
    if (auto text = failure_text(frame->status)) {
        surface.last_error = *text;
        return record;
    }
    auto acquired = window::Clock::now();
    record.acquire = duration_cast<nanoseconds>(acquired - acquire_started);

    trace_launch("frame: acquired");
    auto encoder = device.begin_frame();
    if (!encoder)
        return std::unexpected(encoder.error());
    EditorTab& tab = window.active();
    // The view follows the surface: a new width lays the text out again, so only on a change.
    const float scale = static_cast<float>(window.window.scale_factor());
    // The changed-on-disk banner pushes the document down by its height.
    const float width = surface.width / scale, height = surface.height / scale;
    const float banner = window.chrome && window.conflict_shown() ? ui::BANNER_HEIGHT : 0;
    const Rect viewport{0, banner, width, std::max(height - banner, 0.0f)};
    if (!(tab.view().viewport() == viewport) || tab.view().dpr() != scale)
        tab.view().set_geometry(tab.engine().document(), viewport, scale);
    const Overlay* overlay = nullptr;
    if (window.chrome) {
        const auto chrome_started = window::Clock::now();
        record.chrome_rebuilt = update_chrome(window, tab, width, height, loop.now());
        record.chrome_update = window::Clock::now() - chrome_started;
        overlay = &window.chrome->frame_overlay;
    }
    trace_launch("frame: laid out");
    FrameOutcome outcome = FrameOutcome::Empty;
    if (surface.renderer) {
        auto prepared = surface.renderer->prepare(*encoder, tab.view(), tab.engine().document(), tab.engine().selection(),
                                                  document_caret_shown(window), overlay);
        if (!prepared)
            return std::unexpected(prepared.error());
        outcome = *prepared;
    }
    // Only what changed since the frame the surface kept is drawn again.
    gpu::FrameDamage damage;
    {
        const Color paper = tab.view().palette().paper;
        gpu::GpuColor clear{paper.r / 255.0f, paper.g / 255.0f, paper.b / 255.0f, 1.0f};
        if (surface.renderer) {
            auto drawn = surface.renderer->draw(*encoder, frame->texture, frame->retained, clear);
            if (!drawn)
                return std::unexpected(drawn.error());
            damage = std::move(*drawn);
        } else if (auto pass = encoder->begin_pass(frame->texture, clear); !pass) {
            return std::unexpected(pass.error());
        }
    }
    if (outcome == FrameOutcome::Skipped)
        request_window_redraw(window);  // out of memory this time: try the next frame
    // Pixels the window system lost (a covered window without backing store) go out with this
    // frame, whatever it changed.
    if (window.window.take_exposed())
        damage = gpu::FrameDamage{};
    trace_launch("frame: drawn");
    window.window.pre_present_notify();
    auto presented = surface.surface.present(device, std::move(*encoder), *frame, damage);
    if (!presented)
        return std::unexpected(presented.error());
    if (surface.renderer)
        surface.renderer->recall_staging();
    auto done = window::Clock::now();
    record.present = duration_cast<nanoseconds>(done - acquired);
    record.presented_at = done;
    record.presented = true;
    return record;
}

void after_window_frame(EditorApp& app, window::EventLoop& loop, WindowId id) {
    auto* window = app.find(id);
    if (!window)
        return;
    end_launch_trace("frame: presented");
    if (app.report_start()) {
        double ms = std::chrono::duration<double, std::milli>(window::Clock::now() - *app.report_start()).count();
        fmt::print(app.env->out, "Launch to first present: {:.2f} ms ({})\n", ms,
                   display_name_for_path(window->active().path()));
        std::fflush(app.env->out);
        app.take_report_start();
    }
    if (!app.first_frame_presented)
        note_recent_after_first_frame(app);
    // A native self-test watches its frames and queues its images itself.
    if (app.native_self_test) {
        std::shared_ptr<NativeRun> run = app.native_self_test;
        run->presented(app, loop, id, loop.now());
        return;
    }
    // What the frame showed decides which images load next.
    request_tab_images(app, id);
    if (fetch_tab_remote_images(app, window->active()))
        request_window_redraw(*window);
}

void after_frame_handling(EditorApp& app, window::EventLoop& loop, WindowId id) {
    after_window_frame(app, loop, id);
    if (app.env->on_presented && app.find(id))
        app.env->on_presented(app, loop, id);
}

}  // namespace morv
