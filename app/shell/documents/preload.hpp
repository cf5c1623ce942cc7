// The command line's document, read and parsed on a thread of its own while the window system
// starts: the first window then only lays it out. open_path takes the result instead of reading
// the file itself, with the stamp of the bytes the thread read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/shell/documents/files.hpp"

namespace morv {

class DocumentPreload {
public:
    // Starts reading the document `text` names, as open_path would.
    explicit DocumentPreload(std::string text);
    // Waits for the thread.
    ~DocumentPreload();
    DocumentPreload(const DocumentPreload&) = delete;
    DocumentPreload& operator=(const DocumentPreload&) = delete;

    // Waits; what reading `path` gave (the document or the failure), once, when `path` is the
    // preloaded one; none otherwise.
    std::optional<fs::FileResult<LoadedDocument>> take(const std::filesystem::path& path, bool plain);

private:
    std::filesystem::path path_;
    bool plain_ = false;
    std::optional<fs::FileResult<LoadedDocument>> read_;
    std::thread thread_;
};

}  // namespace morv
