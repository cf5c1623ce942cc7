// The block phase's tree and lines, and their packed form. Not part of the interface.
#pragma once

#include "platform/markdown/markdown.hpp"

#include "base/check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace morv::markdown::detail {

enum class BlockType : std::uint8_t {
    Document, BlockQuote, List, Item, FootnoteDef, Paragraph, Heading, CodeBlock, HtmlBlock,
    Rule, Table, Removed,
};

// One line given to a leaf: [start, end) in the source; `spaces` columns of a partly used tab
// come first.
struct Line {
    std::size_t start;
    std::size_t end;
    std::uint8_t spaces = 0;
};

struct Block {
    BlockType type;
    bool open = true;
    bool last_line_blank = false;
    bool fenced = false;
    bool setext = false;
    bool tight = true;
    bool ordered = false;
    bool has_task = false;
    bool task_checked = false;
    bool task_in_paragraph = false;  // a task item's marker goes in its first paragraph
    bool emitted_child = false;      // while the events are written: a child's came already
    char list_char = 0;       // bullet character or ordered delimiter
    char fence_char = 0;
    std::uint8_t level = 0;
    std::uint8_t html_kind = 0;
    Alert alert = Alert::None;
    int depth = 0;
    int fence_length = 0;
    int fence_offset = 0;
    int marker_offset = 0;
    int padding = 0;
    std::uint64_t list_start = 0;
    std::int32_t parent = -1, first_child = -1, last_child = -1, next = -1, prev = -1;
    std::size_t start = 0, end = 0;
    std::uint32_t first_line = 0, line_count = 0;
    std::size_t label_start = 0, label_length = 0;  // footnote label; code info
    std::size_t task_start = 0;                      // item: its task marker
    std::size_t task_line_end = 0;
    std::uint32_t start_line_number = 0;
    std::uint32_t table = 0;                         // index into the table alignments
    const EventDetail* detail = nullptr;             // an ordered list's, made when its Start is written
};

// A vector of trivially copyable records whose append is inline and whose growth reallocates
// in place where the allocator can: the block phase appends a record for every line and
// block.
template <class T>
class PodVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodVector() = default;
    PodVector(PodVector&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), capacity_(std::exchange(o.capacity_, 0)) {}
    PodVector& operator=(PodVector&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            capacity_ = std::exchange(o.capacity_, 0);
        }
        return *this;
    }
    ~PodVector() { std::free(data_); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    void clear() { size_ = 0; }
    T& back() { return data_[size_ - 1]; }
    void pop_back() { --size_; }

    [[gnu::always_inline]] T& emplace_back() {
        if (size_ == capacity_) [[unlikely]]
            grow(size_ + 1);
        T* slot = data_ + size_++;
        // A copy of a constant record compiles to a few stores; constructing in place zeroes
        // with a string instruction whose start-up costs more than the whole record.
        std::memcpy(static_cast<void*>(slot), &BLANK, sizeof(T));
        return *slot;
    }
    [[gnu::always_inline]] void push_back(const T& v) {
        if (size_ == capacity_) [[unlikely]]
            grow(size_ + 1);
        new (data_ + size_++) T(v);
    }
    // `n` records whose new ones the caller writes whole before reading them.
    void resize_for_overwrite(std::size_t n) {
        if (n > capacity_)
            grow(n);
        size_ = n;
    }
    // New records are value-initialised; fewer drop the last ones.
    void resize(std::size_t n) {
        if (n > capacity_)
            grow(n);
        for (std::size_t i = size_; i < n; ++i)
            std::memcpy(static_cast<void*>(data_ + i), &BLANK, sizeof(T));
        size_ = n;
    }

private:
    static constexpr T BLANK{};
    T* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;

    [[gnu::noinline]] void grow(std::size_t need) {
        std::size_t want = std::max({need, capacity_ * 2, std::size_t(16)});
        void* grown = std::realloc(static_cast<void*>(data_), want * sizeof(T));
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = want;
    }
};

// Closed top-level blocks with their lines, packed a few bytes a field until the events are
// written: the whole tree at 144 bytes a block and 24 a line would otherwise sit beside the
// events, on a first parse as much again as the events themselves. The blocks are packed in
// the order they were made, which is the tree's pre-order (a block is made only under an open
// one, and a closed block gets no children), so each carries its depth instead of links, and
// the events are written from the packed form block by block as they are read back. A packed
// block keeps only what the events read (kind, final extent, depth, lines and each kind's
// payload); removed blocks are left out.
class PackedBlocks {
public:
    PackedBlocks() = default;
    PackedBlocks(PackedBlocks&& o) noexcept
        : data_(o.data_), size_(o.size_), capacity_(o.capacity_), read_(o.read_), group_left_(o.group_left_),
          prev_start_(o.prev_start_), prev_end_(o.prev_end_) {
        o.data_ = nullptr;
        o.size_ = o.capacity_ = o.read_ = 0;
        o.group_left_ = 0;
    }
    PackedBlocks& operator=(PackedBlocks&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            capacity_ = o.capacity_;
            read_ = o.read_;
            group_left_ = o.group_left_;
            prev_start_ = o.prev_start_;
            prev_end_ = o.prev_end_;
            o.data_ = nullptr;
            o.size_ = o.capacity_ = o.read_ = 0;
            o.group_left_ = 0;
        }
        return *this;
    }
    ~PackedBlocks() { std::free(data_); }

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    bool empty() const { return read_ == size_ && group_left_ == 0; }
    void clear() {
        size_ = read_ = 0;
        group_left_ = 0;
    }

    // Packs blocks[1, size) with their lines as one group; none of them may be open, and the
    // containers' extents must already cover their children.
    void pack(const PodVector<Block>& blocks, const PodVector<Line>& lines) {
        std::size_t n = blocks.size() - 1;
        make_room(64);
        unsigned char* p = data_ + size_;
        // How many blocks and lines the group holds, filled in at the end.
        std::size_t head_at = std::size_t(p - data_);
        p += 8;
        std::uint32_t kept = 0, total = 0;
        std::size_t prev_start = 0, prev_end = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            const Block& b = blocks[i];
            check(b.detail == nullptr && !b.open, "a packed block is closed and has no event detail yet");
            if (b.type == BlockType::Removed)
                continue;
            // A paragraph's or heading's lines that follow one another in the source are read as
            // one text (paragraph_content): they go as one line.
            const Line* own = lines.data() + b.first_line;
            std::uint32_t count = b.line_count;
            Line whole;
            if (count > 1 && (b.type == BlockType::Paragraph || b.type == BlockType::Heading)) {
                bool contiguous = own[0].spaces == 0;
                for (std::uint32_t k = 1; k < count && contiguous; ++k)
                    contiguous = own[k].start == own[k - 1].end && own[k].spaces == 0;
                if (contiguous) {
                    whole = {own[0].start, own[count - 1].end, 0};
                    own = &whole;
                    count = 1;
                }
            }
            p = room_at(p, MOST_PER_BLOCK + std::size_t(std::min(count, LINES_PER_ROOM)) * MOST_PER_LINE);
            std::size_t step = b.start - prev_start, length = b.end - b.start;
            auto depth = std::uint32_t(b.depth);
            std::size_t label_at = b.label_start - b.start;
            bool label = b.label_start | b.label_length;
            unsigned flags = b.fenced | b.tight << 1 | b.ordered << 2 | b.has_task << 3 | b.task_checked << 4 |
                             b.task_in_paragraph << 5;
            bool rare = b.alert != Alert::None || b.list_start || b.task_start | b.task_line_end || b.table ||
                        b.level > 7 || (label && (label_at >= 0x100 || b.label_length >= 0x100));
            if (!rare && step < 0x10000 && length < 0x10000 && depth < 0x100 && count < 0x100) [[likely]] {
                // Eight bytes, ten with a label: kind with the level and the short mark; flags
                // with the label bit; depth; the step from the last start; length; lines; the
                // label's offset and length.
                std::uint64_t w = std::uint64_t(b.type) | std::uint64_t(b.level) << 4 | SHORT |
                                  std::uint64_t(flags | unsigned(label) << 6) << 8 | std::uint64_t(depth) << 16 |
                                  std::uint64_t(step) << 24 | std::uint64_t(length) << 40 |
                                  std::uint64_t(count) << 56;
                std::memcpy(p, &w, 8);
                p[8] = static_cast<unsigned char>(label_at);
                p[9] = static_cast<unsigned char>(b.label_length);
                p += label ? 10 : 8;
            } else {
                *p++ = static_cast<unsigned char>(b.type);
                *p++ = static_cast<unsigned char>(flags);
                *p++ = b.level;
                *p++ = static_cast<unsigned char>(b.alert);
                put(p, zig(std::int64_t(step)));
                put(p, zig(std::int64_t(length)));
                put(p, depth);
                put(p, count);
                put(p, b.list_start);
                put(p, zig(std::int64_t(label_at)));
                put(p, b.label_length);
                put(p, zig(std::int64_t(b.task_start - b.start)));
                put(p, zig(std::int64_t(b.task_line_end - b.start)));
                put(p, b.table);
            }
            prev_start = b.start;
            ++kept;
            total += count;
            for (std::uint32_t k = 0; k < count; ++k) {
                // Room for a block's lines is made a batch at a time: the most they could take
                // at once would be many times what a long table or code block packs to.
                if (k % LINES_PER_ROOM == 0 && k > 0) [[unlikely]]
                    p = room_at(p, std::size_t(LINES_PER_ROOM) * MOST_PER_LINE);
                const Line& l = own[k];
                // Two bytes for most (a clear low bit, the step from the last line's end in
                // zigzag to 15, the length to 2047), four for more (low bits 01, the step to
                // 511, the length to a mebibyte less one).
                std::uint64_t d = zig(std::int64_t(l.start - prev_end));
                std::size_t size = l.end - l.start;
                if (d < 16 && size < 2048 && l.spaces == 0) [[likely]] {
                    auto v = static_cast<std::uint16_t>(d << 1 | size << 5);
                    std::memcpy(p, &v, 2);
                    p += 2;
                } else if (d < 1024 && size < (1u << 20) && l.spaces == 0) {
                    auto v = static_cast<std::uint32_t>(1 | d << 2 | size << 12);
                    std::memcpy(p, &v, 4);
                    p += 4;
                } else {
                    *p++ = 3;
                    put(p, d);
                    put(p, zig(std::int64_t(size)));
                    *p++ = l.spaces;
                }
                prev_end = l.end;
            }
        }
        size_ = std::size_t(p - data_);
        std::memcpy(data_ + head_at, &kept, 4);
        std::memcpy(data_ + head_at + 4, &total, 4);
    }

    // Reads the next block packed into `b` and its lines into `lines` (from b.first_line = 0).
    // Only the fields the events read are set; false when every group has been read.
    bool next(Block& b, PodVector<Line>& lines) {
        const unsigned char* p = data_ + read_;
        while (group_left_ == 0) {
            if (read_ == size_)
                return false;
            std::memcpy(&group_left_, p, 4);
            p += 8;
            read_ += 8;
            prev_start_ = prev_end_ = 0;
        }
        --group_left_;
        unsigned flags;
        if (*p & SHORT) [[likely]] {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            b.type = static_cast<BlockType>(w & 15);
            b.level = std::uint8_t((w >> 4) & 7);
            flags = unsigned(w >> 8) & 63;
            b.alert = Alert::None;
            b.depth = int((w >> 16) & 0xff);
            b.start = prev_start_ + std::size_t((w >> 24) & 0xffff);
            b.end = b.start + std::size_t((w >> 40) & 0xffff);
            b.line_count = std::uint32_t(w >> 56);
            b.list_start = 0;
            b.task_start = b.task_line_end = 0;
            b.table = 0;
            if (w & (64 << 8)) {
                b.label_start = b.start + p[8];
                b.label_length = p[9];
                p += 10;
            } else {
                b.label_start = b.label_length = 0;
                p += 8;
            }
        } else {
            b.type = static_cast<BlockType>(*p++);
            flags = *p++;
            b.level = *p++;
            b.alert = static_cast<Alert>(*p++);
            b.start = prev_start_ + std::size_t(unzig(get(p)));
            b.end = b.start + std::size_t(unzig(get(p)));
            b.depth = int(get(p));
            b.line_count = std::uint32_t(get(p));
            b.list_start = get(p);
            b.label_start = b.start + std::size_t(unzig(get(p)));
            b.label_length = std::size_t(get(p));
            b.task_start = b.start + std::size_t(unzig(get(p)));
            b.task_line_end = b.start + std::size_t(unzig(get(p)));
            b.table = std::uint32_t(get(p));
        }
        b.fenced = flags & 1;
        b.tight = flags & 2;
        b.ordered = flags & 4;
        b.has_task = flags & 8;
        b.task_checked = flags & 16;
        b.task_in_paragraph = flags & 32;
        b.detail = nullptr;
        b.first_line = 0;
        prev_start_ = b.start;
        lines.resize_for_overwrite(b.line_count);
        Line* out = lines.data();
        std::size_t prev_end = prev_end_;
        for (std::uint32_t k = 0; k < b.line_count; ++k) {
            Line& l = out[k];
            l.spaces = 0;
            if ((*p & 1) == 0) [[likely]] {
                std::uint16_t v;
                std::memcpy(&v, p, 2);
                p += 2;
                l.start = prev_end + std::size_t(unzig(v >> 1 & 15));
                l.end = l.start + (v >> 5);
            } else if ((*p & 2) == 0) {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                p += 4;
                l.start = prev_end + std::size_t(unzig(v >> 2 & 1023));
                l.end = l.start + (v >> 12);
            } else {
                ++p;
                l.start = prev_end + std::size_t(unzig(get(p)));
                l.end = l.start + std::size_t(unzig(get(p)));
                l.spaces = *p++;
            }
            prev_end = l.end;
        }
        prev_end_ = prev_end;
        read_ = std::size_t(p - data_);
        check(read_ <= size_, "a packed block reads within what was packed");
        return true;
    }

private:
    // The most one block or line can take (four bytes and ten a number); the short form's mark.
    static constexpr std::size_t MOST_PER_BLOCK = 4 + 10 * 10;
    static constexpr std::size_t MOST_PER_LINE = 2 + 2 * 10;
    static constexpr std::uint64_t SHORT = 0x80;
    static constexpr std::uint32_t LINES_PER_ROOM = 64;

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0, read_ = 0;
    std::uint32_t group_left_ = 0;  // blocks of the group being read still to come
    std::size_t prev_start_ = 0, prev_end_ = 0;

    // Half as much again each time, in place where the allocator can.
    void make_room(std::size_t more) {
        if (capacity_ - size_ >= more)
            return;
        std::size_t want = std::max(size_ + more, capacity_ + capacity_ / 2);
        void* grown = std::realloc(data_, want);
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<unsigned char*>(grown);
        capacity_ = want;
    }

    // make_room for `more` past `p`, where writing has got to; returns `p` in the new room.
    unsigned char* room_at(unsigned char* p, std::size_t more) {
        if (capacity_ - std::size_t(p - data_) >= more) [[likely]]
            return p;
        size_ = std::size_t(p - data_);
        make_room(more);
        return data_ + size_;
    }

    static std::uint64_t zig(std::int64_t v) { return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63); }
    static std::int64_t unzig(std::uint64_t v) { return std::int64_t(v >> 1) ^ -std::int64_t(v & 1); }
    [[gnu::always_inline]] static void put(unsigned char*& p, std::uint64_t v) {
        while (v >= 0x80) {
            *p++ = static_cast<unsigned char>(v | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<unsigned char>(v);
    }
    [[gnu::always_inline]] static std::uint64_t get(const unsigned char*& p) {
        std::uint64_t v = *p++;
        if (v < 0x80) [[likely]]
            return v;
        v &= 0x7f;
        for (int shift = 7;; shift += 7) {
            std::uint64_t byte = *p++;
            v |= (byte & 0x7f) << shift;
            if (byte < 0x80)
                return v;
        }
    }

};

}  // namespace morv::markdown::detail
