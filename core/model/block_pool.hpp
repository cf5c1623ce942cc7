// Storage for the blocks of one list. Blocks are made in chunks, so a document read from a file
// takes a handful of allocations for its blocks rather than one each, and neighbours sit side
// by side in memory; the room of a destroyed block is reused by the next one made. Blocks never
// move once made, so the list can keep plain pointers to them while it shifts its slots.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/model/block.hpp"

namespace morv {

class BlockPool {
public:
    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    BlockPool(BlockPool&& other) noexcept;
    BlockPool& operator=(BlockPool&& other) noexcept;
    // Every block made must have been destroyed.
    ~BlockPool();

    // Makes room for `count` more blocks in at most one allocation.
    void reserve(std::size_t count);
    Block* make(Block&& block);
    Block* make(const Block& block);
    void destroy(Block* block);
    std::size_t live() const { return live_; }

private:
    struct alignas(Block) Room {
        std::byte bytes[sizeof(Block)];
    };

    Room* take();
    template <class B>
    Block* construct(B&& block);

    std::vector<std::unique_ptr<Room[]>> chunks_;
    std::vector<Room*> free_;
    Room* next_ = nullptr;  // unused room of the newest chunk is [next_, end_)
    Room* end_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t live_ = 0;
};

}  // namespace morv
