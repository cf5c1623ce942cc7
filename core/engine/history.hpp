// Undo and redo. One command's ops form one UndoEntry with the selections and engine versions
// before and after it. Typing (class 0), Backspace (1) and forward Delete (2) merge into the
// newest entry while they continue it; class 255 never merges. The undo list keeps at most 500
// entries (the oldest goes); recording empties the redo list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/engine/delta.hpp"
#include "core/selection/selection.hpp"

namespace morv {

inline constexpr std::size_t MAX_UNDO_ENTRIES = 500;
inline constexpr std::uint8_t COALESCE_TYPING = 0;
inline constexpr std::uint8_t COALESCE_BACKWARD = 1;
inline constexpr std::uint8_t COALESCE_FORWARD = 2;
inline constexpr std::uint8_t COALESCE_NEVER = 255;

struct UndoEntry {
    Selection before;
    Selection after;
    std::vector<DeltaOp> ops;
    std::uint64_t version_before = 0;
    std::uint64_t version_after = 0;
    std::uint8_t coalesce = COALESCE_NEVER;
};

// What undo or redo hands back: the selection and the version to restore.
struct HistoryStep {
    Selection selection;
    std::uint64_t version = 0;
};

class History {
public:
    // Merges the ops into the newest entry when they continue it (see above), else appends a new
    // entry; `close` stores class 255 either way.
    void record(std::vector<DeltaOp> ops, Selection before, Selection after, std::uint64_t version_before,
                std::uint64_t version_after, std::uint8_t coalesce, bool close);
    // Applies the newest entry backwards and moves it to the redo list; none when empty.
    std::optional<HistoryStep> undo(Document& document, ChangeSet& changes);
    // Applies the next redo entry forwards and moves it back; none when empty.
    std::optional<HistoryStep> redo(Document& document, ChangeSet& changes);
    // Closes the newest undo entry for merging.
    void seal();
    // The same rewrite as the document's over every kept block and text; RestoreSource ops of
    // rewritten blocks that hold an image go, so undo cannot bring the old paths back.
    void rewrite_image_paths(std::span<const ImagePathPair> pairs, std::span<const BlockId> changed);

    const std::deque<UndoEntry>& undo_entries() const { return undo_; }
    const std::vector<UndoEntry>& redo_entries() const { return redo_; }
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }

private:
    bool try_merge(std::vector<DeltaOp>& ops, const Selection& after, std::uint64_t version_after,
                   std::uint8_t kind, std::uint8_t stored);

    std::deque<UndoEntry> undo_;
    std::vector<UndoEntry> redo_;
};

}  // namespace morv
