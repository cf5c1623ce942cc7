// What the block phase, the inline phase and the scanners share. Not part of the interface.
#pragma once

#include "platform/markdown/markdown.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morv::markdown::detail {

inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }
inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
// CommonMark's ASCII white space: space, tab, LF, VT, FF, CR.
inline bool is_blank_char(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_ascii_punct(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Unicode white space and punctuation as CommonMark defines them (Zs plus tab, LF, FF, CR; P
// and S categories).
bool is_unicode_whitespace(char32_t cp);
bool is_unicode_punctuation(char32_t cp);

// The UTF-8 bytes of the named character reference `name` (without & and ;), or empty.
std::string_view lookup_entity(std::string_view name);

// Reads a character reference at s[at] == '&'; appends its text to `out` and returns the bytes
// consumed, or 0 when there is none.
std::size_t decode_entity(std::string_view s, std::size_t at, std::string& out);

// normalize_label into `out` (replacing what it held), so that a caller can reuse one buffer.
void normalize_label_into(std::string& out, std::string_view label);

// Appends `s` with backslash escapes and character references resolved (NUL becomes U+FFFD).
void append_unescaped(std::string& out, std::string_view s);
// Appends `s` with NUL bytes turned into U+FFFD.
void append_literal(std::string& out, std::string_view s);

// ---- scanners over s starting at `at`; each returns the length matched, 0 for none ----

// HTML block start condition 1 to 7 at the line's first non-blank byte; 0 for none.
int html_block_start(std::string_view line, bool in_paragraph);
// Whether the line holds the end condition of an HTML block of `kind` (1 to 5).
bool html_block_end(std::string_view line, int kind);

// Raw inline HTML starting at s[at] == '<'. `cache` keeps the scans for terminators linear.
struct HtmlScanCache {
    std::size_t comment_end = 0, comment_from = std::string_view::npos;
    std::size_t pi_end = 0, pi_from = std::string_view::npos;
    std::size_t decl_end = 0, decl_from = std::string_view::npos;
    std::size_t cdata_end = 0, cdata_from = std::string_view::npos;
};
std::size_t scan_inline_html(std::string_view s, std::size_t at, HtmlScanCache& cache);
// Autolinks at s[at] == '<'.
std::size_t scan_uri_autolink(std::string_view s, std::size_t at);
std::size_t scan_email_autolink(std::string_view s, std::size_t at);

// A link label `[...]` at s[at]: at most 999 bytes inside, no unescaped brackets. Returns the
// length including both brackets; `inner` gets the text between them.
std::size_t scan_link_label(std::string_view s, std::size_t at, std::string_view& inner);
// A link destination at s[at]; `raw` gets it without its angle brackets. Returns the length,
// or npos for none (0 is a valid empty destination).
std::size_t scan_link_destination(std::string_view s, std::size_t at, std::string_view& raw);
// A link title at s[at] in quotes or parentheses; `raw` gets it without the delimiters.
std::size_t scan_link_title(std::string_view s, std::size_t at, std::string_view& raw);
// Spaces, tabs and at most one line ending.
std::size_t skip_spnl(std::string_view s, std::size_t at);

// Content coordinates to source offsets: content [content, content + length) came from
// source [source, source + length).
struct Piece {
    std::size_t content;
    std::size_t source;
    std::size_t length;
};

struct LinkTarget {
    std::string_view destination;
    std::string_view title;
};

// The link reference definitions by normalised label, the first of each, as its index in the
// result's definitions. Open addressing over one array with the keys end to end in another: a
// lookup, which comes long after the definitions were read and finds them out of cache,
// touches a slot and its key rather than a bucket, a chain of nodes and a key apart from each.
class RefTable {
public:
    static constexpr std::size_t NONE = std::size_t(-1);

    std::size_t find(std::string_view key) const {
        if (slots_.empty())
            return NONE;
        auto h = hash(key);
        for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.hash == 0)
                return NONE;
            if (s.hash == h && key == std::string_view(keys_).substr(s.key_at, s.key_size))
                return s.definition;
        }
    }
    // Adds `key` for definition `definition` unless it is there already: the first wins.
    void try_emplace(std::string_view key, std::size_t definition) {
        if (2 * (count_ + 1) > slots_.size())
            grow();
        auto h = hash(key);
        for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.hash == 0) {
                s = {keys_.size(), definition, h, std::uint32_t(key.size())};
                keys_.append(key);
                ++count_;
                return;
            }
            if (s.hash == h && key == std::string_view(keys_).substr(s.key_at, s.key_size))
                return;
        }
    }

private:
    struct Slot {
        std::size_t key_at = 0;
        std::size_t definition = 0;
        std::uint32_t hash = 0;  // 0 for an empty slot
        std::uint32_t key_size = 0;  // a label has at most 999 bytes, a few times that folded
    };
    std::vector<Slot> slots_;  // a power of two of them, at most half in use
    std::string keys_;
    std::size_t count_ = 0;

    static std::uint32_t hash(std::string_view key) {
        auto h = std::hash<std::string_view>()(key);
        return std::uint32_t(h ^ (h >> 32)) | 1;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
        for (const Slot& s : old) {
            if (s.hash == 0)
                continue;
            std::size_t i = s.hash & (slots_.size() - 1);
            while (slots_[i].hash != 0)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = s;
        }
    }
};

// The events are written into room made ahead: `next` is the first unwritten event, `end`
// one past the room. Filling the room with default events in one sweep and writing each event
// in place is about twenty instructions an event cheaper than appending it.
struct EventRoom {
    Event* next = nullptr;
    Event* end = nullptr;
    // The text's length when every event of the text is kept, 0 when they are handed over in
    // batches: how far the events have got through it says how many more to make room for.
    std::size_t text_size = 0;
    // How many default events a fill lays down: EVENT_ROOM_STEP, or fewer for a short text,
    // whose parse would otherwise write many times the room its events take (a reader parses
    // tens of thousands of fields back, each into a kept batch with room for thousands).
    std::size_t step = 0;
};

// How many default events the room is filled with at a time: few enough that they are still
// in cache when the events themselves overwrite them, rather than a sweep over the whole
// reservation that leaves both passes to go to memory.
constexpr std::size_t EVENT_ROOM_STEP = 256;

// Reserves room for `count` events. A large reservation is backed by huge pages where the
// system has them: the events are most of what a parse writes, all of it fresh memory, and
// faulting it in a small page at a time costs half as much again as the parse itself.
void reserve_events(std::vector<Event>& events, std::size_t count);

// Makes room for more events, the next one at source offset `at`. Growing copies every event
// so far, so it is done once if it can: a whole text's events grow to what the part read so
// far foretells for the rest (at most four times as many: a dense start foretells too much),
// a batch's a quarter at a time.
[[gnu::noinline]] inline void grow_events_now(std::vector<Event>& events, EventRoom& room, std::size_t at) {
    std::size_t used = room.next ? std::size_t(room.next - events.data()) : events.size();
    events.resize(used);
    if (used == events.capacity()) {
        std::size_t want = events.capacity() + events.capacity() / 4 + 16;
        if (room.text_size > 0 && at > 0 && at < room.text_size) {
            auto foretold = std::size_t(double(used) * 1.1 * double(room.text_size) / double(at)) + 16;
            want = std::max(want, std::min(4 * used, foretold));
        }
        reserve_events(events, want);
    }
    events.resize(std::min(events.capacity(), used + (room.step ? room.step : EVENT_ROOM_STEP)));
    room.next = events.data() + used;
    room.end = events.data() + events.size();
}

// Drops the room not written into, leaving `events` holding exactly the events written.
inline void finish_events(std::vector<Event>& events, EventRoom& room) {
    if (room.next)
        events.resize(std::size_t(room.next - events.data()));
    room = {};
}

// Appends an event of `kind` over [start, end) into the room.
[[gnu::always_inline]] inline Event& append_event(std::vector<Event>& events, EventRoom& room, EventKind kind,
                                                  std::size_t start, std::size_t end) {
    if (room.next == room.end) [[unlikely]]
        grow_events_now(events, room, start);
    // The events are most of what a parse writes, all of it new memory: ask for the room the
    // next fill will lay down while this one is written.
    __builtin_prefetch(room.next + EVENT_ROOM_STEP, 1);
    Event& e = *room.next++;
    e.kind = kind;
    e.start = start;
    e.end = end;
    return e;
}

// Everything one parse shares between its phases.
struct Context {
    std::string_view source;
    const Options& options;
    const Resolver& resolver;
    Parsed& out;
    RefTable refs;  // normalised label -> first definition
    std::unordered_map<std::string, std::optional<LinkTarget>> resolved;
    std::unordered_set<std::string> footnotes;         // normalised labels
    std::string scratch;
    std::string key;  // a label's key while it is looked up
    bool has_nul = false;  // the source holds a NUL byte somewhere
    EventRoom room;        // where out.events' next event goes (append_event)
    // parse_each: told once the blocks are known, then handed each top-level block's events.
    const std::function<void(const Parsed&)>* ready = nullptr;
    const std::function<void(std::span<const Event>)>* each = nullptr;

    // The target of a reference label (as written), from the text's definitions or the
    // resolver.
    std::optional<LinkTarget> lookup_reference(std::string_view label);
    bool is_footnote(std::string_view label);

    // `s` as a view that lives as long as the result: the source's own bytes stay where they
    // are, anything else is copied into the result.
    std::string_view stable(std::string_view s);
    // stable() of `s` with NUL made U+FFFD (append_literal), and of `s` unescaped
    // (append_unescaped); text that neither changes is not copied.
    std::string_view literal(std::string_view s);
    std::string_view unescaped(std::string_view s);
};

// Parses one leaf's inline content and appends its events to ctx.out.events. `pieces` maps the
// content back to the source (in increasing order, covering the content).
void parse_inlines(Context& ctx, std::string_view content, std::span<const Piece> pieces);

// Reads link reference definitions from the start of a paragraph's content; returns how many
// bytes of content they took (0 for none) and records each in ctx.
std::size_t parse_reference_definitions(Context& ctx, std::string_view content,
                                        std::span<const Piece> pieces);

// Source offset of content offset `at` (an end offset maps past the byte before it).
std::size_t to_source(std::span<const Piece> pieces, std::size_t at);
std::size_t to_source_end(std::span<const Piece> pieces, std::size_t at);

}  // namespace morv::markdown::detail
