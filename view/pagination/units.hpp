// Break units: one measured block as the page breaker sees it.
//
// A unit is a height, the blank space above and below the block's ink, the positions inside it
// where a page may end and the kind of block it is; nothing of documents or fonts. Lengths come
// in as pixels (32-bit floats) and every decision is taken on them rounded to sixteenths of a
// pixel in 64-bit integers, so that an incremental run and a one-shot run, on any machine, break
// at exactly the same places.
//
// Units are normalised when they are built: non-finite or negative numbers are repaired and
// breakpoints outside the content or in the same sixteenth as an earlier one are dropped, so the
// page breaker never meets bad numbers and never reports an error.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace morv::pagination {

// v pixels in sixteenths: v × 16 in double precision, rounded half away from zero, saturating at
// the limits of int64; NaN gives 0.
std::int64_t round16(float v);

// n sixteenths in pixels, in single precision.
inline float pixels(std::int64_t n) { return static_cast<float>(n) / 16.0f; }

// A position where a page may end inside a unit.
struct Breakpoint {
    float offset = 0;  // pixels from the top of the unit
    // Respects the unit's own rules (two lines at either end of a paragraph, a table row
    // boundary); one that is not preferred is used only at the top of a page, when the unit
    // would otherwise not move at all.
    bool preferred = false;

    friend bool operator==(const Breakpoint&, const Breakpoint&) = default;
};

enum class UnitKind : std::uint8_t {
    Flow,     // running text: paragraphs, lists, quotes, callouts, code, footnotes
    Heading,  // kept with what follows it
    Atomic,   // never split: images, rules, formulas, charts
    Table,    // split between rows; its header repeats on continuation pages
};

class BreakUnit {
public:
    // Normalises what it is given:
    // - height: non-finite or negative becomes 0;
    // - lead: clamped to 0 … height, tail to 0 … height − lead (non-finite counts as 0);
    // - breakpoints: only finite ones strictly between the lead and the content end (in
    //   sixteenths) are kept, sorted by offset (stably), and of several in one sixteenth only
    //   the first stays;
    // - header: a table's is clamped to 0 … height (non-finite counts as 0); other kinds have 0.
    BreakUnit(UnitKind kind, std::vector<Breakpoint> breakpoints, float header, float height, float lead, float tail);

    // Running text whose breakpoints are its line boundaries (the top of every line after the
    // first). With n lines, boundary k (from 0) is preferred when n < 4 or 1 ≤ k ≤ n − 3: a
    // preferred break leaves at least two lines on either side.
    static BreakUnit flow(std::span<const float> line_boundaries, float height, float lead, float tail);

    // A table (lead 0): row boundaries are preferred breakpoints, line boundaries inside rows
    // are not. Where both fall in one sixteenth the row boundary wins.
    static BreakUnit table(std::span<const float> row_boundaries, std::span<const float> inner_boundaries, float height,
                           float tail, float header);

    UnitKind kind() const { return kind_; }
    std::span<const Breakpoint> breakpoints() const { return breakpoints_; }
    float header() const { return header_; }
    float height() const { return height_; }
    float lead() const { return lead_; }
    float tail() const { return tail_; }

    // The content end in sixteenths, round16(height) − round16(tail): where the ink stops.
    std::int64_t content_end() const;

    friend bool operator==(const BreakUnit&, const BreakUnit&) = default;

private:
    std::vector<Breakpoint> breakpoints_;
    UnitKind kind_;
    float header_;
    float height_;
    float lead_;
    float tail_;
};

// The largest round16(offset) among `breakpoints` that is not past round16(y), scanning from the
// last one backwards; 0 when there is none. The breakpoints are expected in order, as a unit's are.
std::int64_t snap_offset(std::span<const Breakpoint> breakpoints, float y);

}  // namespace morv::pagination
