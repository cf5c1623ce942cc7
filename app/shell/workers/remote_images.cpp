/*
 * Joins the remote image worker to the application's loop and tabs. Worker events become AppEvents
 * posted through the proxy, and deliver_remote_image offers a loaded image to the tabs of every
 * window. Requests go the other way, built from a tab's remote_requests and a RemoteView of its
 * view and document. Two pieces of application state gate them: without a worker nothing is
 * requested, and during a cache clear fetch_tab_remote_images stays idle.
 */
#include "app/shell/workers/remote_images.hpp"

#include "app/shell/editor_app.hpp"
#include "app/shell/events.hpp"
#include "app/shell/actions/settings.hpp"
#include "app/shell/window/windows.hpp"
#include "base/overloaded.hpp"

namespace morv {

AppEvent remote_worker_app_event(RemoteWorkerEvent event) {
    return std::visit(Overloaded{
                          [](RemoteImageLoaded& loaded) { return AppEvent{std::move(loaded)}; },
                          [](RemoteCacheReport& report) {
                              AppEvent::RemoteCacheStatus status;
                              // The clear field has three states: absent for a plain report,
                              // present for a clear that worked, present with an error for one
                              // that failed. The last gives cleared true with clear_error set.
                              status.cleared = report.clear.has_value();
                              if (report.clear && !*report.clear)
                                  status.clear_error = report.clear->error().text();
                              status.files = report.stats.files;
                              status.bytes = report.stats.bytes;
                              return AppEvent{std::move(status)};
                          },
                      },
                      event);
}

Result<RemoteImageWorker> start_remote_image_worker(std::optional<std::filesystem::path> cache_dir, AppProxy proxy) {
    RemoteWorkerPost post = [proxy](RemoteWorkerEvent event) {
        // The proxy gives the event back when it could not post it, so an empty answer means
        // success and is turned into true here.
        return !proxy.post(remote_worker_app_event(std::move(event))).has_value();
    };
    auto worker = spawn_remote_image_worker(std::move(cache_dir), std::move(post));
    if (!worker)
        return std::unexpected(worker.error());
    (void)enqueue_remote_image(worker->queue(), RemoteJob{RemoteJob::ReportCacheStatus{}}, false);
    return worker;
}

RemoteView remote_view(EditorTab& tab) { return RemoteView{tab.view(), tab.engine().document()}; }

bool fetch_tab_remote_images(EditorApp& app, EditorTab& tab) {
    if (!app.remote_images || app.remote_cache_clearing())
        return false;
    // Preferences that are not there count as not allowed.
    const bool allowed = app.preferences && app.preferences->remote_images;
    return maybe_fetch_remote_images(tab.remote_requests, allowed, *app.remote_images, remote_view(tab));
}

void deliver_remote_image(EditorApp& app, const RemoteImageLoaded& loaded) {
    if (app.remote_images)
        remote_image_entry_done(*app.remote_images, loaded.entry);
    for (auto& [_, window] : app.windows) {
        // The result is applied before the index is compared, so background tabs take it as well;
        // with the two conditions swapped, they would be skipped.
        bool active_took = false;
        for (std::size_t i = 0; i < window.tabs.size(); ++i)
            if (apply_remote_image_result(window.tabs[i].remote_requests, loaded, remote_view(window.tabs[i])) &&
                i == window.tabs.active_index())
                active_took = true;
        if (active_took)
            request_window_redraw(window);
    }
}

void fetch_pressed_remote_image(EditorApp& app, EditorWindow& window, TabId id, std::string_view source) {
    if (!app.remote_images)
        return;  // no worker: the press is dropped
    for (std::size_t i = 0; i < window.tabs.size(); ++i) {
        EditorTab& tab = window.tabs[i];
        if (tab.id() != id)
            continue;
        prioritize_remote_image(tab.remote_requests, *app.remote_images, remote_view(tab), source);
        request_window_redraw(window);
        return;
    }
}

void clear_remote_image_cache(EditorApp& app, EditorWindow& window) {
    if (app.remote_cache_cleared())
        return;
    const bool queued =
        app.remote_images && enqueue_remote_image(app.remote_images->queue(), RemoteJob{RemoteJob::ClearCache{}}, false);
    if (!queued) {
        // The message is set even when the window has no chrome; only the bump depends on it.
        if (window.set_cache_message(std::string(CACHE_CLEAR_FAILED)) && window.chrome)
            window.chrome->bump();
        sync_settings_cache_status(app, window);
        request_window_redraw(window);
        return;
    }
    // Set before the tabs are reset: from here fetch_tab_remote_images returns false, so a tab
    // that has just lost its images cannot request them again while the clear runs.
    app.set_remote_cache_clearing(true);
    reset_all_remote_images(app);
    // The cache is going: what was shown from it is fetched again once the clear is over.
    for (auto& [_, shown] : app.windows)
        for (EditorTab& tab : shown.tabs)
            unload_remote_images(remote_view(tab));
}

void reset_all_remote_images(EditorApp& app) {
    for (auto& [_, window] : app.windows) {
        for (EditorTab& tab : window.tabs)
            reset_tab_remote_images(tab.remote_requests, remote_view(tab));
        request_window_redraw(window);
    }
}

}  // namespace morv
