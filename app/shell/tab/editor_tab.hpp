// One open document of a window: its engine and view, the file it is bound to, its timers and
// messages, its image and spelling work, and its interface state while it is not active.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/disk_stamp.hpp"
#include "app/shell/pointer/pointer_state.hpp"
#include "app/spell/service.hpp"
#include "app/tab_id.hpp"
#include "app/ui/chrome/document_panels.hpp"
#include "core/engine/engine.hpp"
#include "platform/window/window.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

using window::Instant;

// The four flags of the preferences every window shares.
struct SharedSettings {
    bool auto_close_pairs = true;
    bool input_rules = true;
    bool copy_as_markdown_default = false;
    bool spellcheck = false;
};


// One open document: its engine and its view over the process's shared fonts.
struct EditorTab {
    // EditorTab::new: the engine over the document, a fresh TabId and document generation.
    static EditorTab create(Document document);
    // The same for a tab the user opens: its view's spell checking follows the settings.
    static EditorTab create(Document document, const SharedSettings& settings);

    EditorEngine engine;
    EditorView view;
    std::optional<std::filesystem::path> path;  // absolute
    TabId id;
    std::uint64_t document_generation = 0;
    // The file as last read or written (none: untitled, or a file not yet on disk), and the
    // conflict its check found (app/shell/files.hpp).
    std::optional<DiskStamp> disk_stamp;
    std::optional<DiskConflict> conflict;
    // A change counter raised by every save, and by every edit where edits are applied.
    std::uint64_t revision = 0;
    // A status message shown after the title until it expires.
    struct Status {
        std::string text;
        Instant expires{};
    };
    std::optional<Status> status;
    // The follow-ups of edits (the idle step runs them): the typing pause that seals an undo
    // step, and the edit follow-up.
    std::optional<Instant> typing_deadline;
    std::optional<Instant> followup_deadline;
    std::uint64_t edit_counter = 0;
    // Where a jump back from a note lands (newest last, at most 32), and the last jump to a
    // note with its time, whose highlight fades out.
    std::vector<FootnoteReturn> footnote_returns;
    std::optional<std::pair<FootnoteTarget, Instant>> footnote_jump;
    // An image placeholder the user pressed: fetched by the window-action step.
    std::optional<std::string> pending_image_request;
    // An export notice and when it goes (none: until the next one replaces it).
    struct Notice {
        std::string title;
        std::optional<std::string> detail;
        bool busy = false;
    };
    std::optional<Notice> notice;
    std::optional<Instant> notice_expires_at;
    // An animated scroll: from `start` to `target` over 0.2 s.
    struct ScrollAnimation {
        double start = 0, target = 0;
        Instant started{};
    };
    std::optional<ScrollAnimation> scroll_animation;
    // Image loads in flight, by source; a reply frees its source for another request.
    std::vector<std::string> image_requests;
    // Spelling: the pass's state and the checker documents waiting to be closed.
    TabSpellState spelling;
    std::vector<spell::DocumentTag> spell_tags;
    // The interface state of this document while another tab of the window is active: parked
    // here by the switch away and handed back to the chrome by the switch to it.
    ui::DocumentPanels ui_state;

private:
    explicit EditorTab(Document document);
};

}  // namespace morv
