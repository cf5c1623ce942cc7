// The shell's side of the remote image worker: starting it with the application, turning its
// events into the loop's, handing results to every tab, the user's click on one image, the
// cache clear, and what switching the preference off does.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/remote_images/requests.hpp"
#include "app/shell/app_event.hpp"
#include "app/tab_id.hpp"
#include "base/error.hpp"

namespace morv {

class EditorApp;
class EditorTab;
class EditorWindow;

inline constexpr std::string_view CACHE_CLEAR_FAILED = "Could not clear the remote image cache";

// The worker's events as the loop's.
AppEvent remote_worker_app_event(RemoteWorkerEvent event);

// Starts the worker over the cache folder (none without an application-support folder),
// posting through the proxy, and queues the first cache report.
Result<RemoteImageWorker> start_remote_image_worker(std::optional<std::filesystem::path> cache_dir, AppProxy proxy);

// The tab's view as a request sees it.
RemoteView remote_view(EditorTab& tab);

// Asks the worker for the visible remote images of a tab's view while the preference allows
// it and no cache clear runs; true when it asked for something (the window wants a redraw).
bool fetch_tab_remote_images(EditorApp& app, EditorTab& tab);

// A fetch's result: forgotten by the worker, then given to every tab of every window; a
// window whose active tab took it is redrawn.
void deliver_remote_image(EditorApp& app, const RemoteImageLoaded& loaded);

// The user pressed a remote image that is not loaded, or failed, in a tab of the window.
void fetch_pressed_remote_image(EditorApp& app, EditorWindow& window, TabId tab, std::string_view source);

// The settings window's clear command: nothing once a clear was queued in this run; otherwise the clear is
// queued (its failure to queue shown in the window) and every remote image goes back to not
// loaded, to be fetched again once the clear is over.
void clear_remote_image_cache(EditorApp& app, EditorWindow& window);

// Every tab of every window drops its remote requests and its images show not loaded.
void reset_all_remote_images(EditorApp& app);

}  // namespace morv
