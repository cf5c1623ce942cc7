// One open document of a window: its engine and view, the file it is bound to, its timers and
// messages, its image and spelling work, and its interface state while it is not active.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/remote_images/requests.hpp"
#include "app/shell/documents/disk_stamp.hpp"
#include "app/shell/tab/export_state.hpp"
#include "app/shell/input/pointer/pointer_state.hpp"
#include "app/spell/service.hpp"
#include "app/tab_id.hpp"
#include "app/ui/panels/document_panels.hpp"
#include "core/engine/engine.hpp"
#include "platform/window/window.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

using window::Instant;

// The process's one font context, made by the first tab; exports share it.
const std::shared_ptr<const SharedFonts>& process_fonts();

// The four flags of the preferences every window shares.
struct SharedSettings {
    bool auto_close_pairs = true;
    bool input_rules = true;
    bool copy_as_markdown_default = false;
    bool spellcheck = false;
};


// One open document of a window. The tab owns its document's session: the engine and the view
// over it, its identity, the file it is bound to and its change counter are private and change
// only through the operations below: a document is replaced by `replace_document` (which
// renews the generation that image replies are checked against), the binding to a file by
// opening and saving (`bind_file`) and by the disk check (`record_disk_check`).
class EditorTab {
public:
    // A new tab over the document with a fresh TabId and document generation.
    static EditorTab create(Document document);
    // The same for a tab the user opens: its view's spell checking follows the settings.
    static EditorTab create(Document document, const SharedSettings& settings);

    EditorTab(EditorTab&&) = default;
    EditorTab& operator=(EditorTab&&) = default;

    // ---- the document ----

    // Edits reach the engine through `dispatch` (the shell's apply_edit_command); the view is
    // kept in step with it by the shell's steps.
    EditorEngine& engine() { return engine_; }
    const EditorEngine& engine() const { return engine_; }
    EditorView& view() { return view_; }
    const EditorView& view() const { return view_; }
    // Another document in this tab: a fresh engine and view that keep the old view's geometry
    // and spell checking, and a new document generation.
    void replace_document(Document document);
    // The generation image replies name; renewed when a document is loaded and when relative
    // image sources come to resolve elsewhere, which also empties `image_requests`.
    std::uint64_t document_generation() const { return document_generation_; }
    void renew_document_generation();
    TabId id() const { return id_; }
    // The tab's Hot Exit id, which names its buffer files and its staging folder; none until the
    // shell gives it one.
    const std::optional<std::uint64_t>& session_id() const { return session_id_; }
    void bind_session(std::uint64_t id) { session_id_ = id; }

    // ---- the file ----

    // The file the tab is bound to (absolute; none while untitled), the file as last read or
    // written (none: untitled, or not yet on disk), and the conflict the disk check found.
    const std::optional<std::filesystem::path>& path() const { return path_; }
    const std::optional<DiskStamp>& disk_stamp() const { return disk_stamp_; }
    const std::optional<DiskConflict>& conflict() const { return conflict_; }
    // Opening, reloading and saving: the tab is bound to the file as read or written; any
    // conflict is settled.
    void bind_file(std::optional<std::filesystem::path> path, std::optional<DiskStamp> stamp);
    // The disk check's finding: the file as it now is (kept when none is given) and a conflict.
    void record_disk_check(std::optional<std::optional<DiskStamp>> stamp, std::optional<DiskConflict> conflict);

    // ---- the change counter ----

    // Raised by the number of changes of every applied edit and by one on every save; restored
    // from a Hot Exit session. It only grows.
    std::uint64_t revision() const { return revision_; }
    void count_changes(std::uint64_t changes) { revision_ += changes; }
    void restore_revision(std::uint64_t revision) { revision_ = std::max(revision_, revision); }

    // ---- the status message ----

    // A message shown after the title until it expires.
    struct Status {
        std::string text;
        Instant expires{};
    };
    const std::optional<Status>& status() const { return status_; }
    void show_status(std::string text, Instant until) { status_ = Status{std::move(text), until}; }
    // Drops a message whose time is over; true when one went.
    bool expire_status(Instant now) {
        if (!status_ || now < status_->expires)
            return false;
        status_.reset();
        return true;
    }

    // ---- remembered table widths ----

    // Widths changed while the document had unsaved edits: they are written once the document
    // and its widths match the file again (a save, or undoing back to the saved text).
    bool widths_pending() const { return widths_pending_; }
    void set_widths_pending(bool pending) { widths_pending_ = pending; }

    // ---- work the shell's steps keep for the tab ----

    // The follow-ups of edits (the idle step runs them): the typing pause that seals an undo
    // step, and the edit follow-up.
    std::optional<Instant> typing_deadline;
    std::optional<Instant> followup_deadline;
    std::uint64_t edit_counter = 0;
    // Where a jump back from a note lands (newest last, at most 32), and the last jump to a
    // note with its time, whose highlight fades out.
    std::vector<FootnoteReturn> footnote_returns;
    std::optional<std::pair<FootnoteTarget, Instant>> footnote_jump;
    // An export notice and when it goes (none: until the next one replaces it).
    struct Notice {
        std::string title;
        std::optional<std::string> detail;
        bool busy = false;
    };
    std::optional<Notice> notice;
    std::optional<Instant> notice_expires_at;
    // The export under way, if any, with the job counter its replies are matched by.
    TabExport exports;
    // An animated scroll: from `start` to `target` over 0.2 s.
    struct ScrollAnimation {
        double start = 0, target = 0;
        Instant started{};
    };
    std::optional<ScrollAnimation> scroll_animation;
    // Image loads in flight, by source (at most eight, request_tab_images); a final reply frees
    // its source for another request.
    std::vector<std::string> image_requests;
    // Remote images in flight, by source; dropping a ticket lets go of its fetch.
    RemoteRequests remote_requests;
    // Where images of the untitled document wait for its first save (none without a Hot Exit
    // session folder).
    std::optional<std::filesystem::path> staging_folder;
    // Spelling: the pass's state and the checker documents waiting to be closed.
    TabSpellState spelling;
    std::vector<spell::DocumentTag> spell_tags;
    // The interface state of this document while another tab of the window is active: parked
    // here by the switch away and handed back to the chrome by the switch to it.
    ui::DocumentPanels ui_state;

private:
    explicit EditorTab(Document document);

    EditorEngine engine_;
    EditorView view_;
    TabId id_;
    std::optional<std::uint64_t> session_id_;
    std::uint64_t document_generation_ = 0;
    std::optional<std::filesystem::path> path_;
    std::optional<DiskStamp> disk_stamp_;
    std::optional<DiskConflict> conflict_;
    std::uint64_t revision_ = 0;
    std::optional<Status> status_;
    bool widths_pending_ = false;
};

}  // namespace morv
