// The shell on the headless back end with real files in the test's folder, for the tests of
// opening, saving and reloading documents.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/documents/files.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"

namespace morv::testing {

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_bytes_to(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the file's modification time to `seconds` since the epoch, nanoseconds 0.
inline void set_mtime(const std::filesystem::path& path, long seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The texts of a document's paragraphs and headings, one per block ("" for other blocks).
inline std::vector<std::string> texts_of(const Document& document) {
    std::vector<std::string> out;
    for (const Block& block : document.blocks()) {
        if (auto* p = block.kind.as<BlockKind::Paragraph>())
            out.push_back(p->text.text());
        else if (auto* h = block.kind.as<BlockKind::Heading>())
            out.push_back(h->text.text());
        else
            out.emplace_back();
    }
    return out;
}

inline void type_text(EditorTab& tab, const std::string& text) {
    auto outcome = tab.engine().dispatch(EditCommand::InsertText{text});
    tab.view().sync_dirty(tab.engine().document(), outcome);
}

inline void delete_backward(EditorTab& tab) {
    auto outcome = tab.engine().dispatch(EditCommand::DeleteBackward{});
    tab.view().sync_dirty(tab.engine().document(), outcome);
}

inline void focus(EditorApp& app, window::EventLoop& loop, WindowId id) {
    app_window_event(app, loop, id, window::Focused{true});
}

class ShellFiles : public ShellTest {
protected:
    // Runs the application with `args` through its launch work, hands it to `look`, and ends.
    void with_app(std::vector<std::string> args, std::function<void(EditorApp&, window::EventLoop&)> look) {
        bool looked = false;
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            looked = true;
            look(app, loop);
            loop.exit();
        };
        ASSERT_EQ(run(std::move(args)), 0) << err.text();
        ASSERT_TRUE(looked);
    }

    // The alerts shown, in order, by their text.
    std::vector<std::string> alerts() const {
        std::vector<std::string> out;
        for (const auto& shown : env.dialog_script->shown())
            if (auto* alert = std::get_if<dialogs::Alert>(&shown.dialog))
                out.push_back(alert->message);
        return out;
    }
};

}  // namespace morv::testing
