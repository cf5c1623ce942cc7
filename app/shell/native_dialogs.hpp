// The questions and panels the shell shows with the system's own controls: the unsaved-changes
// question, the Open and Save As panels and the error alert. Every window owns one instance;
// everything else the program asks is drawn by its interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/dialogs.hpp"
#include "platform/window/window.hpp"

namespace morv {

enum class UnsavedChoice : std::uint8_t { Save, DontSave, Cancel };

class NativeDialogs {
public:
    virtual ~NativeDialogs() = default;

    // The warning "Unsaved changes" about the document of this display name.
    virtual UnsavedChoice ask_save_changes(std::string_view name) = 0;
    // The Open panel for one file, in the system's default folder; none when cancelled.
    virtual std::optional<std::filesystem::path> pick_open_path() = 0;
    // The Save As panel with the default name filled in, in `folder` when there is one. A chosen
    // name without an extension gets the default name's (save_path_with_extension); when a
    // file already has the extended name, the user is asked before it is replaced. None when
    // cancelled or not replaced.
    virtual std::optional<std::filesystem::path> pick_save_path(std::string_view default_name,
                                                                const std::optional<std::filesystem::path>& folder) = 0;
    // Asked when a name the user confirmed without an extension gained one that names an
    // existing file: true when it may be replaced.
    virtual bool confirm_replace(std::string_view file_name) = 0;
    // The folder panel for the custom assets folder, opened in `folder` when there is one; none
    // when cancelled.
    virtual std::optional<std::filesystem::path> pick_assets_folder(const std::optional<std::filesystem::path>& folder) = 0;
    // The Insert Image panel for one image file, in `folder` when there is one (else the
    // system's default folder); none when cancelled.
    virtual std::optional<std::filesystem::path> pick_image_file(const std::optional<std::filesystem::path>& folder) = 0;
    // "morv: {}\n" on standard error first, then the alert "Morv" with the text and OK.
    virtual void show_error(std::string_view message) = 0;
};

// ---- the texts ----

inline constexpr std::string_view UNSAVED_CHANGES_TITLE = "Unsaved changes";
inline constexpr std::string_view SAVE_BUTTON = "Save";
inline constexpr std::string_view DONT_SAVE_BUTTON = "Close without Saving";
inline constexpr std::string_view CANCEL_BUTTON = "Cancel";
inline constexpr std::string_view OPEN_PANEL_TITLE = "Open";
inline constexpr std::string_view SAVE_PANEL_TITLE = "Save As";
inline constexpr std::string_view ASSETS_FOLDER_PANEL_TITLE = "Choose an assets folder";
inline constexpr std::string_view IMAGE_PANEL_TITLE = "Insert Image";
inline constexpr std::string_view ERROR_TITLE = "Morv";
inline constexpr std::string_view OK_BUTTON = "OK";
inline constexpr std::string_view REPLACE_BUTTON = "Replace";

// "Do you want to save the changes you made to “{}”?\n\nYour changes will be lost if you don’t
// save them."
std::string unsaved_changes_text(std::string_view name);
// The question before a Save As whose added extension names a file that exists: title and text
// name the file.
std::string replace_file_title(std::string_view file_name);
std::string replace_file_text(std::string_view file_name);

// The four filters of the Open panel and the two of Save As, in order; the one of Insert Image,
// "Images" over every image extension.
std::vector<dialogs::FileFilter> open_panel_filters();
std::vector<dialogs::FileFilter> save_panel_filters();
std::vector<dialogs::FileFilter> image_panel_filters();

// ---- the rules ----

// The answer for the label of the pressed button (none: the alert was dismissed): "Save" is
// Save, a label beginning with "Don" is DontSave, anything else Cancel.
UnsavedChoice unsaved_choice_for(std::optional<std::string_view> pressed);

// A name has an extension when a "." follows its first character; ".." has none.
bool file_name_has_extension(std::string_view name);
// The extension Save As adds: the default name's (after its last ".", when that is not its first
// character and something valid as UTF-8 follows), else "md".
std::string save_extension_for(std::string_view default_name);
// The chosen path, with "." and save_extension_for(default_name) appended when its file name
// has no extension.
std::filesystem::path save_path_with_extension(const std::filesystem::path& chosen, std::string_view default_name);

// ---- the implementation ----

// Over the system's dialogs (or the scripted ones), transient for `parent`; errors are also
// written to `err`.
std::unique_ptr<NativeDialogs> make_native_dialogs(dialogs::Dialogs service, window::Window parent,
                                                   std::FILE* err = stderr);

}  // namespace morv
