// What a reader derives from one block and keeps until the block changes (search keeps each
// block's searched text here). The document drops a block's entry whenever one of its writers
// touches the block, so an entry found is current. Entries are immutable values shared between
// copies of the document; const readers fill the table, one at a time under its lock.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/model/block_id.hpp"

namespace morv {

class BlockMemo {
public:
    using Entry = std::shared_ptr<const void>;

    BlockMemo() = default;
    BlockMemo(const BlockMemo& other);
    BlockMemo& operator=(const BlockMemo& other);
    BlockMemo(BlockMemo&& other) noexcept;
    BlockMemo& operator=(BlockMemo&& other) noexcept;
    ~BlockMemo() = default;

    // The table while one reader holds its lock.
    class Access {
    public:
        // The entry kept for `id`, or none.
        const Entry* find(BlockId id) const {
            return id.value < memo_.entries_.size() && memo_.entries_[id.value] ? &memo_.entries_[id.value] : nullptr;
        }
        void keep(BlockId id, Entry entry);

    private:
        friend class BlockMemo;
        explicit Access(const BlockMemo& memo) : lock_(memo.mutex_), memo_(memo) {}
        std::unique_lock<std::mutex> lock_;
        const BlockMemo& memo_;
    };
    Access access() const { return Access(*this); }

    // For the document's writers.
    void drop(BlockId id);

private:
    mutable std::mutex mutex_;
    mutable std::vector<Entry> entries_;  // by id value
};

}  // namespace morv
