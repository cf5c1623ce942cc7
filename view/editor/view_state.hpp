// The plain records an editor view keeps beside its layouts: the projected footnote notes, the
// scroll anchor, placements, the input-method composition, and the per-view state of spelling,
// search, tables and Classic pages. Each is a value; the view is their only writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/footnote_index.hpp"
#include "core/model/sub_target.hpp"
#include "core/model/text_point.hpp"
#include "core/search/search.hpp"
#include "platform/text/layout.hpp"
#include "view/pagination/page_setup.hpp"
#include "view/pagination/page_work.hpp"
#include "view/rect.hpp"
#include "view/editor/wave_cache.hpp"

namespace morv {

// The point of a block that keeps its place on screen while heights change: `delta` points
// below the block's top, `offset` points below the viewport top (0 when taken in Responsive
// mode, which names the point at the viewport top).
struct ScrollAnchor {
    BlockId block;
    double delta = 0;
    double offset = 0;

    friend bool operator==(const ScrollAnchor&, const ScrollAnchor&) = default;
};

// One footnote definition shown among the notes at the end, with its display id.
struct ProjectedNote {
    FootnoteTarget target;
    BlockId id;

    friend bool operator==(const ProjectedNote&, const ProjectedNote&) = default;
};

// The notes a view shows after the document's blocks, in the footnote index's order. A
// definition block's note is shown under the block's own id; a note inside a container gets a
// synthetic id counting down from 2^64 − 1, kept for as long as the same note is projected.
struct NoteProjection {
    std::vector<ProjectedNote> entries;
    std::unordered_map<FootnoteTarget, BlockId, FootnoteTargetHasher> ids;
    std::uint64_t next_synthetic = 0;
    std::uint64_t stamp = 0;  // the document's footnote stamp `entries` was built for
};

// Where one display block, or one page piece of it, is drawn. A block-local point (x, y)
// lands at window (x + scale·x, viewport y + top + scale·y).
struct Placement {
    std::uint64_t kind = 0;  // 0 the whole block in the flow, 1 a piece on a Classic page
    std::uint64_t page = 0;
    std::uint64_t index = 0;  // display index
    float y_from = 0, y_to = 0;
    double top = 0;  // from the viewport's top edge
    float x = 0;     // window x, snapped to device pixels
    float scale = 1;
    std::uint8_t repeated_header = 0;
    std::uint8_t clipped = 0;

    static constexpr float UNBOUNDED = std::numeric_limits<float>::max();

    friend bool operator==(const Placement&, const Placement&) = default;
};

// The input-method composition shown inside a field. `offset` is where it stands in the field;
// `cursor` is the range the input method reported inside `text` (start ≤ end).
struct Preedit {
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
    SubTarget sub;
    std::string text;  // never empty
    BlockId block;
    std::size_t offset = 0;

    TextPoint point() const { return TextPoint{block, sub, offset, Affinity::Downstream}; }

    friend bool operator==(const Preedit&, const Preedit&) = default;
};

// The spelling results of one field: its text when it was checked and the misspelled ranges.
struct FieldSpell {
    SubTarget sub;
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::uint64_t revision = 0;

    friend bool operator==(const FieldSpell&, const FieldSpell&) = default;
};

struct BlockSpell {
    std::vector<FieldSpell> fields;

    friend bool operator==(const BlockSpell&, const BlockSpell&) = default;
};

// A field worth checking now: its visible bytes [start, end) and the stamp of its block.
struct SpellField {
    SubTarget sub;
    BlockId block;
    std::uint64_t stamp = 0;
    std::size_t start = 0, end = 0;  // start < end
    std::size_t text_len = 0;        // never 0
    friend bool operator==(const SpellField&, const SpellField&) = default;
};

// The per-view spelling state: what the checker found, carried through edits.
struct SpellingState {
    bool enabled = false;
    std::uint64_t revision = 0;  // raised by every edit while enabled
    std::unordered_map<BlockId, std::uint64_t, IdHasher> block_revisions;
    std::unordered_map<BlockId, BlockSpell, IdHasher> results;
    // Underline geometry made from `results` while drawing; dropped with them. Drawing holds
    // the view read-only, so the cache is mutable; `busy` catches a nested projection.
    mutable WaveCache waves;
    std::uint64_t record_counter = 0;  // the last serial given to a FieldSpell
};

// The search matches to highlight, the current one, and the range of matches of each block.
struct SearchHighlights {
    std::optional<std::size_t> active;
    std::vector<search::SearchMatch> matches;
    std::unordered_map<BlockId, std::pair<std::size_t, std::size_t>, IdHasher> ranges;
};

// A column border drag in progress: the widths when it began (unscaled points, one per column),
// the border, where the pointer started, the page scale and the layout's minimum column width.
struct ColumnResize {
    std::vector<float> start_widths;
    BlockId table;
    std::size_t border = 0;
    float start_x = 0;
    float scale = 1;
    float min_width = 0;
};

struct TableColumnState {
    // Frozen automatic widths of a table being edited, as fractions, with the width and zoom
    // they were taken at.
    struct Pin {
        std::vector<float> fractions;
        float layout_width = 0;
        float zoom = 0;
    };

    std::optional<std::pair<BlockId, std::size_t>> active_border;
    std::optional<ColumnResize> column_resize;
    std::unordered_map<BlockId, std::vector<float>, IdHasher> table_widths;  // fractions
    std::unordered_map<BlockId, Pin, IdHasher> table_pins;
    std::unordered_set<BlockId, IdHasher> widths_changed;
    // The automatic widths the height estimate of a long table just inserted worked out, with
    // the width and zoom they hold for; the table's first shaping takes them.
    struct Estimated {
        std::vector<float> widths;
        float layout_width = 0;
        float zoom = 0;
    };
    std::unordered_map<BlockId, Estimated, IdHasher> estimated;
};

namespace classic {

// One page laid out for display: its index (from 0), the page breaker's page (its fragments,
// start and next), its page-number label when numbers are shown, and whether that label must be
// shaped again.
struct PlacedPage {
    std::uint64_t index = 0;
    pagination::Page page;
    std::optional<text::Layout> label;
    bool label_stale = false;
    std::string label_text;  // what `label` shows, so that placing the page again can keep it
    // Where the page starts, by block: a page beyond the settled part is placed again from here,
    // so that settling elsewhere does not move what is on screen.
    BlockId start_block;
    std::int64_t start_offset = 0;
};

}  // namespace classic

// One visible slice of a display block on a placed page. The block shows its block-local range
// [start, end); its origin lands `y` points below the viewport top (scaled units) and at the x
// of the page's content area (window points, on the pixel grid); `scale` is the page scale
// times the fragment scale.
struct PageSlice {
    std::uint64_t page = 0;
    std::uint64_t unit = 0;  // display index
    float start = 0, end = 0;
    double y = 0;
    float x = 0;
    float scale = 1;
    bool repeated_header = false;

    friend bool operator==(const PageSlice&, const PageSlice&) = default;
};

namespace classic {

// The start of one settled page: a block and an offset in sixteenths inside it. Ids rather than
// positions, so that starts survive insertions and removals elsewhere.
struct Checkpoint {
    BlockId block;
    std::int64_t offset = 0;
    friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// The start of a page of an earlier plan, not confirmed yet; `dirty` when an edit touched the
// page that ends there, so the start may have moved.
struct Stale {
    BlockId block;
    std::int64_t offset = 0;
    bool dirty = false;
    friend bool operator==(const Stale&, const Stale&) = default;
};

// A page reached by an estimate beyond the settled part, with the block and snapped offset it
// was computed for: the page count never shrinks below a page the user has seen.
struct PageHint {
    std::uint64_t page = 0;
    BlockId block;
    std::int64_t offset = 0;
};

// What the status bar shows of the plan.
struct PageStatus {
    std::uint64_t count = 1;
    std::uint64_t settled = 0;
    std::uint64_t current = 0;  // the page at the viewport top, from 0
    bool exact = false;
    friend bool operator==(const PageStatus&, const PageStatus&) = default;
};

// What the placed pages were placed for: a window of pages at a scroll offset and scale.
struct PlacedWindow {
    std::uint64_t first = 0, last = 0;
    std::uint64_t generation = 0;
    friend bool operator==(const PlacedWindow&, const PlacedWindow&) = default;
};

}  // namespace classic

// The Classic Page state of a view: the page setup and view scale, the plan (where every page
// starts: settled `checkpoints`, then unconfirmed `stale` starts of an earlier plan), the page
// being settled, and the pages placed around the viewport.
//
// The plan is cold after a switch (only the first start known), settling while pages are being
// found and `exact` once pagination reached the end; beyond the settled part page counts and
// positions are estimates.
struct ClassicState {
    pagination::PageSetup page;
    float page_scale = 1;
    float pan = 0;
    bool page_numbers = true;

    std::vector<classic::Checkpoint> checkpoints;  // entry 0 is (first block, 0)
    std::deque<classic::Stale> stale;
    bool exact = false;
    bool stale_from_exact = false;  // an edit, not a global change, made the stale starts
    bool tail_dirty = false;        // an edit reached past the last stale start
    std::optional<pagination::PageWork> work;
    std::optional<classic::PageHint> page_hint;

    std::vector<classic::PlacedPage> placed;
    std::optional<classic::PlacedWindow> placed_for;
    // Display ranges [first, last] edited since the pages were placed: a placed page clear of
    // them keeps its fragments when pages are placed again. Unset when positions moved or
    // layouts were rebuilt, so that nothing is kept.
    std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> edited_since_placed;
    // The layout revision, layout count and display length when the pages were placed: while
    // all three hold, every unit on them still has its layout.
    std::optional<std::tuple<std::uint64_t, std::size_t, std::size_t>> placed_layouts;
    // Slices handed in with pages placed by hand (tests); otherwise they are computed from the
    // placed pages' fragments.
    std::optional<std::vector<PageSlice>> slices;
    // The plan changed since the pages were placed: positions come from the anchors.
    bool pages_changed = false;
    std::optional<ScrollAnchor> pending_anchor;
    // The anchor taken when the plan last changed.
    std::optional<ScrollAnchor> pending_target;

    std::uint64_t generation = 0;  // every change of the plan
    std::uint64_t revision = 0;    // every change of what is drawn
    std::uint64_t pages_filled = 0;  // pages the breaker filled while placing (tests, benchmarks)
};

// What the remote image side reports of a source.
struct RemoteStatus {
    struct Offered {};
    struct Loading {};
    struct Failed {
        std::string message;
    };
    std::variant<Offered, Loading, Failed> value;
};


// A word or a stored misspelling under a point: its field, its text there, its byte range and
// where it is drawn in viewport points (the range's glyphs on the line hit, from the line's top
// to its bottom or the underline band's, whichever is lower).
struct SpellHit {
    SubTarget sub;
    std::string word;
    BlockId block;
    std::size_t start = 0, end = 0;
    Rect rect;

    friend bool operator==(const SpellHit&, const SpellHit&) = default;
};

// The range under a point and its box.
struct RangeHit {
    std::size_t index = 0;
    float x = 0, y = 0, width = 0, height = 0;
};

// A search highlight in viewport points.
struct SearchRect {
    Rect rect;
    bool active = false;
};

// One piece of the composition's underline, in viewport points: the line box over the run (cut
// to the viewport), the bar, and whether it marks the selected clause.
struct PreeditMark {
    std::optional<Rect> box;
    Rect underline;
    bool selected = false;
};

// The math formula whose editor the interface has open: a display-math block or an inline atom.
struct MathHost {
    std::variant<BlockId, TextPoint> value;
};

}  // namespace morv
