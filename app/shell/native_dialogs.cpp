// The one NativeDialogs: the shell's texts and rules over the platform's dialogs.
#include "app/shell/native_dialogs.hpp"

#include <system_error>

#include <fmt/format.h>

#include "app/images.hpp"
#include "base/utf8.hpp"

namespace morv {

std::string unsaved_changes_text(std::string_view name) {
    // The name goes in as an argument and not as part of the format string, so a document called
    // "a{}b" appears in the question exactly as it is.
    return fmt::format("Do you want to save the changes you made to \u201c{}\u201d?\n\n"
                       "Your changes will be lost if you don\u2019t save them.",
                       name);
}

std::string replace_file_title(std::string_view file_name) {
    return fmt::format("\u201c{}\u201d already exists", file_name);
}

std::string replace_file_text(std::string_view file_name) {
    return fmt::format("A file named \u201c{}\u201d already exists. Do you want to replace it? Its contents will be "
                       "overwritten.",
                       file_name);
}

std::vector<dialogs::FileFilter> open_panel_filters() {
    return {{"Markdown & Text", {"md", "markdown", "txt"}},
            {"Markdown", {"md", "markdown"}},
            {"Plain Text", {"txt"}},
            {"All Files", {}}};
}

std::vector<dialogs::FileFilter> save_panel_filters() { return {{"Markdown", {"md", "markdown"}}, {"Plain Text", {"txt"}}}; }

std::vector<dialogs::FileFilter> image_panel_filters() {
    // The list is copied from IMAGE_EXTENSIONS, so an extension added there shows up in this panel
    // without a change here.
    return {{"Images", std::vector<std::string>(IMAGE_EXTENSIONS.begin(), IMAGE_EXTENSIONS.end())}};
}

// Whole labels are compared with the constants the alert's buttons are built from. A dismissed
// alert and an unknown label both end as Cancel, so neither can be taken for consent to discard
// the changes.
UnsavedChoice unsaved_choice_for(std::optional<std::string_view> pressed) {
    if (!pressed)
        return UnsavedChoice::Cancel;
    if (*pressed == SAVE_BUTTON)
        return UnsavedChoice::Save;
    if (*pressed == DONT_SAVE_BUTTON)
        return UnsavedChoice::DontSave;
    return UnsavedChoice::Cancel;
}

bool file_name_has_extension(std::string_view name) {
    // The search starts at the second character, so ".notes" has no extension while "notes.md",
    // ".a.b" and even "notes." have one. ".." needs its own test because its second dot would
    // otherwise be found.
    return name != ".." && name.size() > 1 && name.find('.', 1) != std::string_view::npos;
}

std::string save_extension_for(std::string_view default_name) {
    // The last dot decides: "archive.tar.gz" gives "gz". A name without a dot, or with its only
    // dot in front as in ".notes", falls back to "md".
    auto dot = default_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return "md";
    auto extension = default_name.substr(dot + 1);
    // "Untitled." names no extension to give: adding "." alone would leave the name without one.
    if (extension.empty() || !utf8::is_valid(extension))
        return "md";
    return std::string(extension);
}

std::filesystem::path save_path_with_extension(const std::filesystem::path& chosen, std::string_view default_name) {
    if (file_name_has_extension(chosen.filename().native()))
        return chosen;
    std::filesystem::path extended = chosen;
    extended += "." + save_extension_for(default_name);
    return extended;
}

namespace {

// Anything at the path counts, a dangling link or a file we may not look at included: replacing
// it is what the question is about.
bool something_at(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself and not its target. When the lookup fails for
    // another reason than absence, the type is file_type::none, which also differs from not_found
    // and so counts as something there.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// Owns the dialog service and its handle of the parent window, both moved in. The stream is only
// borrowed: it is written and flushed here but not closed, so it must outlive this object.
class SystemDialogs final : public NativeDialogs {
public:
    SystemDialogs(dialogs::Dialogs service, window::Window parent, std::FILE* err)
        : service_(std::move(service)), parent_(std::move(parent)), err_(err) {}

    UnsavedChoice ask_save_changes(std::string_view name) override {
        dialogs::Alert alert{dialogs::AlertLevel::Warning,
                             std::string(UNSAVED_CHANGES_TITLE),
                             unsaved_changes_text(name),
                             // GNOME's order and wording: the destructive choice first, Save the default.
                             {std::string(DONT_SAVE_BUTTON), std::string(CANCEL_BUTTON), std::string(SAVE_BUTTON)},
                             2};
        auto pressed = service_.alert(parent_, alert);
        // The alert answers with an index into its buttons, turned back into a label here: 0 gives
        // "Close without Saving" and so DontSave. The view points into `alert`, which lives until
        // the function returns. Reordering the buttons needs no change here, but the default index
        // 2 above must keep pointing at Save.
        return unsaved_choice_for(pressed ? std::optional<std::string_view>(alert.buttons[*pressed]) : std::nullopt);
    }

    std::optional<std::filesystem::path> pick_open_path() override {
        return service_.open(parent_, {std::string(OPEN_PANEL_TITLE), open_panel_filters(), std::nullopt});
    }

    std::optional<std::filesystem::path> pick_save_path(std::string_view default_name,
                                                        const std::optional<std::filesystem::path>& folder) override {
        auto chosen = service_.save(parent_,
                                    {std::string(SAVE_PANEL_TITLE), save_panel_filters(), std::string(default_name), folder});
        if (!chosen)
            return std::nullopt;
        // A name typed with an extension comes back unchanged and skips the second question. The
        // name is repaired for display only, since a file name may hold bytes that are not UTF-8;
        // the returned path keeps them. Declining looks the same to the caller as cancelling the
        // panel.
        auto extended = save_path_with_extension(*chosen, default_name);
        // The panel confirmed the name as typed; the added extension may name another file.
        if (extended != *chosen && something_at(extended) &&
            !confirm_replace(utf8::repair(extended.filename().native())))
            return std::nullopt;
        return extended;
    }

    bool confirm_replace(std::string_view name) override {
        dialogs::Alert question{dialogs::AlertLevel::Warning,
                                replace_file_title(name),
                                replace_file_text(name),
                                {std::string(REPLACE_BUTTON), std::string(CANCEL_BUTTON)},
                                1};
        // Only button 0, Replace, gives true. Cancel is index 1 and a dismissed alert holds no
        // index, and neither equals 0, so anything but an explicit Replace keeps the existing
        // file.
        return service_.alert(parent_, question) == 0u;
    }

    std::optional<std::filesystem::path> pick_assets_folder(const std::optional<std::filesystem::path>& folder) override {
        return service_.choose_folder(parent_, {std::string(ASSETS_FOLDER_PANEL_TITLE), folder});
    }

    std::optional<std::filesystem::path> pick_image_file(const std::optional<std::filesystem::path>& folder) override {
        return service_.open(parent_, {std::string(IMAGE_PANEL_TITLE), image_panel_filters(), folder});
    }

    void show_error(std::string_view message) override {
        // Written and flushed before the alert is requested, so the message is already out however
        // long the alert stays open or whatever becomes of it.
        fmt::print(err_, "morv: {}\n", message);
        std::fflush(err_);
        service_.alert(parent_, {dialogs::AlertLevel::Error, std::string(ERROR_TITLE), std::string(message),
                                 {std::string(OK_BUTTON)}, 0});
    }

private:
    dialogs::Dialogs service_;
    window::Window parent_;
    std::FILE* err_;
};

}  // namespace

std::unique_ptr<NativeDialogs> make_native_dialogs(dialogs::Dialogs service, window::Window parent, std::FILE* err) {
    return std::make_unique<SystemDialogs>(std::move(service), std::move(parent), err);
}

}  // namespace morv
