// The underline geometry of the misspelled words, kept between frames: per block at most two
// projections (one per layout of the block), per field and projection at most two windows of
// lines, each evicted by least recent use. Built while drawing and by visible_spelling_rects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"

namespace morv {

// What places the underlines of one line: a change of any of them moves the waves.
struct WaveLineKey {
    std::size_t start = 0, end = 0;
    float baseline = 0, size = 0, x = 0, advance = 0;
    friend bool operator==(const WaveLineKey&, const WaveLineKey&) = default;
};

// An underline band of a range on one line, block-local.
struct RangeBand {
    std::uint64_t line = 0;
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RangeBand&, const RangeBand&) = default;
};

// One line piece of one misspelled range, in block coordinates: the 4-point band centred on
// the wave's line.
using WaveSegment = RangeBand;

// One range of a field's waves: its bytes and its pieces, [first, last) of the field's segments.
struct WaveRun {
    std::size_t start = 0, end = 0;
    std::size_t first = 0, last = 0;
};

// The waves of one field over a window of its lines, for the serial of its FieldSpell.
struct FieldWaves {
    std::optional<std::uint64_t> layout_id;
    SubTarget sub;
    std::vector<WaveLineKey> lines;
    std::vector<WaveRun> runs;
    std::vector<WaveSegment> segments;  // every run's pieces, run after run
    std::uint64_t serial = 0;
    std::size_t first_line = 0, end_line = 0;
    float origin_x = 0, origin_y = 0;
    std::uint64_t tick = 0;
};

struct WaveProjection {
    std::vector<FieldWaves> waves;
    std::uint64_t layout_stamp = 0;
    std::uint64_t tick = 0;
};

struct WaveCache {
    std::unordered_map<BlockId, std::vector<WaveProjection>, IdHasher> projections;
    // The bands of one build, kept so that building allocates only what the cache keeps.
    std::vector<std::vector<RangeBand>> scratch;
    std::uint64_t tick = 0;
    bool busy = false;
};

}  // namespace morv
