// Extended grapheme clusters (UAX #29, Unicode 15.0) over text held as a list of runs.
//
// A field's text is a list of runs whose texts, joined, give the field; offsets are UTF-8 byte
// offsets into that joined text. Nothing is copied: the cursor decodes code points in place and
// steps from one run to the next, forward and backward, whenever a rule needs more context.
//
// An atom run (an inline object, whose text is U+FFFC) reads as one U+2028 LINE SEPARATOR over
// its whole text. U+2028 is a Control, so an atom is always a cluster of its own and a mark or
// joiner in the next run never attaches to it.
//
// Character boundaries: every run starts on one; inside a run an offset is on one unless its
// byte is a UTF-8 continuation byte; inside an atom only its start is. Ill-formed bytes read as
// U+FFFD (a lead byte together with the continuation bytes after it), so every walk advances.
//
// The functions never fail on any offset: an offset past the end or off a character boundary
// gives false, none or a clamped value as documented on each.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace morv::unicode {

// One run of a field's text as the segmenter reads it.
struct TextRun {
    std::string_view text;
    bool atom = false;  // an inline object: reads as U+2028 for grapheme boundaries
};

// A position over a run list that steps from grapheme boundary to grapheme boundary. It holds
// views only; the runs must outlive it. Stepping from a position inside a cluster stops at the
// cluster's end (forward) or start (backward).
class GraphemeCursor {
public:
    explicit GraphemeCursor(std::span<const TextRun> runs, std::size_t offset = 0);

    std::size_t offset() const { return offset_; }
    std::size_t length() const { return length_; }
    // Moves to `offset` (clamped to the length; it may lie off a character boundary).
    void set_offset(std::size_t offset);

    bool on_char_boundary() const;
    bool is_boundary() const;
    // Moves to the next boundary after the offset and returns it; none at the end or when the
    // offset is off a character boundary (the cursor then stays).
    std::optional<std::size_t> next();
    // Moves to the previous boundary before the offset; none at 0 or off a character boundary.
    std::optional<std::size_t> prev();

private:
    // Moves to a position a walk reached: `offset` within run `run`, which starts at `run_start`.
    void move_to(std::size_t offset, std::size_t run, std::size_t run_start);

    std::span<const TextRun> runs_;
    std::size_t length_ = 0;
    std::size_t offset_ = 0;
    std::size_t run_ = 0;        // run that holds offset_ (the last run at the end)
    std::size_t run_start_ = 0;  // offset of that run's first byte
};

// The grapheme operations of a field, over its runs. `text` overloads take one run without atoms.
//
// is_grapheme_boundary: 0 and the length are boundaries; an offset past the length or off a
//   character boundary is not.
// next_grapheme: the first boundary after `offset`; none at or past the length or off a
//   character boundary.
// prev_grapheme: the last boundary before `offset`; none at 0, past the length or off a
//   character boundary.
// floor_grapheme: `offset` limited to the length and stepped back onto a character boundary,
//   then the boundary at or before it.
// ceil_grapheme: the boundary at or after `offset`; the length when there is none (past the end,
//   or off a character boundary).
bool is_grapheme_boundary(std::span<const TextRun> runs, std::size_t offset);
std::optional<std::size_t> next_grapheme(std::span<const TextRun> runs, std::size_t offset);
std::optional<std::size_t> prev_grapheme(std::span<const TextRun> runs, std::size_t offset);
std::size_t floor_grapheme(std::span<const TextRun> runs, std::size_t offset);
std::size_t ceil_grapheme(std::span<const TextRun> runs, std::size_t offset);

bool is_grapheme_boundary(std::string_view text, std::size_t offset);
std::optional<std::size_t> next_grapheme(std::string_view text, std::size_t offset);
std::optional<std::size_t> prev_grapheme(std::string_view text, std::size_t offset);
std::size_t floor_grapheme(std::string_view text, std::size_t offset);
std::size_t ceil_grapheme(std::string_view text, std::size_t offset);

}  // namespace morv::unicode
