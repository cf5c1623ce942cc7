/*
 * Runs one command at a time against the document and turns its ops into an undo step with a new
 * revision and version. dispatch_steps expires the previous command's records, offers the command
 * to the input rules and then calls its handler, which works through an EditState and ends in
 * record(). Undo and redo take the selection and version from the history instead. The revision
 * log ties each logged revision to its version, which lets mark_saved tell whether the text that
 * was saved is still the current content.
 */
#include "core/engine/engine.hpp"

#include <algorithm>
#include <utility>

#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/edit_state.hpp"
#include "core/engine/input_rules.hpp"
#include "core/engine/nav.hpp"

namespace morv {
namespace {

template <class Set>
std::vector<BlockId> ascending(const Set& ids) {
    return std::vector<BlockId>(ids.begin(), ids.end());  // std::set keeps them ascending
}

// Moves a point forward onto a grapheme boundary of its field, when the field exists.
void snap_forward(const Document& document, TextPoint& point) {
    // A point whose field is gone stays as it is.
    if (std::optional<FieldRef> field = document.field(point.block, point.sub))
        point.offset = field->ceil_grapheme(point.offset);
}

}  // namespace

// Leaves document_changed and selection_changed false; the callers set them.
DispatchOutcome touched_block_ids(const ChangeSet& changes) {
    DispatchOutcome out;
    out.touched = ascending(changes.touched);
    out.inserted = ascending(changes.inserted);
    out.removed = ascending(changes.removed);
    out.structure_changed = changes.structure_changed;
    return out;
}

EditorEngine::EditorEngine(Document doc) : document_(std::move(doc)) {
    selection_ = Selection::caret(TextPoint::doc_start(document_));
    // Logged at once, so that a save before the first edit finds its revision.
    revision_log_.emplace_back(document_.revision(), 0);
}

// Call it after the revision has grown: pairs must be appended in ascending order of revision for
// the binary search in mark_saved. At the limit the oldest pair goes.
void EditorEngine::log_revision() {
    if (revision_log_.size() >= MAX_REVISION_LOG)
        revision_log_.pop_front();
    revision_log_.emplace_back(document_.revision(), version_);
}

DispatchOutcome EditorEngine::record(PendingEdit edit, const Selection& before, std::uint8_t coalesce, bool close) {
    DispatchOutcome out;
    if (!edit.empty()) {
        // Snapping comes before the history takes the selection, so a redo restores the snapped
        // caret.
        snap_forward(document_, selection_.anchor);
        snap_forward(document_, selection_.focus);
        std::uint64_t version_before = version_;
        // Fresh numbers come from next_version_, which undo does not turn back. After versions 1
        // and 2 and an undo to 1, the next edit gets 3, so new content is not mistaken for a saved
        // version 2.
        version_ = next_version_;
        document_.bump_revision();
        log_revision();
        ++next_version_;
        out = touched_block_ids(edit.changes);
        out.document_changed = true;
        history_.record(std::move(edit.ops), before, selection_, version_before, version_, coalesce, close);
    } else if (selection_ != before) {
        // A pure caret move closes the newest entry, so later typing does not merge into it.
        history_.seal();
    }
    out.selection_changed = selection_ != before;
    return out;
}

DispatchOutcome EditState::replace_and_record(std::string text) {
    return recorded(COALESCE_NEVER, [&](PendingEdit& edit) { replace_selection(*this, edit, std::move(text)); });
}

DispatchOutcome EditorEngine::undo_or_redo(bool undo) {
    ChangeSet changes;
    std::optional<HistoryStep> step = undo ? history_.undo(document_, changes) : history_.redo(document_, changes);
    if (!step)
        return {};
    DispatchOutcome out = touched_block_ids(changes);
    // Compared before the step's selection is moved into place.
    out.selection_changed = selection_ != step->selection;
    selection_ = std::move(step->selection);
    // The version goes back with the content while the revision still grows: undoing to a state
    // saved as version 2 makes version_ 2 again, and the engine is clean.
    version_ = step->version;
    document_.bump_revision();
    log_revision();
    out.document_changed = true;
    return out;
}

DispatchOutcome run_command(EditState& state, EditCommand::Undo&) { return state.undo_or_redo(true); }
DispatchOutcome run_command(EditState& state, EditCommand::Redo&) { return state.undo_or_redo(false); }
DispatchOutcome run_command(EditState& state, EditCommand::UnmarkText&) {
    // Marked text is kept outside the document, so dropping it is no document change and the
    // outcome is empty.
    state.marked.reset();
    return {};
}

DispatchOutcome EditorEngine::dispatch(EditCommand command) { return dispatch_steps(std::move(command), false); }

DispatchOutcome EditorEngine::dispatch_interactive(EditCommand command, bool rules_enabled) {
    return dispatch_steps(std::move(command), rules_enabled);
}

DispatchOutcome EditorEngine::dispatch_steps(EditCommand command, bool rules_enabled) {
    // A payload outside its enumerations changes nothing, not even the records of the last command.
    if (!payload_in_range(command))
        return {};
    // Input rules stay out of plain documents and open compositions.
    bool rules = rules_enabled && !document_.plain() && !marked_;
    // Each record lives for one command. The members are emptied before anything runs, and the
    // input rules get the old values as arguments.
    std::optional<InputRuleRecord> rule = std::exchange(last_rule_, std::nullopt);
    std::optional<TaskBracketRecord> bracket = std::exchange(task_bracket_, std::nullopt);
    // Only the composition commands keep the marked text. `rules` was set while it was still
    // there, so a command that drops it here runs without input rules.
    if (!command.is<EditCommand::SetMarkedText>() && !command.is<EditCommand::UnmarkText>() &&
        !command.is<EditCommand::CommitText>())
        marked_.reset();
    repair_command_text(command);

    EditState state(*this);
    InputRuleStep step;
    if (rules) {
        step = input_rule_step(state, command, rule, bracket);
        // The rule has done the command's work, so the handler must not run as well.
        if (step.done)
            return std::move(*step.done);
    }
    DispatchOutcome out = std::visit([&state](auto& c) { return run_command(state, c); }, command.value);
    // Recorded after the handler has run, so it holds the caret and revision that the change
    // produced.
    if (step.task_box_checked && out.document_changed)
        task_bracket_ = TaskBracketRecord{{selection_.focus, document_.revision()}, *step.task_box_checked};
    return out;
}

bool EditorEngine::mark_saved(std::uint64_t revision) {
    if (revision > document_.revision())
        return false;
    auto it = std::lower_bound(revision_log_.begin(), revision_log_.end(), revision,
                               [](const auto& pair, std::uint64_t r) { return pair.first < r; });
    // The revision is no longer in the log, so its version is unknown and the engine counts as
    // dirty until a later save is matched.
    if (it == revision_log_.end() || it->first != revision) {
        saved_version_.reset();
        return false;
    }
    // Edits may have followed the saved revision. If version 5 was saved and 6 is current, this
    // returns false, but undoing to 5 makes the engine clean.
    saved_version_ = it->second;
    if (*saved_version_ == version_) {
        // Without the seal, further typing could merge into the newest entry, and undo would then
        // skip the saved state.
        history_.seal();
        return true;
    }
    return false;
}

DispatchOutcome EditorEngine::rewrite_image_paths(std::span<const ImagePathPair> pairs) {
    bool real = std::any_of(pairs.begin(), pairs.end(), [](const ImagePathPair& p) { return p.first != p.second; });
    if (!real)
        return {};
    std::vector<BlockId> changed = morv::rewrite_image_paths(document_, pairs);
    if (changed.empty())
        return {};
    last_rule_.reset();
    task_bracket_.reset();
    // The history's blocks are rewritten too, or an undo would bring back old paths. version_
    // stays, so the new revision is logged with the version it already had.
    history_.rewrite_image_paths(pairs, changed);
    log_revision();
    DispatchOutcome out;
    out.touched = std::move(changed);
    out.document_changed = true;
    return out;
}

bool EditorEngine::reserves_task_open_bracket() const {
    return task_bracket_ && task_bracket_->caret.point.offset == 0 &&
           caret_is_at(document_, selection_, task_bracket_->caret);
}

}  // namespace morv
