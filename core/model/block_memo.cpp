/*
 * Copies, moves, fills and clears a per-block table under its mutex, so a copy made while a const
 * reader fills the source still sees a whole table.
 */
#include "core/model/block_memo.hpp"

#include <utility>

namespace morv {

BlockMemo::BlockMemo(const BlockMemo& other) {
    std::lock_guard lock(other.mutex_);
    entries_ = other.entries_;
}

BlockMemo& BlockMemo::operator=(const BlockMemo& other) {
    // Locking the same mutex twice is undefined, hence the self test.
    if (this != &other) {
        std::scoped_lock lock(mutex_, other.mutex_);
        entries_ = other.entries_;
    }
    return *this;
}

BlockMemo::BlockMemo(BlockMemo&& other) noexcept {
    std::lock_guard lock(other.mutex_);
    entries_ = std::exchange(other.entries_, {});
}

BlockMemo& BlockMemo::operator=(BlockMemo&& other) noexcept {
    if (this != &other) {
        std::scoped_lock lock(mutex_, other.mutex_);
        entries_ = std::exchange(other.entries_, {});
    }
    return *this;
}

void BlockMemo::Access::keep(BlockId id, Entry entry) {
    // Keeping id 5 in an empty table makes six entries; 0 to 4 are null, which find reports as
    // none.
    if (id.value >= memo_.entries_.size())
        memo_.entries_.resize(id.value + 1);
    memo_.entries_[id.value] = std::move(entry);
}

// Takes the lock itself, so a thread still holding an Access must not call this.
void BlockMemo::drop(BlockId id) {
    std::lock_guard lock(mutex_);
    if (id.value < entries_.size())
        entries_[id.value].reset();
}

}  // namespace morv
