// A long wrapped text laid out in pieces. Each piece starts where a line of the whole layout
// starts, is built alone over the text up to an end the text's content chooses, and keeps its
// lines up to the last line start where a piece may safely begin (after a space or a line break,
// or between two ideographs, where shaping, grapheme and line-break rules see nothing across,
// and away from the piece's end); the next piece begins there. Bidi levels are resolved over the
// whole text and the script scan is carried from piece to piece, so a piecewise layout equals a
// whole one. Pieces are cached by their text and context: a later build of an edited text
// rebuilds the pieces the edit touched, and those whose lines it moved, and reuses the rest.
// Inside the piece an edit lands in, only the lines from the one before the edit's are laid out
// again, up to the first line that starts where a line started before: the piece is cut at
// those lines (its restarts) and the lines on both sides are taken as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/detail/layout_internal.hpp"

namespace morv::text::detail {

// Shorter texts are built whole. An ordinary paragraph is laid out in pieces too: a keystroke in
// it then lays out again only the lines around it.
inline constexpr std::size_t PIECEWISE_FROM = 256;
inline constexpr std::size_t STOPPED_FROM = 4096;  // shorter texts built to a stop are laid out whole

struct Segment {
    // What the piece was built from, relative to its start.
    std::string text;
    std::vector<LayoutBuilder::Scratch::Ranged> ranged;
    std::vector<InlineBox> boxes;
    ScriptState entry;
    std::vector<std::uint8_t> levels, paragraphs;  // empty when the whole text needed no bidi
    bool to_end = false;                           // it ran to the end of its text
    // What it gave: the kept lines, with y from the piece's top and offsets into the text it was
    // built in, where the piece started at `base`.
    std::shared_ptr<Layout::Data> data;
    std::size_t base = 0;
    std::size_t kept = 0;  // bytes; the next piece starts there
    ScriptState exit;      // the script scan at `kept`
    // Lines after the first where another piece may begin, as where the next piece begins: a
    // later build cuts the piece there, keeping the lines before an edit and taking those after
    // it, and lays out again only the lines between.
    struct Restart {
        std::size_t offset;  // from the piece's start
        std::size_t line;    // into the lines of `data`
        std::size_t next;    // the break opportunity after it: the line before depends on the text up to there
        ScriptState state;   // the script scan at `offset`
    };
    std::vector<Restart> restarts;
    std::uint64_t used = 0;
};

// The arrays of layouts put together from pieces, given back as those layouts go, for the next
// build to fill (layout_segments.cpp).
struct Recycler {
    std::mutex mutex;
    std::vector<std::unique_ptr<Layout::Data>> spare;
};

// A piece as it goes into a layout: its lines, built where its text started at `base`, moved to
// `at`. The layout is held by the piece's segment while the pieces are put together, so that
// placing the pieces an edit left as they were costs no count of their owners.
struct PiecePlacement {
    const std::shared_ptr<Layout::Data>* owner = nullptr;
    std::size_t base = 0, at = 0;
    const Layout::Data& data() const { return **owner; }
};

// Data for a layout put together from pieces: a spare one given back, with what it held, or new.
std::shared_ptr<Layout::Data> recycled_data(const std::shared_ptr<Recycler>& recycler);
// The pieces' lines put together in `out`, keeping of what it holds the pieces it shares with
// them (layout_assembly.cpp).
void assemble(Layout::Data& out, std::span<const PiecePlacement> pieces);

struct SegmentCache {
    // What every cached piece was built with besides its own text and context.
    std::vector<Property> defaults;
    float width = 0;
    Alignment alignment = Alignment::Start;
    bool emergency = false;
    std::unordered_multimap<std::uint64_t, std::shared_ptr<Segment>> pieces;
    std::size_t bytes = 0;  // of the texts of `pieces`
    std::uint64_t build = 0;
    // The last build: its layout (and text), its pieces in order with where each starts, and
    // what besides the text it was built from. The next build takes the pieces before and after
    // its edit from here without looking them up.
    std::shared_ptr<const Layout::Data> last;
    std::vector<std::pair<std::size_t, std::shared_ptr<Segment>>> chain;
    std::vector<LayoutBuilder::Scratch::Ranged> last_ranged;
    std::vector<InlineBox> last_boxes;
    std::vector<std::uint8_t> last_levels, last_paragraphs;
    void forget_last() {
        last.reset();
        chain.clear();
    }
    std::shared_ptr<Recycler> recycler = std::make_shared<Recycler>();
};

}  // namespace morv::text::detail
