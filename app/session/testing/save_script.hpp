// Test support for the Hot Exit saver: a scripted run of saves that touches every path of the
// save (new, reused and renumbered drafts, closed tabs and windows, a plain-text tab, a clear and
// a save after it), the drafts' texts as a function of tab and revision, and a digest of what a
// restore gives back, which two runs that left the same session share.
#pragma once

#include "app/session/restore.hpp"
#include "app/session/saver.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace morv::testing_support {

// The draft of a tab at a revision: several lines, some of them not ASCII, and long enough to
// need more than one page.
inline std::string script_draft(std::uint64_t tab_id, std::uint64_t revision) {
    std::string text = fmt::format("# Tab {} at revision {}\n\n", tab_id, revision);
    for (std::uint64_t line = 0; line < 40 + 10 * (tab_id % 5); ++line)
        text += fmt::format("Line {} of draft {}.{}: Grüße, 日本語, emoji 🙂 and *marks*.\n", line, tab_id, revision);
    return text;
}

inline DraftSource script_drafts() {
    DraftSource source;
    source.text = [](const SessionTab& tab, std::uint64_t revision) -> std::optional<std::string> {
        return script_draft(tab.id, revision);
    };
    return source;
}

inline SessionTabRequest script_tab(std::uint64_t id, std::optional<std::uint64_t> revision, bool dirty,
                                    std::optional<std::string> path = std::nullopt,
                                    DocumentKind kind = DocumentKind::Markdown) {
    SessionTabRequest request;
    request.tab.id = id;
    request.tab.kind = kind;
    request.tab.dirty = dirty;
    if (path)
        request.tab.path = std::filesystem::path(*path);
    request.tab.caret_block = id % 3;
    request.tab.caret_offset = id * 2;
    request.tab.scroll = double(id) * 12.5;
    request.draft_revision = revision;
    return request;
}

inline SessionWindowRequest script_window(std::uint64_t id, std::vector<SessionTabRequest> tabs,
                                          std::uint64_t active_tab = 0, bool active = false) {
    SessionWindowRequest window;
    window.id = id;
    window.tabs = std::move(tabs);
    window.active_tab = active_tab;
    window.active = active;
    window.frame = SessionFrame{int(id) * 10, -int(id), 800, 600};
    return window;
}

// One step of the script: a snapshot to save, or a clear.
struct ScriptStep {
    std::vector<SessionWindowRequest> windows;
    bool clear = false;
};

// The session a run starts from: one window whose tab 1 has its draft at revision 1 in 1-0.buf.
inline std::vector<SessionWindowRequest> script_start() {
    return {script_window(1, {script_tab(1, 1, true)}, 0, true)};
}

inline std::vector<ScriptStep> save_script() {
    std::vector<ScriptStep> steps;
    // A second tab with a new draft beside the reused one, and a window of a clean file.
    steps.push_back({{script_window(1, {script_tab(1, 1, true), script_tab(2, 1, true)}, 1, true),
                      script_window(2, {script_tab(3, std::nullopt, false, "/docs/clean.md")})}});
    // Typing in tab 1 renumbers its draft; a clean untitled tab gets one too.
    steps.push_back({{script_window(1, {script_tab(1, 2, true), script_tab(2, 1, true), script_tab(4, 1, false)}, 2, true),
                      script_window(2, {script_tab(3, std::nullopt, false, "/docs/clean.md")})}});
    // Window 2 and tab 2 close: their files go; tab 1 changes again.
    steps.push_back({{script_window(1, {script_tab(1, 3, true), script_tab(4, 1, false)}, 0, true)}});
    // A dirty plain-text file beside an idle tab and a changed one.
    steps.push_back({{script_window(1, {script_tab(1, 3, true), script_tab(4, 2, false)}, 1, true),
                      script_window(5, {script_tab(5, 1, true, "/docs/notes.txt", DocumentKind::PlainText)}, 0)}});
    steps.push_back({{}, true});
    steps.push_back({{script_window(6, {script_tab(6, 1, true), script_tab(7, 4, true)}, 1, true)}});
    return steps;
}

// A restored session in one text: windows, tabs (buffer revisions but not their numbers, which
// depend on what lay in the folder before) and drafts byte for byte.
inline std::string session_digest(const RestoredSession& session) {
    std::string out;
    for (const RestoredWindow& window : session.windows) {
        out += fmt::format("W {} {} {} {} {}\n", window.id, format_session_frame(window.frame), window.active,
                           window.active_tab, int(window.format));
        for (const RestoredTab& restored : window.tabs) {
            const SessionTab& tab = restored.tab;
            out += fmt::format("T {} {} {} {} {} {} {} {} {} {}\n", tab.id, int(tab.kind), tab.dirty,
                               format_hex_path(tab.path), format_disk_fingerprint(tab.fingerprint), tab.caret_block,
                               format_caret_target(tab.caret_field), tab.caret_offset,
                               format_session_scroll(tab.scroll),
                               tab.buffer ? std::to_string(tab.buffer->revision) : "-");
            if (restored.draft)
                out += fmt::format("D {}\n{}\n", restored.draft->size(), *restored.draft);
        }
    }
    if (!session.rescued.empty())
        out += fmt::format("rescued {}\n", session.rescued.size());
    return out;
}

}  // namespace morv::testing_support
