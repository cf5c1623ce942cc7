// The engine's state as the command handlers see it: the document, the selection and the other
// records a command may change, and the recording tail that turns a command's changes into one
// undo step. Only EditorEngine::dispatch makes one, for the command it runs; the view and the
// shell never see it.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/engine/engine.hpp"

namespace morv {

class EditState {
public:
    Document& document;
    Selection& selection;
    std::optional<MarkedText>& marked;
    std::optional<InputRuleRecord>& last_rule;
    std::optional<TaskBracketRecord>& task_bracket;
    History& history;

    EditState(const EditState&) = delete;
    EditState& operator=(const EditState&) = delete;

    // The recording tail: records `edit` (when it holds ops) as one undo step, or only closes
    // the newest entry when the selection moved.
    DispatchOutcome record(PendingEdit edit, const Selection& before, std::uint8_t coalesce, bool close) {
        return engine_.record(std::move(edit), before, coalesce, close);
    }

    // The frame of most commands: remember the selection, let `apply` change the document into
    // one PendingEdit (it may look at the selection as it was), record the result. `apply` may
    // change nothing; then nothing is recorded.
    template <class F>
    DispatchOutcome recorded(std::uint8_t coalesce, F&& apply, bool close = true) {
        Selection before = selection;
        PendingEdit edit;
        if constexpr (std::invocable<F, PendingEdit&, const Selection&>)
            std::forward<F>(apply)(edit, before);
        else
            std::forward<F>(apply)(edit);
        return record(std::move(edit), before, coalesce, close);
    }

    // replace_selection as one recorded edit of class 255.
    DispatchOutcome replace_and_record(std::string text);

private:
    friend class EditorEngine;
    friend struct EngineInternals;  // tests only
    friend DispatchOutcome run_command(EditState&, EditCommand::Undo&);
    friend DispatchOutcome run_command(EditState&, EditCommand::Redo&);

    DispatchOutcome undo_or_redo(bool undo) { return engine_.undo_or_redo(undo); }

    explicit EditState(EditorEngine& engine)
        : document(engine.document_),
          selection(engine.selection_),
          marked(engine.marked_),
          last_rule(engine.last_rule_),
          task_bracket(engine.task_bracket_),
          history(engine.history_),
          engine_(engine) {}

    EditorEngine& engine_;
};

}  // namespace morv
