// Shaped fields kept for reuse: the fields of a block's previous layout, offered again while the
// block is laid out anew. A request is tried at its own ordinal, then at the ordinal shifted by
// the change in field count (an item inserted or removed above), then by hash through an index
// built on the first miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "view/layout/block_record.hpp"

namespace morv {

class FieldPool {
public:
    // Replaces the pool by the previous fields; `new_count` is the new layout's number of fields.
    void refill(std::vector<Field> fields, std::size_t new_count);
    void clear() { refill({}, 0); }

    // The next field request of the block (its ordinal counts every request): a field accepted
    // by `matches`, taken out of the pool.
    std::optional<Field> take(std::uint64_t hash, const std::function<bool(const Field&)>& matches);

    std::size_t remaining() const { return remaining_; }

private:
    std::optional<Field> take_at(std::size_t position);

    std::vector<std::optional<Field>> slots_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> index_;
    bool indexed_ = false;
    std::ptrdiff_t shift_ = 0;
    std::size_t next_ = 0;
    std::size_t remaining_ = 0;
};

}  // namespace morv
