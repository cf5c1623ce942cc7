// Filling one page from a stream of break units.
//
// `PageWork` is the page being filled: a small state machine that asks a `UnitSource` for units
// one index at a time and places vertical slices of them (`Fragment`s) until the page is
// complete. A source may answer "not yet" at any request (it lays blocks out lazily under a
// budget); `advance` then returns nothing and leaves the work exactly as it was, half-done
// keep-with-next scan included, so that a later call resumes where it stopped. The pages of an
// interrupted run are therefore the pages of an uninterrupted one.
//
// The rules, all in sixteenths of a pixel:
// - a unit's lead is dropped at the top of a page and its tail may hang below the bottom;
// - a unit that does not fit is split at its last preferred breakpoint that fits; failing that
//   it moves to the next page, unless it is at the top of one, where any breakpoint will do, then
//   the first one (squeezed), then the whole unit squeezed. Headings and atomic units are not
//   split when anything else is on the page; an atomic unit at the top is squeezed whole;
// - a heading is kept with what follows it: the chain of headings after it plus the first piece
//   of the next unit (two lines of a paragraph, a table's first rows, a whole image) must fit, or
//   the heading moves to the next page. The scan looks at no more than 256 units, and a chain
//   taller than a page is placed where it stands;
// - a table continued on a new page first repeats its header, unless the header and the first
//   body slice would not fit on one page together.
// Every page takes at least one unit or moves past one breakpoint, so a run always ends.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "view/pagination/page_setup.hpp"
#include "view/pagination/units.hpp"

namespace morv::pagination {

// A place in the unit sequence: a unit and an offset in sixteenths inside it; offset 0 is the
// top of the unit (not yet started).
struct UnitPosition {
    std::uint64_t unit = 0;
    std::int64_t offset = 0;

    friend bool operator==(const UnitPosition&, const UnitPosition&) = default;
    friend auto operator<=>(const UnitPosition&, const UnitPosition&) = default;
};

// One slice of one unit placed on one page.
struct Fragment {
    std::uint64_t unit = 0;  // the unit's index in the sequence
    float from = 0;          // pixels, unit coordinates; from ≤ to (equal for an empty unit)
    float to = 0;
    float y = 0;      // pixels below the top of the content area where `from` sits
    float scale = 1;  // in (0, 1]: below 1 when an unbreakable piece is squeezed onto the page
    // The copy of a table's header at the top of a continuation page (from 0, to the header
    // height, y 0, scale 1).
    bool repeated_header = false;

    friend bool operator==(const Fragment&, const Fragment&) = default;
};

struct Page {
    UnitPosition start;               // where the page began
    std::vector<Fragment> fragments;  // in placement order, top to bottom
    UnitPosition next;                // where the following page begins
    bool more = false;                // whether another page follows; false only on the last

    friend bool operator==(const Page&, const Page&) = default;
};

// What a source answers for one unit index.
struct UnitReply {
    enum class Status : std::uint8_t { Ready, None, NotYet };
    Status status = Status::None;
    // Set when Ready; it needs to stay valid only until the source's next request.
    const BreakUnit* unit = nullptr;

    static UnitReply ready(const BreakUnit& unit) { return {Status::Ready, &unit}; }
    // The index is past the last unit.
    static UnitReply none() { return {Status::None, nullptr}; }
    // The source has spent its budget; ask again later.
    static UnitReply not_yet() { return {Status::NotYet, nullptr}; }
};

// Where `PageWork` obtains its units. The same index may be asked for several times; the answer
// must not change while a run is in progress, except that "not yet" may later become the unit.
class UnitSource {
public:
    virtual ~UnitSource() = default;
    virtual UnitReply unit(std::uint64_t index) = 0;
};

class PageWork {
public:
    enum class State : std::uint8_t {
        Filling,
        HeadingRelease,  // a heading after a chain that proved taller than a page
        HeadingScan,     // measuring a heading's chain and the first piece after it
        Full,
        Finished,
    };

    // A heading as the keep-with-next decision sees it, in sixteenths: its rounded height H,
    // the start G of its slice and its rounded lead L.
    struct HeadingSpan {
        std::int64_t height = 0;
        std::int64_t start = 0;
        std::int64_t lead = 0;
    };

    // An empty page starting at `start`.
    PageWork(UnitPosition start, const PageSetup& setup);

    // Fills the page until it is complete (returns it; the work is then Finished) or until the
    // source answers "not yet" (returns nothing; a later call resumes). Advancing a Finished work
    // stops the program.
    std::optional<Page> advance(UnitSource& source);

    // The keep-with-next decision for the heading at the cursor: `needed` is the height its
    // chain and the following piece would take at the top of a fresh page. Places the heading,
    // or completes the page without it (returned). Only while the page is still filling.
    std::optional<Page> place_heading(HeadingSpan span, std::int64_t needed);

    State state() const { return state_; }
    UnitPosition start() const { return start_; }
    UnitPosition cursor() const { return cursor_; }
    std::int64_t limit() const { return limit_; }
    std::int64_t used() const { return used_; }
    bool at_top() const { return at_top_; }
    bool keep_released() const { return keep_released_; }
    std::span<const Fragment> fragments() const { return fragments_; }

private:
    // Each step runs one state and says whether to keep going; a step stops either because the
    // source is not ready or because it completed the page (then `completed_` holds it).
    bool fill(UnitSource& source);
    bool split(const BreakUnit& unit, std::int64_t start, std::int64_t remaining);
    bool release(UnitSource& source);
    bool scan(UnitSource& source);
    bool finish_full(UnitSource& source);
    bool decide_heading(HeadingSpan span, std::int64_t needed);
    void place(std::int64_t from, std::int64_t to, float scale);
    void begin_scan();
    void complete(bool more, UnitPosition next);
    std::optional<Page> take_completed();

    State state_ = State::Filling;
    HeadingSpan heading_;        // HeadingRelease and HeadingScan
    std::int64_t scan_sum_ = 0;  // HeadingScan: the chain so far, from minus the heading's lead
    std::uint64_t scan_unit_ = 0;
    std::uint32_t scanned_ = 0;
    std::vector<Fragment> fragments_;
    UnitPosition start_;
    UnitPosition cursor_;
    std::int64_t limit_;
    std::int64_t used_ = 0;
    bool at_top_ = true;
    bool keep_released_ = false;
    std::optional<Page> completed_;
};

}  // namespace morv::pagination
