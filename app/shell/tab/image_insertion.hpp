// Putting images into the active tab's document: a file dropped on the window or chosen in the
// Insert Image panel, or a picture pasted from the clipboard. The image is first copied where the
// document keeps its images (the assets folder beside it, the custom asset folder, or the tab's
// staging folder while it is untitled), then its link is inserted at the caret as one undo step.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/assets/asset_error.hpp"
#include "app/shell/editor_app.hpp"
#include "platform/clipboard/clipboard.hpp"

namespace morv {

inline constexpr std::string_view PLAIN_DOCUMENT_REFUSES_IMAGES = "Images can only be inserted into Markdown documents.";

// The staging folder of the window's active tab while it is untitled, made on first use under the
// application's staging root with a fresh session id whose folder nobody holds; none for a tab
// with a file or without a root.
const std::optional<std::filesystem::path>& active_staging_folder(EditorApp& app, EditorWindow& window);

// A closing untitled tab's staged images go with it (now, or once an export reading them is
// done); the staging folder is forgotten.
void discard_tab_staging(EditorTab& tab);

// The common tail: a staged link is inserted at the caret (no input rules, the caret kept in
// view); an error is shown as "Could not insert image: {}" and changes nothing.
void insert_staged_image(EditorWindow& window, AssetResult<std::string> staged, Instant now);

// An image file into the active tab. A plain document refuses it with
// PLAIN_DOCUMENT_REFUSES_IMAGES, staging nothing.
void insert_dropped_image(EditorApp& app, EditorWindow& window, const std::filesystem::path& file, Instant now);

// A picture from the clipboard into the active tab, which must show a Markdown document.
void insert_clipboard_image(EditorApp& app, EditorWindow& window, const clipboard::RgbaImage& image, Instant now);

// The Insert Image command: the panel, opened in the document's folder (the system's default
// for an untitled tab); a chosen file is inserted as a dropped one.
void insert_image_from_panel(EditorApp& app, EditorWindow& window, Instant now);

// A file dropped on the window: an image goes into the active tab, a Markdown or text document
// is opened (into this window when the window behaviour allows), anything else is ignored. True
// when it was an image (the event's tail follows).
bool handle_dropped_file(EditorApp& app, window::EventLoop& loop, WindowId id, const std::filesystem::path& file,
                         Instant now);

}  // namespace morv
