// Storage for the blocks of one list. Blocks are made in chunks, so a document read from a file
// takes a handful of allocations for its blocks rather than one each, and neighbours sit side
// by side in memory; the room of a destroyed block is reused by the next one made. Blocks never
// move once made, so the list can keep plain pointers to them while it shifts its slots.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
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
    Block* make(Block&& block) { return construct(std::move(block)); }
    Block* make(const Block& block) { return construct(block); }
    // A block made in place from its members.
    template <class... Parts>
    Block* emplace(Parts&&... parts) { return construct(std::forward<Parts>(parts)...); }
    void destroy(Block* block);
    // Destroys a block whose room is let go with the whole pool by reset, so it is not kept.
    void destroy_for_reset(Block* block);
    // Frees every chunk; every block made must have been destroyed.
    void reset();
    std::size_t live() const { return live_; }

private:
    struct alignas(Block) Room {
        std::byte bytes[sizeof(Block)];
    };

    Room* take();
    void give_back(Room* room);
    template <class... A>
    Block* construct(A&&... args) {
        Room* room = take();
        try {
            return ::new (static_cast<void*>(room->bytes)) Block{std::forward<A>(args)...};
        } catch (...) {
            give_back(room);
            throw;
        }
    }

    std::vector<std::unique_ptr<Room[]>> chunks_;
    std::vector<Room*> free_;
    Room* next_ = nullptr;  // unused room of the newest chunk is [next_, end_)
    Room* end_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t live_ = 0;
};

}  // namespace morv
