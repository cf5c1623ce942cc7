/*
 * Takes a picture from a drop, the Insert Image panel or the clipboard to a link in the active
 * tab. The panel hands its file to insert_dropped_image, and the file and clipboard paths both
 * turn a plain document away, ask for the staging folder, import, and end in insert_staged_image.
 * The plain check has to come first, because asking for the folder may create it on disk. The tab
 * holds that folder until discard_tab_staging takes it.
 */
#include "app/shell/tab/image_insertion.hpp"

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "app/assets/import.hpp"
#include "app/assets/staged.hpp"
#include "app/images.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"

namespace morv {

namespace {

// A staging folder of an id no other tab, and no other process over the same session folder,
// holds: the id's folder is made here, and an id whose folder exists is passed over.
std::optional<std::filesystem::path> claim_staging_folder(EditorApp& app) {
    for (;;) {
        auto id = app.take_session_id(std::nullopt);
        if (!id)
            return std::nullopt;
        std::filesystem::path folder = staged_images_dir(*app.staging_root, *id);
        std::error_code ec;
        // Only the parent is made here; the id's own folder is left to create_directory, whose
        // result tells who made it.
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (ec)
            return std::nullopt;
        // True only for the call that really created the folder, so two processes trying one id
        // cannot both claim it. False with no error means it already existed, and the loop draws
        // another id.
        if (std::filesystem::create_directory(folder, ec))
            return folder;
        if (ec)
            return std::nullopt;
    }
}

bool plain_document(const EditorTab& tab) { return tab.engine().document().plain(); }

}  // namespace

const std::optional<std::filesystem::path>& active_staging_folder(EditorApp& app, EditorWindow& window) {
    EditorTab& tab = window.active();
    // A failed claim leaves the slot empty, so the next image tries again. The returned reference
    // points into the tab and lives no longer than it.
    if (!tab.path() && !tab.staging_folder && app.staging_root)
        tab.staging_folder = claim_staging_folder(app);
    return tab.staging_folder;
}

void discard_tab_staging(EditorTab& tab) {
    // The slot is emptied in either case, but the images are discarded only for a tab without a
    // file.
    if (auto folder = std::exchange(tab.staging_folder, std::nullopt); folder && !tab.path())
        discard_staged_images(*folder);
}

void insert_staged_image(EditorWindow& window, AssetResult<std::string> staged, Instant now) {
    if (!staged) {
        window.dialogs->show_error(fmt::format("Could not insert image: {}", staged.error().text));
        return;
    }
    apply_edit_command(window, EditCommand::InsertImage{std::move(*staged), "", ""}, true, true, now,
                       DispatchMode::Plain);
}

void insert_dropped_image(EditorApp& app, EditorWindow& window, const std::filesystem::path& file, Instant now) {
    if (plain_document(window.active())) {
        window.dialogs->show_error(PLAIN_DOCUMENT_REFUSES_IMAGES);
        return;
    }
    const auto& staging = active_staging_folder(app, window);
    insert_staged_image(window, import_image_file(file, window.active().path(), staging, window.custom_asset_folder),
                        now);
}

void insert_clipboard_image(EditorApp& app, EditorWindow& window, const clipboard::RgbaImage& image, Instant now) {
    if (plain_document(window.active()))
        return;  // a plain document's paste never reads an image
    const auto& staging = active_staging_folder(app, window);
    insert_staged_image(window,
                        import_clipboard_image(image, window.active().path(), staging, window.custom_asset_folder), now);
}

void insert_image_from_panel(EditorApp& app, EditorWindow& window, Instant now) {
    std::optional<std::filesystem::path> folder;
    if (const auto& path = window.active().path())
        folder = path->parent_path();
    if (auto chosen = window.dialogs->pick_image_file(folder))
        insert_dropped_image(app, window, *chosen, now);
}

bool handle_dropped_file(EditorApp& app, window::EventLoop& loop, WindowId id, const std::filesystem::path& file,
                         Instant now) {
    EditorWindow* window = app.find(id);
    if (!window)
        return false;
    // True is returned even when the insertion was refused or failed.
    if (image_extension(file)) {
        insert_dropped_image(app, *window, file, now);
        return true;
    }
    // Documents are what the Open panel offers first; anything else dropped is not ours.
    if (dialogs::matches(open_panel_filters().front(), file.filename().native()))
        open_path_with_alert(app, loop, file.native(), id);
    return false;
}

}  // namespace morv
