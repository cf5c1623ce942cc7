// Asking the image worker for what a tab's view still needs. A tab keeps at most
// MAX_IMAGE_LOADS_IN_FLIGHT local loads outstanding; each final reply frees a place, and the next
// presented frame tops the tab up again, so a document of many images never floods the worker
// ahead of what the user looks at.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/shell/editor_app.hpp"

namespace morv {

inline constexpr std::size_t MAX_IMAGE_LOADS_IN_FLIGHT = 8;

// One round for the tab: the local sources its view needs (EditorView::needed_images, in its
// order), skipping those in flight, are sent with the tab's identity, file and staging folder
// and the window's custom asset folder, until the tab has MAX_IMAGE_LOADS_IN_FLIGHT in flight.
// A send that fails (the worker is gone) ends the round; that source is not recorded. Gives the
// number sent.
std::size_t request_images_for_tab(EditorTab& tab, const std::optional<std::filesystem::path>& custom_folder,
                                   const std::function<bool(ImageRequest)>& send);

// The round for the active tab of the window, over the application's image worker; nothing
// for an unknown window or without a worker.
void request_tab_images(EditorApp& app, WindowId id);

}  // namespace morv
