/*
 * Keeps edits as entries on an undo and a redo stack and moves them across as they are applied
 * backwards or forwards. A new edit first goes to try_merge, which can fold a single text
 * replacement into the newest entry; a new entry is appended only when that fails. Replaying an
 * entry changes the document but leaves it to the caller to restore the returned selection and
 * version. The merge class of the newest undo entry is the state that links these steps, because
 * it decides whether the next edit may join. Image path rewriting edits the content stored in both
 * stacks, not the document.
 */
#include "core/engine/history.hpp"

#include <algorithm>
#include <set>

namespace morv {
namespace {

// The one ReplaceText of an entry, after an optional leading RestoreSource.
DeltaOp::ReplaceText* sole_text_edit(UndoEntry& entry) {
    std::vector<DeltaOp>& ops = entry.ops;
    std::size_t first = (!ops.empty() && ops[0].is<DeltaOp::RestoreSource>()) ? 1 : 0;
    // Passes for one op, or for two when the first is a RestoreSource. An empty list fails here
    // too, so the index below is in range.
    if (ops.size() != first + 1)
        return nullptr;
    return ops[first].as_mut<DeltaOp::ReplaceText>();
}

// The first pair with an equal path wins. The result points into `pairs`, so it is valid only as
// long as they are.
const std::string* rewritten_src(const std::string& src, std::span<const ImagePathPair> pairs) {
    for (const ImagePathPair& p : pairs)
        if (p.first == src)
            return &p.second;
    return nullptr;
}

// Inline images of a text whose source matches; their kept Markdown text goes with the old path.
bool rewrite_text(RichText& text, std::span<const ImagePathPair> pairs) {
    bool changed = false;
    for (InlineRun& run : text.runs) {
        InlineImage* img = run.atom ? std::get_if<InlineImage>(&*run.atom) : nullptr;
        if (!img)
            continue;
        // A pair that maps a path to itself counts as no change. Each image is looked up once, so
        // with pairs a to b and b to c, an image at a ends at b.
        if (const std::string* to = rewritten_src(img->src, pairs); to && *to != img->src) {
            img->src = *to;
            img->source.reset();
            changed = true;
        }
    }
    return changed;
}

bool rewrite_kind(BlockKind& kind, std::span<const ImagePathPair> pairs) {
    // The path rewrite works on a Block, so the kind is moved into a temporary one and must be
    // moved back even when nothing matched.
    Block carrier{std::move(kind), std::nullopt, SourceOrigin::Detached{}, BlockId{}};
    bool changed = rewrite_matching_image_paths(carrier, pairs);
    kind = std::move(carrier.kind);
    return changed;
}

bool rewrite_op(DeltaOp& op, std::span<const ImagePathPair> pairs, std::set<BlockId>& rewritten) {
    bool hit = false;
    std::visit(
        [&](auto& o) {
            using T = std::remove_cvref_t<decltype(o)>;
            if constexpr (std::is_same_v<T, DeltaOp::InsertBlocks> || std::is_same_v<T, DeltaOp::RemoveBlocks>) {
                for (Block& b : o.blocks)
                    if (rewrite_matching_image_paths(b, pairs))
                        rewritten.insert(b.id);
            } else if constexpr (std::is_same_v<T, DeltaOp::ReplaceText>) {
                // Both sides are rewritten before the results are combined: a short-circuit would
                // leave the old path in the inserted text, and redo would bring it back.
                bool a = rewrite_text(o.removed, pairs);
                bool b = rewrite_text(o.inserted, pairs);
                hit = a || b;
            } else if constexpr (std::is_same_v<T, DeltaOp::ReplaceKind>) {
                bool a = rewrite_kind(o.before, pairs);
                bool b = rewrite_kind(o.after, pairs);
                hit = a || b;
            } else if constexpr (std::is_same_v<T, DeltaOp::InsertItems> || std::is_same_v<T, DeltaOp::RemoveItems>) {
                for (Item& item : o.items)
                    hit = rewrite_text(item.text, pairs) || hit;
            } else if constexpr (std::is_same_v<T, DeltaOp::InsertRows> || std::is_same_v<T, DeltaOp::RemoveRows>) {
                for (auto& row : o.rows)
                    for (RichText& cell : row)
                        hit = rewrite_text(cell, pairs) || hit;
            } else if constexpr (std::is_same_v<T, DeltaOp::InsertColumn> ||
                                 std::is_same_v<T, DeltaOp::RemoveColumn>) {
                for (RichText& cell : o.column.cells)
                    hit = rewrite_text(cell, pairs) || hit;
            }
        },
        op.value);
    // Inserted and removed blocks have added their own ids above; the other ops report the one
    // block they edit.
    if (hit)
        if (std::optional<BlockId> id = op.edited_block())
            rewritten.insert(*id);
    return hit;
}

}  // namespace

bool History::try_merge(std::vector<DeltaOp>& ops, const Selection& after, std::uint64_t version_after,
                        std::uint8_t kind, std::uint8_t stored) {
    if (undo_.empty() || kind == COALESCE_NEVER || ops.size() != 1)
        return false;
    const auto* fresh = ops[0].as<DeltaOp::ReplaceText>();
    UndoEntry& newest = undo_.back();
    // A closed entry holds COALESCE_NEVER, which cannot equal `kind` after the first test, so
    // nothing joins it.
    if (!fresh || newest.coalesce != kind)
        return false;
    DeltaOp::ReplaceText* old = sole_text_edit(newest);
    if (!old || old->block != fresh->block || old->sub != fresh->sub)
        return false;
    switch (kind) {
        case COALESCE_BACKWARD:
            // The new removal must end where the old one began. In "abc", Backspace removes "c" at
            // 2, then "b" at 1; 1 + 1 is 2, so the entry becomes "bc" removed at 1.
            if (fresh->offset + fresh->removed.size() != old->offset || !old->inserted.empty())
                return false;
            old->removed.replace_range(0, 0, fresh->removed);
            old->offset = fresh->offset;
            break;
        case COALESCE_FORWARD:
            // Forward Delete leaves the caret in place, so the offsets must be equal and the
            // removed text grows at its end.
            if (fresh->offset != old->offset || !old->inserted.empty() || old->removed.empty())
                return false;
            old->removed.replace_range(old->removed.size(), old->removed.size(), fresh->removed);
            break;
        default:
            // Typing must go on where the inserted text ends: after "ab" at 4, the next text must
            // start at 6. The old entry may have removed text, so typing over a selection stays
            // one step.
            if (old->offset + old->inserted.size() != fresh->offset || !fresh->removed.empty())
                return false;
            old->inserted.replace_range(old->inserted.size(), old->inserted.size(), fresh->inserted);
            break;
    }
    // `before` and `version_before` stay those of the first edit, so one undo takes back the whole
    // run.
    newest.after = after;
    newest.version_after = version_after;
    newest.coalesce = stored;
    return true;
}

void History::record(std::vector<DeltaOp> ops, Selection before, Selection after, std::uint64_t version_before,
                     std::uint64_t version_after, std::uint8_t coalesce, bool close) {
    redo_.clear();
    std::uint8_t stored = close ? COALESCE_NEVER : coalesce;
    // The class asked for decides the merge and `stored` what is kept, so a closing edit can still
    // join the newest entry and then end it. A failed merge changes nothing, so the ops can be
    // moved below.
    if (try_merge(ops, after, version_after, coalesce, stored))
        return;
    undo_.push_back(UndoEntry{std::move(before), std::move(after), std::move(ops), version_before, version_after,
                              stored});
    if (undo_.size() > MAX_UNDO_ENTRIES)
        undo_.pop_front();
}

std::optional<HistoryStep> History::undo(Document& document, ChangeSet& changes) {
    if (undo_.empty())
        return std::nullopt;
    UndoEntry entry = std::move(undo_.back());
    undo_.pop_back();
    // Later ops were made on the result of earlier ones, so they are undone last to first.
    for (auto it = entry.ops.rbegin(); it != entry.ops.rend(); ++it)
        it->apply_inverse(document, changes);
    entry.coalesce = COALESCE_NEVER;
    HistoryStep step{entry.before, entry.version_before};
    redo_.push_back(std::move(entry));
    // The entry now on top is closed as well; otherwise typing after an undo could merge into it.
    seal();
    return step;
}

std::optional<HistoryStep> History::redo(Document& document, ChangeSet& changes) {
    if (redo_.empty())
        return std::nullopt;
    UndoEntry entry = std::move(redo_.back());
    redo_.pop_back();
    for (DeltaOp& op : entry.ops)
        op.apply(document, changes);
    HistoryStep step{entry.after, entry.version_after};
    undo_.push_back(std::move(entry));
    if (undo_.size() > MAX_UNDO_ENTRIES)
        undo_.pop_front();
    return step;
}

void History::seal() {
    if (!undo_.empty())
        undo_.back().coalesce = COALESCE_NEVER;
}

void History::rewrite_image_paths(std::span<const ImagePathPair> pairs, std::span<const BlockId> changed) {
    std::set<BlockId> rewritten(changed.begin(), changed.end());
    auto walk = [&](auto& entries) {
        for (UndoEntry& entry : entries)
            for (DeltaOp& op : entry.ops)
                rewrite_op(op, pairs, rewritten);
    };
    // Both stacks are walked before either is pruned, because an op in one can mark a block whose
    // RestoreSource sits in the other or earlier in the same entry.
    walk(undo_);
    walk(redo_);
    auto prune = [&](auto& entries) {
        // An entry that loses all its ops stays on its stack with its selections and versions.
        for (UndoEntry& entry : entries)
            std::erase_if(entry.ops, [&](const DeltaOp& op) {
                const auto* r = op.as<DeltaOp::RestoreSource>();
                return r && rewritten.contains(r->block) && r->source.view().find("![") != std::string_view::npos;
            });
    };
    prune(undo_);
    prune(redo_);
    seal();
}

}  // namespace morv
