// What the headless stages share: edits applied as the shell applies them, the caret's top in
// the viewport, and the fresh temporary folder a stage works in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::diagnostics {

// The engine runs the command; the view takes its dirty blocks and preedit and keeps the caret
// in view. Whether the document changed.
bool apply_edit(EditorEngine& engine, EditorView& view, EditCommand command);

// The top of the caret rectangle of `point` clipped to the viewport, or "missing M12 projected
// caret" when nothing of it is inside.
Result<float> caret_top_in_viewport(EditorView& view, const Document& document, const TextPoint& point);

// The whole file as bytes, or the reason it could not be read.
Result<std::string> read_text(const std::filesystem::path& path);
// Creates or truncates the file and writes `text`, or the reason it could not.
Result<void> write_text(const std::filesystem::path& path, std::string_view text);

// A fresh folder ".tmp" and six random characters in the system's temporary folder, removed
// with everything in it when the guard goes, however the stage ends.
class TempFolder {
public:
    static Result<TempFolder> create();
    TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempFolder& operator=(TempFolder&&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace morv::diagnostics
