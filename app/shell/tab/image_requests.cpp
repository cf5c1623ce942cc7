/*
 * Tops up a tab's image loads: the view's needed sources are filtered against those in flight, and
 * a request that was sent is recorded in the tab so that the next round skips it.
 */
#include "app/shell/tab/image_requests.hpp"

#include <algorithm>

namespace morv {

std::size_t request_images_for_tab(EditorTab& tab, const std::optional<std::filesystem::path>& custom_folder,
                                   const std::function<bool(ImageRequest)>& send) {
    if (tab.image_requests.size() >= MAX_IMAGE_LOADS_IN_FLIGHT)
        return 0;
    std::size_t sent = 0;
    for (std::string& source : tab.view().needed_images(tab.engine().document())) {
        if (std::ranges::find(tab.image_requests, source) != tab.image_requests.end())
            continue;
        // The source is copied here, since the name is still needed for the record once the
        // request is moved away.
        ImageRequest request{source, tab.path(), tab.staging_folder, custom_folder, tab.id(), tab.document_generation()};
        if (!send(std::move(request)))
            break;  // the worker is gone: this round ends, and so will every later one
        tab.image_requests.push_back(std::move(source));
        ++sent;
        // With 6 in flight and 5 more needed, two are sent and the round stops at 8.
        if (tab.image_requests.size() >= MAX_IMAGE_LOADS_IN_FLIGHT)
            break;
    }
    return sent;
}

void request_tab_images(EditorApp& app, WindowId id) {
    EditorWindow* window = app.find(id);
    if (!window || !app.image_worker)
        return;
    const ImageWorker& worker = *app.image_worker;
    request_images_for_tab(window->active(), window->custom_asset_folder,
                           [&](ImageRequest request) { return worker.send(std::move(request)); });
}

}  // namespace morv
