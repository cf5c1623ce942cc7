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

    [[gnu::always_inline]] T& emplace_back() {
        if (size_ == capacity_) [[unlikely]]
            grow(size_ + 1);
        return *new (data_ + size_++) T();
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
            new (data_ + i) T();
        size_ = n;
    }

private:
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
// events, on a first parse as much again as the events themselves. Each group holds the
// blocks after the root and every line at the moment it was packed; unpacking puts them back
// at the same indices, so the links and line numbers stay as they were. A closed block keeps
// only what the event walk reads (kind, extent, parent, first child, next sibling, lines and
// each kind's payload): its continuation state, last child, previous sibling and depth come
// back as defaults.
class PackedBlocks {
public:
    PackedBlocks() = default;
    PackedBlocks(PackedBlocks&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_), read_(o.read_) {
        o.data_ = nullptr;
        o.size_ = o.capacity_ = o.read_ = 0;
    }
    PackedBlocks& operator=(PackedBlocks&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            capacity_ = o.capacity_;
            read_ = o.read_;
            o.data_ = nullptr;
            o.size_ = o.capacity_ = o.read_ = 0;
        }
        return *this;
    }
    ~PackedBlocks() { std::free(data_); }

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    bool empty() const { return read_ == size_; }
    void clear() { size_ = read_ = 0; }

    // Packs blocks[1, size) with their lines; none of them may be open. The root's child links
    // go with them.
    void pack(const PodVector<Block>& blocks, const PodVector<Line>& lines) {
        std::size_t n = blocks.size() - 1;
        make_room(64);
        unsigned char* p = data_ + size_;
        put(p, n);
        put(p, rel_after(blocks[0].first_child, 0));
        put(p, rel_after(blocks[0].last_child, 0));
        // How many lines the group packs, filled in at the end: unpacking makes room for them
        // at once.
        std::size_t total_at = std::size_t(p - data_);
        p += 4;
        std::uint32_t total = 0;
        std::size_t prev_start = 0, prev_end = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            const Block& b = blocks[i];
            check(b.detail == nullptr && !b.open, "a packed block is closed and has no event detail yet");
            // A paragraph's or heading's lines that follow one another in the source are read as
            // one text (paragraph_content): they go as one line. A removed block's are not read.
            const Line* own = lines.data() + b.first_line;
            std::uint32_t count = b.type == BlockType::Removed ? 0 : b.line_count;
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
            p = room_at(p, MOST_PER_BLOCK + std::size_t(count) * MOST_PER_LINE);
            auto at = std::int32_t(i);
            std::size_t step = b.start - prev_start, length = b.end - b.start;
            auto up = std::uint32_t(at - b.parent);
            std::uint32_t across = b.next < 0 ? 0 : std::uint32_t(b.next - at);
            bool first_child = b.first_child == at + 1;
            std::size_t label_at = b.label_start - b.start;
            bool label = b.label_start | b.label_length;
            unsigned flags = b.fenced | b.tight << 1 | b.ordered << 2 | b.has_task << 3 | b.task_checked << 4;
            bool rare = b.alert != Alert::None || b.list_start || b.task_start | b.task_line_end || b.table ||
                        b.level > 7 || (label && (label_at >= 0x100 || b.label_length >= 0x100));
            if (!rare && step < 0x10000 && length < 0x10000 && up < 0x100 && across < 0x10000 &&
                (first_child || b.first_child < 0) && count < 0x100) [[likely]] {
                // Ten bytes, twelve with a label: kind with the short mark and the first-child and
                // label bits; flags and level; the step up to the parent; the step from the last
                // start; length; the step to the next sibling; lines; the label's offset and length.
                std::uint64_t w = std::uint64_t(b.type) | std::uint64_t(first_child) << 4 | std::uint64_t(label) << 5 |
                                  SHORT | std::uint64_t(flags | b.level << 5) << 8 | std::uint64_t(up) << 16 |
                                  std::uint64_t(step) << 24 | std::uint64_t(length) << 40 |
                                  std::uint64_t(across & 0xff) << 56;
                std::uint32_t w2 = across >> 8 | count << 8 | std::uint32_t(label_at & 0xff) << 16 |
                                   std::uint32_t(b.label_length & 0xff) << 24;
                std::memcpy(p, &w, 8);
                std::memcpy(p + 8, &w2, 4);
                p += label ? 12 : 10;
            } else {
                *p++ = static_cast<unsigned char>(b.type);
                *p++ = static_cast<unsigned char>(flags);
                *p++ = b.level;
                *p++ = static_cast<unsigned char>(b.alert);
                put(p, zig(std::int64_t(step)));
                put(p, zig(std::int64_t(length)));
                put(p, up);
                put(p, rel_after(b.first_child, at));
                put(p, across);
                put(p, count);
                put(p, b.list_start);
                put(p, zig(std::int64_t(label_at)));
                put(p, b.label_length);
                put(p, zig(std::int64_t(b.task_start - b.start)));
                put(p, zig(std::int64_t(b.task_line_end - b.start)));
                put(p, b.table);
            }
            prev_start = b.start;
            total += count;
            for (std::uint32_t k = 0; k < count; ++k) {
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
        std::memcpy(data_ + total_at, &total, 4);
    }

    // Replaces blocks[1, size) and the lines with the next group packed.
    void unpack_next(PodVector<Block>& blocks, PodVector<Line>& lines) {
        const unsigned char* p = data_ + read_;
        std::size_t n = get(p);
        blocks.resize(1);
        blocks.resize(n + 1);
        lines.clear();
        blocks[0].first_child = from_rel_after(get(p), 0);
        blocks[0].last_child = from_rel_after(get(p), 0);
        std::uint32_t total;
        std::memcpy(&total, p, 4);
        p += 4;
        lines.resize_for_overwrite(total);
        Line* const first = lines.data();
        Line* out = first;
        std::size_t prev_start = 0, prev_end = 0;
        Block* all = blocks.data();
        for (std::size_t i = 1; i <= n; ++i) {
            Block& b = all[i];
            auto at = std::int32_t(i);
            b.open = false;
            unsigned flags;
            if (*p & SHORT) [[likely]] {
                std::uint64_t w;
                std::uint32_t w2;
                std::memcpy(&w, p, 8);
                std::memcpy(&w2, p + 8, 4);
                bool label = w & 32;
                p += label ? 12 : 10;
                b.type = static_cast<BlockType>(w & 15);
                b.first_child = w & 16 ? at + 1 : -1;
                flags = unsigned(w >> 8) & 31;
                b.level = std::uint8_t((w >> 13) & 7);
                b.parent = at - std::int32_t((w >> 16) & 0xff);
                b.start = prev_start + std::size_t((w >> 24) & 0xffff);
                b.end = b.start + std::size_t((w >> 40) & 0xffff);
                std::uint32_t across = std::uint32_t(w >> 56) | (w2 & 0xff) << 8;
                b.next = across == 0 ? -1 : at + std::int32_t(across);
                b.line_count = (w2 >> 8) & 0xff;
                if (label) {
                    b.label_start = b.start + ((w2 >> 16) & 0xff);
                    b.label_length = w2 >> 24;
                }
            } else {
                b.type = static_cast<BlockType>(*p++);
                flags = *p++;
                b.level = *p++;
                b.alert = static_cast<Alert>(*p++);
                b.start = prev_start + std::size_t(unzig(get(p)));
                b.end = b.start + std::size_t(unzig(get(p)));
                b.parent = at - std::int32_t(get(p));
                b.first_child = from_rel_after(get(p), at);
                b.next = from_rel_after(get(p), at);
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
            b.first_line = std::uint32_t(out - first);
            prev_start = b.start;
            for (std::uint32_t k = 0; k < b.line_count; ++k) {
                Line& l = *out++;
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
        }
        check(out == first + total, "a packed group unpacks to the lines it packed");
        read_ = std::size_t(p - data_);
    }

private:
    // The most one block or line can take (four bytes and ten a number); the short form's mark.
    static constexpr std::size_t MOST_PER_BLOCK = 4 + 12 * 10;
    static constexpr std::size_t MOST_PER_LINE = 2 + 2 * 10;
    static constexpr std::uint64_t SHORT = 0x80;

    unsigned char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0, read_ = 0;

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
    // A link to a later block (or none) as its distance, 0 for none.
    static std::uint64_t rel_after(std::int32_t link, std::int32_t at) {
        return link < 0 ? 0 : std::uint64_t(link - at);
    }
    static std::int32_t from_rel_after(std::uint64_t v, std::int32_t at) {
        return v == 0 ? -1 : at + std::int32_t(v);
    }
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
