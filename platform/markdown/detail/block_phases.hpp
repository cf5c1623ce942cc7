// What the block parser's two phases share: the line phase (blocks.cpp) reads the text into a
// tree of blocks, packed as it closes; the emission (block_events.cpp) then reads the packed
// blocks back once, in order, and writes each one's events.
#pragma once

#include "platform/markdown/detail/block_tree.hpp"
#include "platform/markdown/detail/internal.hpp"

#include <span>
#include <string>
#include <vector>

namespace morv::markdown::detail {

inline bool is_container(BlockType t) {
    return t == BlockType::Document || t == BlockType::BlockQuote || t == BlockType::List ||
           t == BlockType::Item || t == BlockType::FootnoteDef;
}

// A table row's cells: [start, end) slices trimmed of blanks.
struct Cell {
    std::size_t start, end;
};

// Splits the row [s, e) of `src` into its cells.
void split_row(std::string_view src, std::size_t s, std::size_t e, std::vector<Cell>& cells);

// The block tree and lines of one parse. One set serves every parse on the thread, so that a
// text parsed again (each save reads its output back) finds the memory in place rather than
// faulting in fresh pages.
struct BlockBuffers {
    PodVector<Block> blocks;
    PodVector<Line> lines;
    PackedBlocks packed;
    // parse_each's batch of events: without it, every field a reader reads back would take and
    // give back a batch's worth of memory, enough to make the allocator sweep its free lists.
    std::vector<Event> events;

    // Buffers past this many bytes are let go rather than held for the thread's life.
    static constexpr std::size_t KEPT_BYTES = 8 << 20;
    void release() {
        blocks.clear();
        lines.clear();
        packed.clear();
        events.clear();
        if (blocks.capacity() * sizeof(Block) + lines.capacity() * sizeof(Line) + packed.capacity() +
                events.capacity() * sizeof(Event) >
            KEPT_BYTES)
            *this = BlockBuffers();
    }
};

// A paragraph's or heading's lines as one text, with pieces mapping it back to the source.
struct LeafText {
    PodVector<Piece> pieces;
    std::string joined;

    // The lines of `b` as one text: the source's own bytes when they follow one another there
    // (one piece, no copy), else joined. Valid until the next call.
    std::string_view of(const Block& b, const PodVector<Line>& lines, std::string_view src);
    std::span<const Piece> spans() const { return {pieces.data(), pieces.size()}; }
};

// The emission: the events of the blocks packed in `buffers`, into ctx.out.events (handed over
// in batches to ctx.each when set). `tables` holds each table's alignments; `has_cr` says the
// text holds a CR somewhere.
void write_events(Context& ctx, BlockBuffers& buffers, std::span<const std::vector<Align>> tables, bool has_cr);

}  // namespace morv::markdown::detail
