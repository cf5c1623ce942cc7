/*
 * Hands out raw rooms for blocks from growing chunks and takes them back. A room counts as live
 * from take until its block is destroyed; destroy puts it on the free list, while
 * destroy_for_reset just lowers the count because reset follows. The live count must be zero
 * before chunks are freed or replaced, since freeing a chunk runs no Block destructor.
 */
#include "core/model/block_pool.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "base/check.hpp"

namespace morv {
namespace {

// The smallest chunk made: single inserts (Return, a paste of one line) share chunks this big.
constexpr std::size_t MIN_CHUNK = 32;

}  // namespace

BlockPool::BlockPool(BlockPool&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      free_(std::move(other.free_)),
      next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      live_(std::exchange(other.live_, 0)) {
    other.chunks_.clear();
    other.free_.clear();
}

BlockPool& BlockPool::operator=(BlockPool&& other) noexcept {
    if (this != &other) {
        check(live_ == 0, "block pool replaced with blocks alive");
        chunks_ = std::move(other.chunks_);
        free_ = std::move(other.free_);
        other.chunks_.clear();
        other.free_.clear();
        next_ = std::exchange(other.next_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        live_ = std::exchange(other.live_, 0);
    }
    return *this;
}

BlockPool::~BlockPool() { check(live_ == 0, "block pool destroyed with blocks alive"); }

void BlockPool::destroy_for_reset(Block* block) {
    check(live_ > 0, "block destroyed twice");
    block->~Block();
    --live_;
}

void BlockPool::reset() {
    check(live_ == 0, "block pool reset with blocks alive");
    chunks_.clear();
    free_.clear();
    next_ = end_ = nullptr;
    capacity_ = 0;
}

void BlockPool::reserve(std::size_t count) {
    // With 10 rooms free, 20 left in the newest chunk and a capacity of 100, reserve(100) makes a
    // chunk of max(70, 50, 32) = 70.
    std::size_t available = free_.size() + std::size_t(end_ - next_);
    if (available >= count)
        return;
    // The rest of the newest chunk stays usable through the free list.
    for (; next_ != end_; ++next_)
        free_.push_back(next_);
    // Chunks grow with the pool, so one block at a time still costs amortised constant time.
    std::size_t size = std::max({count - available, capacity_ / 2, MIN_CHUNK});
    // Plain new leaves the bytes unset, where make_unique would zero them first.
    chunks_.push_back(std::unique_ptr<Room[]>(new Room[size]));
    next_ = chunks_.back().get();
    end_ = next_ + size;
    capacity_ += size;
}

BlockPool::Room* BlockPool::take() {
    if (free_.empty() && next_ == end_)
        reserve(1);
    ++live_;
    // Fresh room goes first, so blocks made in a row lie side by side; the free list serves once
    // the chunk is used up.
    if (next_ != end_)
        return next_++;
    Room* room = free_.back();
    free_.pop_back();
    return room;
}

// Undoes take when a Block constructor throws; no block exists, so no destructor runs.
void BlockPool::give_back(Room* room) {
    --live_;
    free_.push_back(room);
}

void BlockPool::destroy(Block* block) {
    check(live_ > 0, "block destroyed twice");
    block->~Block();
    --live_;
    // The cast holds because construct places the block at the first byte of its room.
    free_.push_back(reinterpret_cast<Room*>(block));
}

}  // namespace morv
