// Shared steps of the headless stages.
#include "app/diagnostics/stage_support.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace morv::diagnostics {

// The document is fetched after the dispatch, and the caret is brought into view last, once the
// view has taken over both the edit and the preedit text.
bool apply_edit(EditorEngine& engine, EditorView& view, EditCommand command) {
    DispatchOutcome outcome = engine.dispatch(std::move(command));
    const Document& document = engine.document();
    view.sync_dirty(document, outcome);
    view.sync_preedit(document, engine.selection(), engine.marked());
    view.ensure_caret_visible(document, engine.selection());
    return outcome.document_changed;
}

Result<float> caret_top_in_viewport(EditorView& view, const Document& document, const TextPoint& point) {
    // The view's rectangle is already clipped to its viewport, and none when nothing is inside.
    std::optional<Rect> caret = view.caret_viewport_rect(document, Selection::caret(point));
    if (!caret)
        return fail("missing M12 projected caret");
    return caret->y;
}

Result<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(fmt::format("cannot read {}: {}", path.string(), std::strerror(errno)));
    std::stringstream text;
    // An empty file sets the fail bit on the string stream, not on the input, so it comes back as
    // an empty string and not as an error.
    text << in.rdbuf();
    if (in.bad())
        return fail(fmt::format("cannot read {}", path.string()));
    return text.str();
}

Result<void> write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer before the single check below. A failed open, write or flush all
    // leave the stream in a failed state, so one test covers them.
    out.close();
    if (!out)
        return fail(fmt::format("cannot write {}", path.string()));
    return {};
}

Result<TempFolder> TempFolder::create() {
    std::string pattern = (std::filesystem::temp_directory_path() / ".tmpXXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern must be writable, and
    // afterwards it holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail(fmt::format("cannot create a temporary folder in {}: {}",
                                std::filesystem::temp_directory_path().string(), std::strerror(errno)));
    return TempFolder(std::filesystem::path(pattern));
}

TempFolder::~TempFolder() {
    // A moved-from guard has an empty path and must delete nothing, since the folder belongs to
    // its new owner.
    if (path_.empty())
        return;
    // The overload with an error code keeps the destructor from throwing; a folder that cannot be
    // removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace morv::diagnostics
