#include "core/engine/engine.hpp"

#include <algorithm>

#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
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
    if (std::optional<FieldRef> field = document.field(point.block, point.sub))
        point.offset = field->ceil_grapheme(point.offset);
}

}  // namespace

DispatchOutcome touched_block_ids(const ChangeSet& changes) {
    DispatchOutcome out;
    out.touched = ascending(changes.touched);
    out.inserted = ascending(changes.inserted);
    out.removed = ascending(changes.removed);
    out.structure_changed = changes.structure_changed;
    return out;
}

EditorEngine::EditorEngine(Document doc) : document(std::move(doc)) {
    selection = Selection::caret(TextPoint::doc_start(document));
    revision_log_.emplace_back(document.revision(), 0);
}

void EditorEngine::log_revision() {
    if (revision_log_.size() >= MAX_REVISION_LOG)
        revision_log_.pop_front();
    revision_log_.emplace_back(document.revision(), version_);
}

DispatchOutcome EditorEngine::record(PendingEdit edit, const Selection& before, std::uint8_t coalesce, bool close) {
    DispatchOutcome out;
    if (!edit.empty()) {
        snap_forward(document, selection.anchor);
        snap_forward(document, selection.focus);
        std::uint64_t version_before = version_;
        version_ = next_version_;
        document.bump_revision();
        log_revision();
        ++next_version_;
        out = touched_block_ids(edit.changes);
        out.document_changed = true;
        history.record(std::move(edit.ops), before, selection, version_before, version_, coalesce, close);
    } else if (selection != before) {
        history.seal();
    }
    out.selection_changed = selection != before;
    return out;
}

DispatchOutcome EditorEngine::replace_and_record(std::string text) {
    Selection before = selection;
    PendingEdit edit;
    replace_selection(*this, edit, std::move(text));
    return record(std::move(edit), before, COALESCE_NEVER, true);
}

DispatchOutcome EditorEngine::undo_or_redo(bool undo) {
    ChangeSet changes;
    std::optional<HistoryStep> step = undo ? history.undo(document, changes) : history.redo(document, changes);
    if (!step)
        return {};
    DispatchOutcome out = touched_block_ids(changes);
    out.selection_changed = selection != step->selection;
    selection = std::move(step->selection);
    version_ = step->version;
    document.bump_revision();
    log_revision();
    out.document_changed = true;
    return out;
}

DispatchOutcome EditorEngine::dispatch(EditCommand command) {
    last_rule.reset();
    task_bracket.reset();
    if (!command.is<EditCommand::SetMarkedText>() && !command.is<EditCommand::UnmarkText>() &&
        !command.is<EditCommand::CommitText>())
        marked.reset();
    repair_command_text(command);
    return run(command);
}

DispatchOutcome EditorEngine::dispatch_interactive(EditCommand command, bool rules_enabled) {
    return dispatch_with_input_rules(*this, std::move(command), rules_enabled);
}

DispatchOutcome EditorEngine::run(EditCommand& command) {
    using C = EditCommand;
    return std::visit(
        [this](auto& c) -> DispatchOutcome {
            using T = std::remove_cvref_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::InsertText>)
                return insert_text_command(*this, std::move(c.text));
            else if constexpr (std::is_same_v<T, C::InsertPlainText>)
                return insert_plain_text_command(*this, std::move(c.text));
            else if constexpr (std::is_same_v<T, C::InsertPair>)
                return insert_pair_command(*this, c.open, c.close);
            else if constexpr (std::is_same_v<T, C::DeleteBackward>)
                return delete_command(*this, false);
            else if constexpr (std::is_same_v<T, C::DeleteForward>)
                return delete_command(*this, true);
            else if constexpr (std::is_same_v<T, C::DeleteSelection>)
                return delete_selection_command(*this);
            else if constexpr (std::is_same_v<T, C::MoveSelection>)
                return move_selection_command(*this, c);
            else if constexpr (std::is_same_v<T, C::SetSelection>)
                return set_selection_command(*this, std::move(c));
            else if constexpr (std::is_same_v<T, C::SelectAll>)
                return select_all_command(*this);
            else if constexpr (std::is_same_v<T, C::SetMarkedText>)
                return set_marked_text_command(*this, std::move(c));
            else if constexpr (std::is_same_v<T, C::UnmarkText>) {
                marked.reset();
                return {};
            } else if constexpr (std::is_same_v<T, C::CommitText>)
                return commit_text_command(*this, std::move(c.text));
            else if constexpr (std::is_same_v<T, C::Undo>)
                return undo_or_redo(true);
            else if constexpr (std::is_same_v<T, C::Redo>)
                return undo_or_redo(false);
            else
                return run_command(*this, c);  // the block, format, table, note and paste families
        },
        command.value);
}

bool EditorEngine::mark_saved(std::uint64_t revision) {
    if (revision > document.revision())
        return false;
    auto it = std::lower_bound(revision_log_.begin(), revision_log_.end(), revision,
                               [](const auto& pair, std::uint64_t r) { return pair.first < r; });
    if (it == revision_log_.end() || it->first != revision) {
        saved_version_.reset();
        return false;
    }
    saved_version_ = it->second;
    if (*saved_version_ == version_) {
        history.seal();
        return true;
    }
    return false;
}

DispatchOutcome EditorEngine::rewrite_image_paths(std::span<const ImagePathPair> pairs) {
    bool real = std::any_of(pairs.begin(), pairs.end(), [](const ImagePathPair& p) { return p.first != p.second; });
    if (!real)
        return {};
    std::vector<BlockId> changed = morv::rewrite_image_paths(document, pairs);
    if (changed.empty())
        return {};
    last_rule.reset();
    task_bracket.reset();
    history.rewrite_image_paths(pairs, changed);
    log_revision();
    DispatchOutcome out;
    out.touched = std::move(changed);
    out.document_changed = true;
    return out;
}

bool EditorEngine::reserves_task_open_bracket() const {
    return task_bracket && task_bracket->caret.point.offset == 0 && caret_is_at(*this, task_bracket->caret);
}

}  // namespace morv
