// The reader's inner steps over parser events, shared by its sources and tests.
//
// with_events and with_event_groups are the paths by which a text reaches the parser: they tell
// the parser which footnote labels the scope chain knows, resolve reference links through the
// chain, build the text's child scope and hand the events on, all at once or a top-level group
// at a time. The parse's storage stays alive for the whole step.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/markdown/label_scope.hpp"
#include "core/markdown/write.hpp"
#include "core/model/block_kind.hpp"
#include "platform/markdown/markdown.hpp"

namespace morv {

using EventSpan = std::span<const markdown::Event>;

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

// The events of one text as the reader's steps see them.
struct TextEvents {
    std::string_view text;
    std::vector<markdown::Event> events;
    std::vector<ByteRange> definition_spans;  // link reference definitions, sorted by start
    LabelScope scope;                         // the text's own definitions; parent = the caller's
    bool ascii_link_labels = true;            // every link definition of the text has an ASCII label
    std::size_t groups = 0;  // with_event_groups: how many top-level groups the parser found
};

void with_events(std::string_view text, const LabelScope* parent, const std::function<void(const TextEvents&)>& step);

// What reads a text's events a top-level group at a time (with_event_groups).
class GroupReader {
public:
    // `te` holds the text, its scope and its definitions but no events; it outlives end().
    virtual void begin(const TextEvents& te) = 0;
    // One group's events, valid until the call returns.
    virtual void group(EventSpan events) = 0;
    virtual void end() = 0;

protected:
    ~GroupReader() = default;
};

// with_events for a reader that takes the groups in turn: the parser hands each top-level
// block over as it goes, so a large text's events are never held all at once.
void with_event_groups(std::string_view text, const LabelScope* parent, GroupReader& reader);

// True when the scope or one of its parents holds a link definition.
bool chain_has_links(const LabelScope* scope);

// The parser's options for every read.
const markdown::Options& reader_options();

// Index just past the group that begins at events[i]: its matching end for a start, else i + 1.
std::size_t group_end(EventSpan events, std::size_t i);

// The range of a top-level group: its first event's, with the end of a list or footnote
// definition pulled back to its last content line.
ByteRange event_range(std::string_view text, EventSpan group);

// The range a block's source takes, given its event range and where the previous block ended.
ByteRange source_range(std::string_view text, ByteRange range, std::size_t previous_end);

// ---- Blocks ----

// Unsettled: the model holds the block, but one of its fields does not settle (see
// normalize_inline), so the whole block is read as raw Markdown.
struct Built {
    enum class State : std::uint8_t { Kind, Nothing, Fallback, Unsettled };
    State state = State::Nothing;
    BlockKind kind;

    // The kind is made in its place from what it holds, not moved into it from a temporary.
    template <class Payload>
    static Built of(Payload&& payload) {
        return {State::Kind, BlockKind(std::forward<Payload>(payload))};
    }
    static Built nothing() { return {State::Nothing, {}}; }
    static Built fallback() { return {State::Fallback, {}}; }
    static Built unsettled() { return {State::Unsettled, {}}; }
};

// What build_block needs to settle the fields of the blocks it builds, as normalize_inline
// would settle the finished kind. A field whose source, joined into one line, is the text the
// writer would write for it reads back to its own events, so it is left as read without a
// read-back.
struct Settling {
    const TextEvents& te;
    bool chain_links = false;  // link definitions anywhere in the scope chain
    bool shortcuts = true;     // false: every styled field takes the full read-back
    mutable std::string line;  // the field's source line, its room kept from field to field
    mutable std::vector<std::size_t> joins;  // where its line breaks were respelt

    // `text` as read_inline gave it; `prepared` as it said. `at_block_start`: the field's first
    // line began its block, as it does when written.
    bool settle(RichText& text, EventSpan events, InlineContext context, bool prepared, bool at_block_start = true) const;
};

Built build_block(std::string_view text, EventSpan group, bool figures, const LabelScope& scope,
                  const Settling* settling = nullptr);
// Raw Markdown, or a container of the notes that `group` holds, read from the kept source.
BlockKind raw_block(std::string raw_source, EventSpan group, const LabelScope& scope);
// `events` run from the definition's start to its end. `movable`, when given, is cleared when a
// child kept as source would read differently where the writer puts it (every line four columns
// into the note): a tab that lands on another stop, an indentation measured from the label.
FootnoteDef read_footnote_definition(std::string_view text, EventSpan events, const LabelScope& scope,
                                     bool* movable = nullptr);

// parse_blocks settling with every styled field read back in full, none left as read on the
// strength of its source: what the shortcuts must agree with.
std::vector<Segment> parse_blocks_settled_in_full(std::string_view text, const LabelScope& scope, bool figures);

// True only when first_inline_text(runs, context) is certainly `line`, found by walking the runs
// against the line without rendering; false says nothing. `prepared`: the caller knows that
// prepare_runs leaves the runs as they are (plainly_prepared said so).
bool first_text_is(const std::vector<InlineRun>& runs, InlineContext context, std::string_view line,
                   bool prepared = false);
// The characters of a line that the checks on it look for, found in one pass over it.
struct LineScan {
    bool line_ending = false;  // "\n" or "\r"
    bool bracket = false;      // "["
    bool star = false;         // "*"
    bool non_ascii = false;    // a byte of 0x80 or above
    // Set by the caller, not by `of`: every line ending in the line is a hard break, spelt "\\"
    // and a line feed as the writer spells one.
    bool hard_breaks = false;

    static LineScan of(std::string_view line);
};

// True only when the first text is `line`, or `line` with "_" emphasis spelt "*" as
// respells_only_underscores accepts it, or with some characters of its text that `line` escapes
// ("\[]", "\_", "\*") where the two read alike, found as first_text_is finds its answer. `scan`, when given, is
// LineScan::of(line), which the caller had already.
bool first_text_respelt_is(const std::vector<InlineRun>& runs, InlineContext context, std::string_view line,
                           bool prepared = false, const LineScan* scan = nullptr);
// True only when `first` reads as `line` does because it is `line` with some of its "_" runs
// spelled "*": each whole, each flanking on one side only (so it opens, or closes, as "*" just
// where it did as "_"), on a line with no "*" of its own that a respelt run could pair with.
bool respells_only_underscores(std::string_view line, std::string_view first);

// ---- Inline ----

// The field's rich text prepared as the writer prepares it, or none when the model cannot hold it.
// `prepared`, when given, says whether the runs were plainly prepared as read (and so certainly
// stay as they are when prepared again).
std::optional<RichText> read_inline(std::string_view text, EventSpan events, InlineContext context,
                                    bool* prepared = nullptr);
std::string plain_text_of(EventSpan events);
// Whether plain_text_of(events) is not empty, found without building it.
bool has_plain_text(EventSpan events);

// ---- Small text helpers ----

bool is_white(char32_t c);
// Trailing spaces, tabs and line feeds removed.
std::string_view trim_blank_end(std::string_view text);
bool starts_with_callout_marker(std::string_view paragraph_source);

}  // namespace morv
