// The editing engine of one open document: the only way the document changes while it is open.
//
// Every change is one EditCommand handed to dispatch(). A command applies its changes at once as
// reversible DeltaOps (core/engine/delta.hpp), collected in a PendingEdit, and ends with the
// recording tail: the ops become one UndoEntry (or merge into the newest), the document's
// revision grows by one and the content takes a fresh version. dispatch() answers with a
// DispatchOutcome naming the blocks that changed, so the view lays out only those.
//
// Two counters: the document's `revision` grows with every content change (commands, undo, redo,
// image-path rewrites) and never goes back; the engine's `version` names a content state, so
// undoing back to the saved state gives back the saved version and the tab is clean again. The
// revision log maps recent revisions to versions (at most 4096 pairs) for mark_saved().
//
// Commands report no errors: a command whose target is gone changes nothing and returns the
// empty outcome. Text payloads are repaired to valid UTF-8 before any command runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/delta.hpp"
#include "core/engine/edit_command.hpp"
#include "core/engine/history.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"

namespace morv {

inline constexpr std::size_t MAX_REVISION_LOG = 4096;

// The input method's composition, kept beside the document, never in it.
struct MarkedText {
    std::string text;  // never empty while stored
    // The clause being converted: start <= end, both on character boundaries of `text`.
    std::optional<std::pair<std::size_t, std::size_t>> selected;

    friend bool operator==(const MarkedText&, const MarkedText&) = default;
};

// A caret as it was at one document revision.
struct RecordedCaret {
    TextPoint point;
    std::uint64_t revision = 0;
};

// The Markdown shortcut the previous command applied.
struct InputRuleRecord {
    bool inserted_paragraph = false;
    BlockId paragraph;
    RecordedCaret caret;
    std::string literal;
    BlockId block;
};

// A task box being typed into a fresh bullet item.
struct TaskBracketRecord {
    RecordedCaret caret;
    bool checked = false;
};

struct DispatchOutcome {
    std::vector<BlockId> touched;   // ascending
    std::vector<BlockId> inserted;  // ascending
    std::vector<BlockId> removed;   // ascending
    bool structure_changed = false;
    bool document_changed = false;
    bool selection_changed = false;

    bool empty() const {
        return touched.empty() && inserted.empty() && removed.empty() && !structure_changed && !document_changed &&
               !selection_changed;
    }
    friend bool operator==(const DispatchOutcome&, const DispatchOutcome&) = default;
};

// The outcome's lists and structure flag from a change set.
DispatchOutcome touched_block_ids(const ChangeSet& changes);

class EditState;

class EditorEngine {
public:
    // The caret at the document start; clean (version 0 is the saved one).
    explicit EditorEngine(Document document);

    DispatchOutcome dispatch(EditCommand command);
    // Keyboard input: with the rules enabled, typed Markdown block syntax converts the block first
    // (core/engine/input_rules.hpp); anything else runs as dispatch() runs it.
    DispatchOutcome dispatch_interactive(EditCommand command, bool rules_enabled);
    // Forgets the last applied input rule and any task box in progress, so a following Backspace
    // is an ordinary one.
    void clear_input_rules() {
        last_rule_.reset();
        task_bracket_.reset();
    }
    // After a save of the text serialised at `revision`: true when the engine is now clean.
    bool mark_saved(std::uint64_t revision);
    // A document restored with unsaved text: no version is the saved one until the next save.
    void mark_unsaved() { saved_version_.reset(); }
    // After images moved: rewrites sources in the document and its history; the clean or dirty
    // state does not change.
    DispatchOutcome rewrite_image_paths(std::span<const ImagePathPair> pairs);
    bool reserves_task_open_bracket() const;
    // Closes the newest undo entry, so the next typing starts an undo step of its own (a pause,
    // a caret move, the window losing focus).
    void seal_undo() { history_.seal(); }
    bool is_dirty() const { return !saved_version_ || *saved_version_ != version_; }

    // Read by the shell and the view; only dispatch() changes them.
    const Document& document() const { return document_; }
    const Selection& selection() const { return selection_; }
    const std::optional<MarkedText>& marked() const { return marked_; }
    const std::optional<InputRuleRecord>& last_rule() const { return last_rule_; }
    const std::optional<TaskBracketRecord>& task_bracket() const { return task_bracket_; }
    const History& history() const { return history_; }

    std::uint64_t version() const { return version_; }
    std::uint64_t next_version() const { return next_version_; }
    std::optional<std::uint64_t> saved_version() const { return saved_version_; }
    const std::deque<std::pair<std::uint64_t, std::uint64_t>>& revision_log() const { return revision_log_; }

private:
    friend class EditState;

    // One command through every step: the previous command's records expire, marked text is
    // dropped, text payloads are repaired, the input rules get the first say, the command's
    // handler runs.
    DispatchOutcome dispatch_steps(EditCommand command, bool rules_enabled);
    DispatchOutcome record(PendingEdit edit, const Selection& before, std::uint8_t coalesce, bool close);
    DispatchOutcome undo_or_redo(bool undo);
    void log_revision();

    Document document_;
    Selection selection_;
    std::optional<MarkedText> marked_;
    std::optional<InputRuleRecord> last_rule_;
    std::optional<TaskBracketRecord> task_bracket_;
    History history_;

    std::deque<std::pair<std::uint64_t, std::uint64_t>> revision_log_;
    std::uint64_t version_ = 0;
    std::uint64_t next_version_ = 1;
    std::optional<std::uint64_t> saved_version_ = 0;
};

}  // namespace morv
