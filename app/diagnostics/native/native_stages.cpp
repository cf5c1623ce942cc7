// The m9 stage's steps, the "Harbor survey" scene and the tab strip the stages keep in step.
#include "app/diagnostics/native/native_stages.hpp"

#include <fmt/format.h>

#include "app/diagnostics/m17/m17_remote_images.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/tab/image_requests.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/settings/settings.hpp"

namespace morv::diagnostics {

namespace {

// Null both when no window is active and when the active id no longer finds one.
EditorWindow* active_window(EditorApp& app) {
    return app.active_window() ? app.find(*app.active_window()) : nullptr;
}

// One frame of the window: its presentation instant, or none when it was not presented.
Result<std::optional<Instant>> draw_frame(EditorApp& app, window::EventLoop& loop, WindowId id) {
    // Callers have two levels to test: the outer error means that drawing failed, an empty inner
    // value only that this frame was not shown.
    auto record = draw_stage_frame(app, loop, id);
    if (!record)
        return std::unexpected(record.error());
    return record->presented ? record->presented_at : std::nullopt;
}

// The first call: the fixture opened in the active window's active tab.
std::optional<Instant> start_mixed_document(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run,
                                            EditorWindow& window, Instant now) {
    auto fixture = build_mixed_fixture(run.fast, now);
    if (!fixture)
        return fail_native_run(app, loop, fixture.error());
    // Built while the fixture still owns its run, which is moved away further down; the instants
    // below are written before that move for the same reason.
    const std::filesystem::path file = fixture->run.temp_folder.path() / "mixed.md";
    load_document_into_active_tab(window, std::move(fixture->document), file, std::nullopt, now);
    window.window.focus();
    const Instant t0 = now + std::chrono::milliseconds(50);
    fixture->run.next_step_at = t0;
    // One deadline for the whole stage, counted from its first step and not from this call.
    run.present_deadline = t0 + MIXED_REPORT_DEADLINE;
    run.mixed_run.emplace(std::move(fixture->run));
    return t0;
}

}  // namespace

// Each target takes two calls: the first puts the caret there and draws, the second types a letter
// and times its frame. Once all targets are done, the same function waits for the pictures and
// reports.
std::optional<Instant> step_mixed_document(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    EditorWindow* window = active_window(app);
    if (!window)
        return fail_native_run(app, loop, Error{"first smoke window"});
    const WindowId id = *app.active_window();
    if (!run.mixed_run)
        return start_mixed_document(app, loop, run, *window, now);
    MixedDocumentRun& mixed = *run.mixed_run;
    if (now < mixed.next_step_at)
        return mixed.next_step_at;
    if (mixed.step == mixed.targets.size()) {
        // The last images may still be decoding: wait for them until the deadline.
        if (mixed.decoded != mixed.step && run.present_deadline && now < *run.present_deadline)
            return run.present_deadline;
        if (!report_mixed_run(mixed, surface_text(*window), run.fast, run.gates, app.env->out))
            app.fail_gates();
        // `mixed` refers into this optional, so the report comes first.
        run.mixed_run.reset();
        return pop_self_test_step(run, loop);
    }
    // The caret's move is drawn in a frame of its own, which keeps its cost out of the latency of
    // the key that follows.
    if (!mixed.key_pending) {
        apply_edit_command(*window, EditCommand::SetSelection{Selection::caret(mixed.targets[mixed.step])}, true, true,
                           now, DispatchMode::Plain);
        if (auto drawn = draw_frame(app, loop, id); !drawn)
            return fail_native_run(app, loop, drawn.error());
        mixed.key_pending = true;
        mixed.next_step_at = now + MIXED_STEP_GAP;
        return mixed.next_step_at;
    }
    request_tab_images(app, id);
    // The earlier pointer is not carried across the image requests; the window is looked up again
    // by id.
    if (!(window = app.find(id)))
        return fail_native_run(app, loop, Error{"first smoke window"});
    // Read after the image requests, so the latency covers the edit and its frame but not the
    // asking for pictures.
    const Instant key_at = window::Clock::now();
    apply_edit_command(*window, EditCommand::InsertText{"x"}, true, true, now, DispatchMode::Interactive);
    if (window->chrome)
        window->chrome->begin_typing_fade(now);
    auto drawn = draw_frame(app, loop, id);
    if (!drawn)
        return fail_native_run(app, loop, drawn.error());
    // A key whose frame was not presented counts as a drop and adds no latency, so every key lands
    // in exactly one of the two measures.
    if (!*drawn)
        ++mixed.drops;
    else
        mixed.latencies.push_back(**drawn < key_at ? std::chrono::nanoseconds{0}
                                                   : std::chrono::duration_cast<std::chrono::nanoseconds>(**drawn - key_at));
    ++mixed.step;
    mixed.key_pending = false;
    mixed.next_step_at = now + MIXED_STEP_GAP;
    return mixed.next_step_at;
}

Result<void> open_smoke_scene_harbor_window(EditorApp& app, EditorWindow& window, std::uint8_t variant, Instant now) {
    window.window.set_title("Morv \u2014 Harbor survey.md");
    EditorTab& tab = window.active();
    // Only a tab not yet bound to this name is bound and given its one change, so staging the
    // scene again on the same tab does not add another.
    if (display_name_for_path(tab.path()) != "Harbor survey.md") {
        tab.bind_file(std::filesystem::path("Harbor survey.md"), std::nullopt);
        tab.count_changes(1);
    }
    // Variants 1 and 3 are dark and the others light; variant 4 is light and also shows the
    // settings page with a cache status made from zeros.
    const bool dark = variant == 1 || variant == 3;
    if (window.chrome) {
        ui::select_theme(*window.chrome, tab.view(),
                         std::uint8_t(dark ? ThemeChoice::QuietDark : ThemeChoice::PaperLight));
        if (variant == 4) {
            CacheStatusText status;
            format_cache_status(status, 0, 0);
            ui::set_settings_cache_status(*window.chrome, status.text);
            // Toggling would close settings that are already open, so it is done only when they
            // are closed. Their presence is tested again before the page is set.
            if (!window.chrome->settings)
                ui::toggle_settings(*window.chrome, app.preferences.value_or(Preferences{}));
            if (window.chrome->settings) {
                window.chrome->settings->page = ui::SettingsPage::FilesAssets;
                window.chrome->settings->scroll = 0;
            }
            window.chrome->bump();
        }
    }
    if (auto scene = run_remote_image_scene(variant, tab.engine().document(), tab.view()); !scene)
        return scene;
    tab.view().settle(tab.engine().document());
    update_scrollbar_hover(window);
    // A redraw that is already pending will show the scene, so a second request is not made.
    if (!window.redraw_requested())
        request_window_redraw(window);
    (void)now;
    return {};
}

// Hands the chrome a fresh list built from the window's tabs. A lone tab without the always-show
// setting gives a hidden strip and an empty list; a second tab brings the strip and both items.
void sync_tab_strip(EditorWindow& window) {
    if (!window.chrome)
        return;
    const bool shown = window.always_show_tabs() || window.tabs.size() > 1;
    std::vector<ui::TabItem> items;
    if (shown)
        for (TabItem& t : tab_items(window.tabs.all(), window.tabs.active_index()))
            items.push_back({std::move(t.name), t.dirty, t.active});
    window.chrome->set_tabs(shown, std::move(items));
}

}  // namespace morv::diagnostics
