/*
 * Reads and parses one document on a worker thread; the members it fills have no lock, so take
 * joins the thread before looking at them.
 */
#include "app/shell/documents/preload.hpp"

#include "app/shell/launch_trace.hpp"

namespace morv {

DocumentPreload::DocumentPreload(std::string text) {
    thread_ = std::thread([this, text = std::move(text)] {
        path_ = absolute_path(text);
        plain_ = fs::is_plain_text_name(path_);
        read_.emplace(load_document(path_, plain_));
        trace_launch("document read and parsed");
    });
}

DocumentPreload::~DocumentPreload() {
    if (thread_.joinable())
        thread_.join();
}

std::optional<fs::FileResult<LoadedDocument>> DocumentPreload::take(const std::filesystem::path& path, bool plain) {
    if (thread_.joinable())
        thread_.join();
    if (!read_ || path_ != path || plain_ != plain)
        return std::nullopt;
    // Leaves read_ empty, so a second take gives none and open_path reads the file.
    return std::exchange(read_, std::nullopt);
}

}  // namespace morv
