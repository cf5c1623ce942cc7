// The inline phase: one leaf's content becomes a list of inline nodes, scanning left to right
// with a delimiter stack for emphasis and a bracket stack for links, as CommonMark describes.
// Emphasis never moves nodes one by one: a matched pair splices the run between its delimiters
// under a new node, and spent delimiters stay behind as empty text, so each step is constant
// time. The nodes are then walked without recursion into events.
#include "platform/markdown/detail/internal.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morv::markdown::detail {

// Tries the text's own definitions first and the resolver second. Both are looked up by the
// normalised label, but the resolver is handed the label as written.
std::optional<LinkTarget> Context::lookup_reference(std::string_view label) {
    // A shortcut reference passes the whole text between its brackets, which scan_link_label has
    // not measured, so the length limit is enforced here as well.
    if (label.size() > 999)
        return std::nullopt;
    // key is one buffer of the context that is_footnote overwrites too, so what it holds counts
    // only until the next label is looked up.
    normalize_label_into(key, label);
    if (key.empty())
        return std::nullopt;
    if (std::size_t found = refs.find(key); found != RefTable::NONE) {
        const LinkDefinition& def = out.link_definitions[found];
        return LinkTarget{def.destination, def.title};
    }
    if (!resolver)
        return std::nullopt;
    // Only a well-formed label can name a definition elsewhere.
    for (std::size_t i = 0; i < label.size(); ++i) {
        // A backslash takes the byte after it out of the test, so `a\]b` may go to the resolver
        // while `a[b` may not.
        if (label[i] == '\\' && i + 1 < label.size())
            ++i;
        else if (label[i] == '[' || label[i] == ']')
            return std::nullopt;
    }
    // A miss is remembered as an empty optional, so a label that occurs many times costs one
    // resolver call whether or not it has a target. Labels that normalise alike share the answer
    // given to the first spelling.
    if (auto it = resolved.find(key); it != resolved.end())
        return it->second;
    std::optional<LinkTarget> target;
    // The answer goes out of scope with this `if`, while the target's views go on into the cache
    // and the link payloads, so its strings are put in the result first.
    if (auto answer = resolver(label))
        target = LinkTarget{out.keep(answer->destination), out.keep(answer->title)};
    resolved.emplace(key, target);
    return target;
}

// Overwrites key, as lookup_reference does. A text without footnotes returns before paying for the
// normalisation.
bool Context::is_footnote(std::string_view label) {
    if (footnotes.empty())
        return false;
    normalize_label_into(key, label);
    return footnotes.count(key) > 0;
}

namespace {

// Emph, Strong, Strike, Link and Image are containers, for which emit() writes a Start and an End
// with the children between them. The others become a single event or, for Text, part of one.
enum class NodeType : std::uint8_t {
    Text, SoftBreak, HardBreak, Code, InlineMath, DisplayMath, Html, Emph, Strong, Strike, Link,
    Image, FootnoteRef,
};

// Nodes refer to each other by index into one vector, with -1 for none, because the vector moves
// its elements when it grows. A Node& must therefore not be used after another node has been
// added.
struct Node {
    NodeType type = NodeType::Text;
    LinkType link_type = LinkType::Inline;
    std::int32_t next = -1, prev = -1, first_child = -1, last_child = -1;
    std::int32_t link = -1;  // a link or image: its payload in the parser's links
    std::size_t start = 0, end = 0;  // content coordinates
    // What the node prints, which may differ from the bytes its range covers: `\*` covers two
    // bytes and prints one. An empty text node prints nothing.
    std::string_view text;
};

// The rarer part of a link or image node, kept apart so that the many text nodes stay small.
struct LinkPayload {
    std::string_view destination, title, id;
    const EventDetail* detail = nullptr;  // made when the link's Start is written
};

// One run of `*`, `_` or `~` that may open or close emphasis. Runs are pushed from left to right,
// so a larger index means later in the content. A removed run is only unlinked from prev and next
// and keeps its slot, which leaves the other indexes and the comparisons between them valid.
struct Delim {
    std::int32_t node;
    std::int32_t prev, next;
    char ch;
    bool can_open, can_close;
    std::size_t length;       // delimiters left
    // The rule on multiples of three in process_emphasis needs the length as read, even after part
    // of the run has been used up.
    std::size_t orig_length;  // length of the run as read
};

// What a `]` closes: the parts of a link or image, as read after it.
struct LinkParts {
    // Filled by scan_inline_link or read_reference and consumed by make_link. The views may still
    // point into the content; make_link turns them into views that last as long as the result.
    LinkType type = LinkType::Inline;
    std::string_view destination, title, id;
    bool decoded = false;  // destination and title come decoded (a definition or the resolver)
};

// What a `]` after an active opener ends up as.
enum class BracketEnd : std::uint8_t { Link, FootnoteReference, Text };

struct Bracket {
    std::int32_t node;
    bool image;
    // Set once another bracket opens after this one, and it stays set when that one is popped. A
    // label cannot hold brackets, so such an opener is not tried as a shortcut, collapsed or
    // footnote reference.
    bool bracket_after;
    std::size_t position;     // content offset just after the opening bracket
    std::int32_t delim_bottom;  // first delimiter index pushed after it
};

// The growable buffers of one inline parse. A parse of a whole text runs one inline parse per
// leaf block; handing the buffers from one to the next keeps them from regrowing each time.
struct InlineBuffers {
    std::vector<Node> nodes;
    std::vector<LinkPayload> links;
    std::vector<Delim> delims;
    std::vector<Bracket> brackets;
    std::vector<std::pair<std::size_t, std::size_t>> backtick_runs;
    std::vector<std::int32_t> stack;
    std::string pending;
    bool in_use = false;

    // Clearing a vector keeps its capacity, which is what makes handing the buffers on worthwhile.
    void clear() {
        nodes.clear();
        links.clear();
        delims.clear();
        brackets.clear();
        backtick_runs.clear();
        stack.clear();
        pending.clear();
    }
    // Very large buffers are let go rather than held for the thread's life.
    void trim() {
        // The node count stands for the size of the whole set: past 65,536 nodes of capacity all
        // the buffers are replaced by empty ones.
        if (nodes.capacity() > 1 << 16)
            *this = InlineBuffers();
    }
};

// One set serves every leaf of every parse on the thread; a nested parse (a resolver that
// parses) finds it in use and takes a set of its own.
thread_local InlineBuffers shared_buffers;

// The bytes that may begin something other than plain text, per the options that add `~`
// and `$`.
using SpecialTable = std::array<bool, 256>;

// Built at compile time. plain_end() tests the same bytes again in its vector code and run()
// switches on them, so a new special byte has to be added in all three places.
constexpr SpecialTable make_special(bool tilde, bool dollar) {
    SpecialTable t{};
    // The loop variable is unsigned because a plain char above 0x7F could be negative as an index.
    for (unsigned char c : std::string_view("\n\r`\\&<*_[]!"))
        t[c] = true;
    t['~'] = tilde;
    t['$'] = dollar;
    return t;
}

// The index is 1 for strikethrough plus 2 for math, so math alone picks SPECIAL[2], which has `$`
// but not `~`. The order here must match that sum in the constructor.
constexpr SpecialTable SPECIAL[4] = {make_special(false, false), make_special(true, false),
                                     make_special(false, true), make_special(true, true)};

// Parses one leaf. The handlers called by run() append nodes to a flat sibling list and note
// delimiters and brackets by node index; make_link and insert_emph then move stretches of that
// list under new nodes, and emit() turns the tree into events. An instance is meant for one run(),
// since its positions and caches are not reset.
class InlineParser {
public:
    InlineParser(Context& ctx, std::string_view s, std::span<const Piece> pieces, InlineBuffers& buffers)
        : ctx_(ctx), s_(s), pieces_(pieces),
          special_(SPECIAL[(ctx.options.strikethrough ? 1 : 0) + (ctx.options.math ? 2 : 0)]),
          nodes_(buffers.nodes), links_(buffers.links), delims_(buffers.delims), brackets_(buffers.brackets),
          backtick_runs_(buffers.backtick_runs), pending_(buffers.pending), stack_(buffers.stack) {
        // With one piece that starts at content offset 0, a source offset is an addition and a
        // clamp, with no search through the pieces.
        if (pieces_.size() == 1 && pieces_[0].content == 0) {
            single_ = true;
            single_source_ = pieces_[0].source;
            single_length_ = pieces_[0].length;
        }
#if defined(__SSE2__)
        // A line feed is special in any case, so comparing with it for an option that is off adds
        // no hit and keeps plain_end() free of branches on the options.
        tilde_ = _mm_set1_epi8(ctx.options.strikethrough ? '~' : '\n');
        dollar_ = _mm_set1_epi8(ctx.options.math ? '$' : '\n');
#endif
    }
    InlineParser(const InlineParser&) = delete;
    InlineParser& operator=(const InlineParser&) = delete;

    void run();

private:
    Context& ctx_;
    std::string_view s_;
    std::span<const Piece> pieces_;
    // The next unread byte. Each handler must leave it further on than it found it, or run() would
    // not end.
    std::size_t pos_ = 0;
    const SpecialTable& special_;
    std::vector<Node>& nodes_;
    std::vector<LinkPayload>& links_;
    // First and last node of the top-level list, -1 while it is empty. Nodes moved into a link or
    // an emphasis are no longer reached from head_ directly, but through their parent.
    std::int32_t head_ = -1, tail_ = -1;
    std::vector<Delim>& delims_;
    // Top of the delimiter stack, the last run that is still linked; -1 when there is none.
    std::int32_t last_delim_ = -1;
    std::vector<Bracket>& brackets_;
    std::size_t links_blocked_below_ = 0;  // non-image brackets below this index are inactive
    HtmlScanCache html_cache_;
    // backtick runs by length, found once on the first backtick
    bool backticks_scanned_ = false;
    std::vector<std::pair<std::size_t, std::size_t>>& backtick_runs_;  // (length, position)
    // math closers
    std::size_t display_from_ = std::string_view::npos, display_found_ = 0;
    std::size_t inline_from_ = std::string_view::npos, inline_found_ = 0;
    // pending coalesced text
    std::string& pending_;
    std::vector<std::int32_t>& stack_;  // the open containers while emitting
    // These are source offsets, unlike the content offsets kept in the nodes.
    std::size_t pending_start_ = 0, pending_end_ = 0;
    bool has_pending_ = false;
    // The pending text so far is the source's own bytes [pending_start_, pending_end_), and
    // pending_ is not filled.
    bool pending_own_ = false;
    // A content that is one piece of the source maps by an offset.
    bool single_ = false;
    std::size_t single_source_ = 0, single_length_ = 0;
#if defined(__SSE2__)
    __m128i tilde_, dollar_;  // `~` and `$`, or a line feed when their option is off
#endif

    // The end of the plain text that starts at `from`: the next special byte, or the end.
    [[gnu::always_inline]] std::size_t plain_end(std::size_t from) const;

    // Adds a node after tail_ and returns its index. The new node is reached through a reference
    // here, which ends with the next call that grows nodes_.
    std::int32_t append(NodeType type, std::size_t start, std::size_t end, std::string_view text = {}) {
        auto index = std::int32_t(nodes_.size());
        Node& n = nodes_.emplace_back();
        n.type = type;
        n.start = start;
        n.end = end;
        n.text = text;
        n.prev = tail_;
        if (tail_ >= 0)
            nodes_[tail_].next = index;
        else
            head_ = index;
        tail_ = index;
        return index;
    }
    std::int32_t text(std::size_t start, std::size_t end) {
        return append(NodeType::Text, start, end, s_.substr(start, end - start));
    }

    void handle_newline();
    void handle_backslash();
    void handle_entity();
    void handle_backticks();
    void handle_pointy();
    void handle_dollar();
    void handle_delim(char c);
    void handle_close_bracket();
    bool scan_inline_link(LinkParts& link);
    BracketEnd read_reference(const Bracket& opener, std::size_t close_pos, LinkParts& link);
    bool footnote_reference(const Bracket& opener, std::string_view text_label, bool collapsed);
    void make_link(const Bracket& opener, const LinkParts& parts);
    void push_bracket(bool image, std::int32_t node);
    void pop_bracket();
    void remove_delim(std::int32_t d);
    void process_emphasis(std::int32_t stack_bottom);
    std::int32_t insert_emph(std::int32_t opener, std::int32_t closer);
    std::size_t find_backtick_closer(std::size_t length, std::size_t after);
    std::size_t find_display_closer(std::size_t from);
    std::size_t find_inline_closer(std::size_t from);
    char32_t char_before(std::size_t at) const;
    char32_t char_at(std::size_t at) const;

    void emit();
    void flush();
    // The Start or End event of an emphasis, strong, strikethrough, link or image node.
    void push_container(EventKind kind, Node& node);
    // to_source, starting from the piece the last lookup found: lookups mostly move forward.
    // Most content is one piece of the source: that case is inline, the rest a call.
    [[gnu::always_inline]] std::size_t src(std::size_t at) const {
        if (single_) [[likely]]
            return single_source_ + std::min(at, single_length_);
        return src_in_pieces(at);
    }
    // Tries the piece found last, then the one after it, and only then searches. With pieces at
    // content 0, 10 and 20 and the hint at the first, offset 12 steps to the second directly while
    // 25 takes the binary search.
    [[gnu::noinline]] std::size_t src_in_pieces(std::size_t at) const {
        std::size_t n = pieces_.size();
        if (n == 0)
            return at;
        std::size_t k = piece_hint_ < n ? piece_hint_ : 0;
        if (at < pieces_[k].content || (k + 1 < n && at >= pieces_[k + 1].content)) {
            if (k + 1 < n && at >= pieces_[k + 1].content && (k + 2 >= n || at < pieces_[k + 2].content)) {
                ++k;
            } else {
                auto it = std::upper_bound(pieces_.begin(), pieces_.end(), at,
                                           [](std::size_t a, const Piece& p) { return a < p.content; });
                // upper_bound gives the first piece that starts beyond `at`, so the one before it
                // holds the offset. An offset ahead of all pieces maps to the start of the first.
                if (it == pieces_.begin())
                    return pieces_.front().source;
                k = static_cast<std::size_t>(it - pieces_.begin()) - 1;
            }
            piece_hint_ = k;
        }
        const Piece& p = pieces_[k];
        // An offset beyond the piece's own bytes is held at the piece's end, so it does not run
        // into source bytes that are not part of the content.
        return p.source + std::min(at - p.content, p.length);
    }
    // An end is mapped through the last byte it includes. With content 0 to 5 from source 2 and
    // content 5 onwards from source 10, the end offset 5 gives src(4) + 1 = 7, where src(5) would
    // give 10 and take in the bytes between the pieces.
    std::size_t src_end(std::size_t at) const { return at == 0 ? src(0) : src(at - 1) + 1; }
    // Mutable because it only speeds up const lookups; any value gives the same results.
    mutable std::size_t piece_hint_ = 0;
    // Takes content offsets. An empty range becomes an empty source range at its start, as
    // src_end() would look at the byte before it. The reference returned holds only until the next
    // event is appended, which may move them all.
    Event& push(EventKind kind, std::size_t start, std::size_t end) {
        std::size_t a = src(start);
        return append_event(ctx_.out.events, ctx_.room, kind, a, end > start ? src_end(end) : a);
    }
};

// The character that ends at `at`, for the flanking tests. The start of the content counts as a
// line feed and thus as white space, so a `*` that begins a paragraph can open emphasis.
char32_t InlineParser::char_before(std::size_t at) const {
    if (at == 0)
        return U'\n';
    auto u = static_cast<unsigned char>(s_[at - 1]);
    if (u == 0)
        return U'\uFFFD';  // NUL is read as the replacement character throughout
    if (u < 0x80)
        return u;
    return utf8::decode(s_, utf8::previous_start(s_, at)).cp;
}

// The counterpart of char_before for the character that starts at `at`; the end of the content
// counts as a line feed.
char32_t InlineParser::char_at(std::size_t at) const {
    if (at >= s_.size())
        return U'\n';
    auto u = static_cast<unsigned char>(s_[at]);
    if (u == 0)
        return U'\uFFFD';
    if (u < 0x80)
        return u;
    return utf8::decode(s_, at).cp;
}

inline std::size_t InlineParser::plain_end(std::size_t from) const {
    std::size_t n = s_.size();
    const char* p = s_.data();
#if defined(__SSE2__)
    // Sixteen bytes at a time: one compare per special byte, then the first hit's position.
    const __m128i nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), tick = _mm_set1_epi8('`'),
                  backslash = _mm_set1_epi8('\\'), amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                  star = _mm_set1_epi8('*'), under = _mm_set1_epi8('_'), open = _mm_set1_epi8('['),
                  close = _mm_set1_epi8(']'), bang = _mm_set1_epi8('!');
    // Bit i of the result is set when byte i of the sixteen is special, so the lowest set bit is
    // the first hit.
    auto specials = [&](const char* at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i m = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, cr)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, tick), _mm_cmpeq_epi8(v, backslash))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, star), _mm_cmpeq_epi8(v, under))));
        m = _mm_or_si128(m, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, bang),
                                                      _mm_or_si128(_mm_cmpeq_epi8(v, tilde_),
                                                                   _mm_cmpeq_epi8(v, dollar_)))));
        return unsigned(_mm_movemask_epi8(m));
    };
    while (from + 16 <= n) {
        if (unsigned bits = specials(p + from))
            return from + std::size_t(__builtin_ctz(bits));
        from += 16;
    }
    // The last few bytes as the tail of the last sixteen, when the text has that many.
    if (from < n && n >= 16) {
        // The load overlaps bytes already tested, and the shift drops their bits. With n = 20 and
        // from = 16 it reads bytes 4 to 19 and shifts by 12, which leaves byte 16 at bit 0.
        unsigned bits = specials(p + n - 16) >> (from - (n - 16));
        return bits ? from + std::size_t(__builtin_ctz(bits)) : n;
    }
#endif
    // Handles content shorter than sixteen bytes, and all of it where SSE2 is not available.
    while (from < n && !special_[static_cast<unsigned char>(p[from])])
        ++from;
    return from;
}

void InlineParser::run() {
    std::size_t n = s_.size();
    while (pos_ < n) {
        char c = s_[pos_];
        switch (c) {
            case '\n':
            case '\r':
                handle_newline();
                break;
            case '`':
                handle_backticks();
                break;
            case '\\':
                handle_backslash();
                break;
            case '&':
                handle_entity();
                break;
            case '<':
                handle_pointy();
                break;
            case '*':
            case '_':
                handle_delim(c);
                break;
            case '~':
                // With its option off, `~` falls through the `$` case, whose test fails for it,
                // and ends up as plain text; `$` without math does the same.
                if (ctx_.options.strikethrough) {
                    handle_delim(c);
                    break;
                }
                [[fallthrough]];
            case '$':
                if (c == '$' && ctx_.options.math) {
                    handle_dollar();
                    break;
                }
                [[fallthrough]];
            default: {
                // The search starts one byte on because the byte at pos_ is known to be text here.
                // Starting at pos_ would stop at once on a `~` or `$` for which the vector code
                // and the table disagree with nothing, yet the step also guarantees progress.
                std::size_t end = plain_end(pos_ + 1);
                std::size_t text_end = end;
                // Spaces before a line ending are not text (they may make a hard break).
                if (end < n && is_line_end(s_[end]))
                    while (text_end > pos_ && is_space_or_tab(s_[text_end - 1]))
                        --text_end;
                if (text_end > pos_)
                    text(pos_, text_end);
                // The spaces left out of the node are passed over as well, and handle_newline
                // finds them by looking back. In "ab", two spaces and a line feed, the text is
                // bytes 0 to 2, pos_ becomes 4 and the hard break starts at 2.
                pos_ = end;
                break;
            }
            case '[': {
                // The bracket goes in as ordinary text, so one that is never closed needs no
                // further work. make_link and footnote_reference blank it when it turns out to be
                // an opener.
                auto node = text(pos_, pos_ + 1);
                // pos_ moves first because push_bracket records it as the place where the link
                // text begins.
                ++pos_;
                push_bracket(false, node);
                break;
            }
            case '!':
                // Only `![` opens an image, with both bytes in one node so that they can be
                // blanked together.
                if (pos_ + 1 < n && s_[pos_ + 1] == '[') {
                    auto node = text(pos_, pos_ + 2);
                    pos_ += 2;
                    push_bracket(true, node);
                } else {
                    text(pos_, pos_ + 1);
                    ++pos_;
                }
                break;
            case ']':
                handle_close_bracket();
                break;
        }
    }
    // By now the delimiters inside links have been dealt with and removed, so this pass pairs
    // those left at the top level. It must come before emit(), which only walks the finished tree.
    process_emphasis(0);
    emit();
}

// Takes LF, CR or CR LF as one line ending. The white space that begins the next line is skipped
// and belongs to no node.
void InlineParser::handle_newline() {
    std::size_t nl = pos_;
    if (s_[pos_] == '\r')
        ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '\n')
        ++pos_;
    std::size_t after = pos_;
    while (pos_ < s_.size() && is_space_or_tab(s_[pos_]))
        ++pos_;
    // Two spaces directly before the line ending make a hard break, and its range goes back over
    // all of them. A tab does not count: a space and a tab before the line ending give a soft
    // break.
    if (nl >= 2 && s_[nl - 1] == ' ' && s_[nl - 2] == ' ') {
        std::size_t sp = nl;
        while (sp > 0 && s_[sp - 1] == ' ')
            --sp;
        append(NodeType::HardBreak, sp, after);
    } else {
        append(NodeType::SoftBreak, nl, after);
    }
}

// Before punctuation the backslash is an escape, before a line ending a hard break. Anywhere else,
// the end of the content included, it is text and the byte after it is read afresh.
void InlineParser::handle_backslash() {
    std::size_t n = s_.size();
    if (pos_ + 1 < n && is_ascii_punct(s_[pos_ + 1])) {
        // The range covers both bytes and the text only the second. The escaped byte is consumed
        // here, so `\*` never reaches handle_delim and `\[` opens no bracket.
        append(NodeType::Text, pos_, pos_ + 2, s_.substr(pos_ + 1, 1));
        pos_ += 2;
    } else if (pos_ + 1 < n && is_line_end(s_[pos_ + 1])) {
        std::size_t start = pos_;
        ++pos_;
        if (s_[pos_] == '\r')
            ++pos_;
        if (pos_ < n && s_[pos_] == '\n')
            ++pos_;
        append(NodeType::HardBreak, start, pos_);
        while (pos_ < n && is_space_or_tab(s_[pos_]))
            ++pos_;
    } else {
        text(pos_, pos_ + 1);
        ++pos_;
    }
}

// `&amp;` becomes one text node that covers five bytes and prints `&`. The decoded text is not
// scanned again, so a `*` written as a reference is no delimiter.
void InlineParser::handle_entity() {
    // decode_entity appends to its output and the scratch string is shared, so what an earlier use
    // left must be cleared first.
    ctx_.scratch.clear();
    std::size_t used = decode_entity(s_, pos_, ctx_.scratch);
    if (used == 0) {
        text(pos_, pos_ + 1);
        ++pos_;
        return;
    }
    append(NodeType::Text, pos_, pos_ + used, ctx_.out.keep(ctx_.scratch));
    pos_ += used;
}

// Finds the first run of exactly `length` backticks at or after `after`, or npos. One scan and
// sort serve the whole leaf, so many openers without a closer do not each rescan it.
std::size_t InlineParser::find_backtick_closer(std::size_t length, std::size_t after) {
    if (!backticks_scanned_) {
        backticks_scanned_ = true;
        for (std::size_t i = 0; i < s_.size();) {
            auto* tick = static_cast<const char*>(std::memchr(s_.data() + i, '`', s_.size() - i));
            if (!tick)
                break;
            i = std::size_t(tick - s_.data());
            std::size_t j = i;
            while (j < s_.size() && s_[j] == '`')
                ++j;
            // Runs are taken as raw bytes whatever precedes them, because a backslash is not an
            // escape inside a code span.
            backtick_runs_.push_back({j - i, i});
            i = j;
        }
        std::sort(backtick_runs_.begin(), backtick_runs_.end());
    }
    // Pairs sort by length, then position. For "`` a ` b ``" the index is (1,5), (2,0), (2,9), and
    // looking for (2,2) lands on (2,9).
    auto it = std::lower_bound(backtick_runs_.begin(), backtick_runs_.end(), std::make_pair(length, after));
    if (it != backtick_runs_.end() && it->first == length)
        return it->second;
    return std::string_view::npos;
}

// A code span closes at the next run of the same length. Without one the whole opening run is text
// and is passed at once, so "``a`" does not retry with its second backtick.
void InlineParser::handle_backticks() {
    std::size_t start = pos_;
    std::size_t e = pos_;
    while (e < s_.size() && s_[e] == '`')
        ++e;
    std::size_t length = e - start;
    // Most spans close at the very next run of backticks: that is found without indexing them
    // all. Any other case builds the index, which serves every later span of the leaf.
    std::size_t close = std::string_view::npos;
    if (!backticks_scanned_) {
        if (auto* tick = static_cast<const char*>(std::memchr(s_.data() + e, '`', s_.size() - e))) {
            std::size_t i = std::size_t(tick - s_.data()), j = i + 1;
            while (j < s_.size() && s_[j] == '`')
                ++j;
            if (j - i == length)
                close = i;
        }
    }
    if (close == std::string_view::npos)
        close = find_backtick_closer(length, e);
    if (close == std::string_view::npos) {
        text(start, e);
        pos_ = e;
        return;
    }
    // Line endings become spaces and NUL U+FFFD; a span without them is its bytes as they are.
    std::string_view body = s_.substr(e, close - e);
    bool plain = true;
    std::size_t k = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time; the last few as the tail of the sixteen that end the body,
    // which the content holds when the span does not begin it.
    auto controls = [](const char* at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                   _mm_cmpeq_epi8(v, _mm_setzero_si128()));
        return unsigned(_mm_movemask_epi8(hit));
    };
    for (; k + 16 <= body.size(); k += 16) {
        if (controls(body.data() + k)) {
            plain = false;
            break;
        }
    }
    if (plain && k < body.size() && close >= 16) {
        // The sixteen bytes loaded end where the body ends, and the shift keeps only the bits not
        // tested yet: a body of 20 bytes has 4 left, so 12 bits are dropped. The test on `close`
        // keeps the load from starting before the content.
        plain = (controls(s_.data() + close - 16) >> (16 - (body.size() - k))) == 0;
        k = body.size();
    }
#endif
    for (; plain && k < body.size(); ++k) {
        char c = body[k];
        // One comparison for the bytes above CR, which are nearly all.
        if (static_cast<unsigned char>(c) <= '\r' && (c == '\n' || c == '\r' || c == '\0'))
            plain = false;
    }
    std::string_view code = body;
    if (!plain) {
        std::string& built = ctx_.scratch;
        built.clear();
        // Start of the bytes not yet copied to `built`; stretches between replaced bytes are
        // appended whole.
        std::size_t run = e;
        for (std::size_t i = e; i < close; ++i) {
            char c = s_[i];
            if (c != '\r' && c != '\n' && c != '\0')
                continue;
            built.append(s_.substr(run, i - run));
            if (c == '\0') {
                built.append("\xEF\xBF\xBD");
            } else {
                built.push_back(' ');
                // CR LF is one line ending and gives one space, so its LF is skipped.
                if (c == '\r' && i + 1 < close && s_[i + 1] == '\n')
                    ++i;
            }
            run = i + 1;
        }
        built.append(s_.substr(run, close - run));
        code = built;
    }
    // One space is taken off each end, which lets a span begin or end with a backtick: "`` `a` ``"
    // gives "`a`". A span of nothing but spaces is left alone. Line endings are spaces by now, so
    // they count here too.
    if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
        code.find_first_not_of(' ') != std::string_view::npos)
        code = code.substr(1, code.size() - 2);
    // The code may be a view of the scratch string, which the next entity or code span overwrites,
    // so it is made to last first.
    append(NodeType::Code, start, close + length, ctx_.stable(code));
    pos_ = close + length;
}

// Tries a URI autolink, an email autolink and raw HTML, in that order. If none matches, the `<` is
// text.
void InlineParser::handle_pointy() {
    std::size_t n = scan_uri_autolink(s_, pos_);
    bool email = false;
    if (n == 0) {
        n = scan_email_autolink(s_, pos_);
        email = n > 0;
    }
    if (n > 0) {
        std::string url;
        // The length covers both angle brackets, so the address is two bytes shorter.
        std::string_view raw = s_.substr(pos_ + 1, n - 2);
        // Entities are decoded in autolinks; backslashes are not escapes there.
        for (std::size_t i = 0; i < raw.size();) {
            if (raw[i] == '&') {
                // The decoded text has already been appended to `url`, so only the read position
                // moves.
                std::size_t used = decode_entity(raw, i, url);
                if (used) {
                    i += used;
                    continue;
                }
            }
            if (raw[i] == '\0')
                url.append("\xEF\xBF\xBD");
            else
                url.push_back(raw[i]);
            ++i;
        }
        auto kept = ctx_.out.keep(url);
        auto link = append(NodeType::Link, pos_, pos_ + n);
        Node& l = nodes_[link];
        // An email link's destination is the bare address with no scheme added; the link type
        // tells whoever reads the events.
        l.link_type = email ? LinkType::Email : LinkType::Autolink;
        l.link = std::int32_t(links_.size());
        links_.push_back({kept, {}, {}, nullptr});
        // The link's one child is its text.
        auto index = std::int32_t(nodes_.size());
        // The child is made without append(), which would put it in the sibling list after the
        // link instead of inside it. Adding it may move the nodes, so `l` is not used from here on
        // and the link is reached by index.
        Node& child = nodes_.emplace_back();
        child.type = NodeType::Text;
        child.start = pos_ + 1;
        child.end = pos_ + n - 1;
        child.text = kept;
        nodes_[link].first_child = nodes_[link].last_child = index;
        pos_ += n;
        return;
    }
    n = scan_inline_html(s_, pos_, html_cache_);
    if (n > 0) {
        // The bytes are kept as they stand; emit() replaces any NUL.
        append(NodeType::Html, pos_, pos_ + n, s_.substr(pos_, n));
        pos_ += n;
        return;
    }
    text(pos_, pos_ + 1);
    ++pos_;
}

// Finds the first `$$` at or after `from` with no backslash before it. The last result also
// answers any start between where that search began and what it found: a search from 5 that found
// 30 serves a start at 12. After a search that found nothing, later starts return at once, so a
// text full of unclosed `$$` is not rescanned each time.
std::size_t InlineParser::find_display_closer(std::size_t from) {
    if (display_from_ != std::string_view::npos && from >= display_from_ &&
        (display_found_ == std::string_view::npos || from <= display_found_))
        return display_found_;
    std::size_t k = s_.find("$$", from);
    while (k != std::string_view::npos && k > 0 && s_[k - 1] == '\\')
        k = s_.find("$$", k + 1);
    display_from_ = from;
    display_found_ = k;
    return k;
}

// Keeps its last result in the same way. A closer must not follow a backslash, another `$` or
// white space, nor stand before `$` or a digit, so "$5 and $6" stays text.
std::size_t InlineParser::find_inline_closer(std::size_t from) {
    if (inline_from_ != std::string_view::npos && from >= inline_from_ &&
        (inline_found_ == std::string_view::npos || from <= inline_found_))
        return inline_found_;
    std::size_t k = s_.find('$', from);
    while (k != std::string_view::npos) {
        // Callers pass a start at least two bytes into the content, so there is a byte before k.
        char before = s_[k - 1];
        bool ok = before != '\\' && before != '$' && !is_unicode_whitespace(char_before(k)) &&
                  (k + 1 >= s_.size() || (s_[k + 1] != '$' && !is_digit(s_[k + 1])));
        if (ok)
            break;
        k = s_.find('$', k + 1);
    }
    inline_from_ = from;
    inline_found_ = k;
    return k;
}

// `$$` is tried as display math first. When it has no closer both bytes become text together, so
// the second is not tried as an inline opener.
void InlineParser::handle_dollar() {
    std::size_t start = pos_;
    std::size_t n = s_.size();
    if (start + 1 < n && s_[start + 1] == '$') {
        std::size_t close = find_display_closer(start + 2);
        if (close == std::string_view::npos) {
            text(start, start + 2);
            pos_ = start + 2;
            return;
        }
        append(NodeType::DisplayMath, start, close + 2, ctx_.literal(s_.substr(start + 2, close - start - 2)));
        pos_ = close + 2;
        return;
    }
    // An inline opener must not follow another `$` and needs a character other than white space
    // right after it.
    bool opens = (start == 0 || s_[start - 1] != '$') && start + 1 < n &&
                 !is_unicode_whitespace(char_at(start + 1)) && !is_line_end(s_[start + 1]);
    if (opens) {
        // Starting two bytes on leaves at least one byte of content: in "$x$" the search begins at
        // the closing `$`.
        std::size_t close = find_inline_closer(start + 2);
        if (close != std::string_view::npos) {
            append(NodeType::InlineMath, start, close + 1, ctx_.literal(s_.substr(start + 1, close - start - 1)));
            pos_ = close + 1;
            return;
        }
    }
    text(start, start + 1);
    pos_ = start + 1;
}

// Puts the run in as text, and on the delimiter stack if it may open or close emphasis. The
// characters on both sides decide that: roughly, a run opens when text follows it and closes when
// text precedes it.
void InlineParser::handle_delim(char c) {
    std::size_t start = pos_;
    std::size_t e = pos_;
    while (e < s_.size() && s_[e] == c)
        ++e;
    std::size_t count = e - start;
    char32_t before = char_before(start);
    char32_t after = char_at(e);
    bool before_ws = is_unicode_whitespace(before) || before == U'\n';
    bool after_ws = is_unicode_whitespace(after) || after == U'\n';
    bool before_punct = is_unicode_punctuation(before);
    bool after_punct = is_unicode_punctuation(after);
    bool left = !after_ws && (!after_punct || before_ws || before_punct);
    bool right = !before_ws && (!before_punct || after_ws || after_punct);
    bool can_open, can_close;
    // An underscore inside a word does neither: in "snake_case" the run is both left- and
    // right-flanking with no punctuation beside it, so both results are false. A `*` in that place
    // may do both.
    if (c == '_') {
        can_open = left && (!right || before_punct);
        can_close = right && (!left || after_punct);
    } else {
        can_open = left;
        can_close = right;
    }
    auto node = text(start, e);
    pos_ = e;
    // Strikethrough takes one or two tildes; a longer run stays the text node just made.
    if (c == '~' && count > 2)
        return;
    if (!can_open && !can_close)
        return;
    auto index = std::int32_t(delims_.size());
    delims_.push_back({node, last_delim_, -1, c, can_open, can_close, count, count});
    if (last_delim_ >= 0)
        delims_[last_delim_].next = index;
    last_delim_ = index;
}

// Unlinks a run from the stack. Its node keeps its place, so delimiters left over print as text,
// and its own next stays readable.
void InlineParser::remove_delim(std::int32_t d) {
    Delim& x = delims_[d];
    if (x.next >= 0)
        delims_[x.next].prev = x.prev;
    else
        last_delim_ = x.prev;
    if (x.prev >= 0)
        delims_[x.prev].next = x.next;
}

// pos_ must already be past the opener. The number of delimiters so far marks where those inside
// the brackets begin.
void InlineParser::push_bracket(bool image, std::int32_t node) {
    if (!brackets_.empty())
        brackets_.back().bracket_after = true;
    brackets_.push_back({node, image, false, pos_, std::int32_t(delims_.size())});
}

// Lowering the bound with the stack keeps it from hitting brackets opened later: with a bound of 2
// and a pop down to one entry it becomes 1, and a new bracket at index 1 is active.
void InlineParser::pop_bracket() {
    brackets_.pop_back();
    links_blocked_below_ = std::min(links_blocked_below_, brackets_.size());
}

// Decides what a `]` closes, trying an inline tail first and then a reference or footnote. An
// opener that fails is popped, so it cannot match a later `]`.
void InlineParser::handle_close_bracket() {
    std::size_t close_pos = pos_;
    ++pos_;
    std::size_t initial = pos_;
    if (brackets_.empty()) {
        text(close_pos, close_pos + 1);
        return;
    }
    // A copy, because the entry is popped while its fields are still needed.
    Bracket opener = brackets_.back();
    // An image opener stays active even around a link, since only links may not contain links.
    bool active = opener.image || brackets_.size() - 1 >= links_blocked_below_;
    if (!active) {
        pop_bracket();
        text(close_pos, close_pos + 1);
        return;
    }
    LinkParts link;
    if (!scan_inline_link(link)) {
        BracketEnd end = read_reference(opener, close_pos, link);
        // footnote_reference has already popped the bracket and appended its node.
        if (end == BracketEnd::FootnoteReference)
            return;
        if (end == BracketEnd::Text) {
            pop_bracket();
            pos_ = initial;
            text(close_pos, close_pos + 1);
            return;
        }
    }
    make_link(opener, link);
}

// An inline link's tail after `]`: ( destination "title" ). Moves past it when it is there.
bool InlineParser::scan_inline_link(LinkParts& link) {
    // pos_ moves only on success, so on failure the caller can still try a reference at the same
    // place. For `(/u "t")` at 0, the destination ends at 3, the title runs from 4 to 7, the `)`
    // is at 7 and pos_ becomes 8.
    std::size_t n = s_.size();
    if (pos_ >= n || s_[pos_] != '(')
        return false;
    std::size_t p = pos_ + 1;
    p += skip_spnl(s_, p);
    std::string_view raw;
    std::size_t dn = scan_link_destination(s_, p, raw);
    // Only npos means there is no destination; a length of 0 is the empty one in `[a]()`.
    if (dn == std::string_view::npos)
        return false;
    std::size_t end_dest = p + dn;
    std::size_t q = end_dest + skip_spnl(s_, end_dest);
    std::size_t tn = 0;
    std::string_view title;
    // A title needs white space between itself and the destination.
    if (q != end_dest)
        tn = scan_link_title(s_, q, title);
    std::size_t r = tn ? q + tn : q;
    if (tn)
        r += skip_spnl(s_, r);
    if (r < n && s_[r] == ')' && (tn || q == r)) {
        link.destination = raw;
        link.title = title;
        pos_ = r + 1;
        return true;
    }
    return false;
}

// A reference after `]`: [text][label], [text][] or [text]; or a footnote reference.
BracketEnd InlineParser::read_reference(const Bracket& opener, std::size_t close_pos, LinkParts& link) {
    std::string_view label;
    std::size_t ln = scan_link_label(s_, pos_, label);
    bool found_label = ln > 0;
    bool collapsed = found_label && label.empty();
    std::string_view text_label = s_.substr(opener.position, close_pos - opener.position);
    std::optional<LinkTarget> target;
    if (found_label && !label.empty()) {
        target = ctx_.lookup_reference(label);
        if (target) {
            link.type = LinkType::Reference;
            link.id = label;
            pos_ += ln;
        } else if (!opener.bracket_after && footnote_reference(opener, text_label, collapsed)) {
            return BracketEnd::FootnoteReference;
        }
    } else if (!opener.bracket_after) {
        // Footnote references come before shortcut references.
        if (footnote_reference(opener, text_label, collapsed))
            return BracketEnd::FootnoteReference;
        target = ctx_.lookup_reference(text_label);
        if (target) {
            link.type = collapsed ? LinkType::Collapsed : LinkType::Shortcut;
            link.id = text_label;
            // A shortcut has nothing after its `]`, so pos_ stays where it is.
            if (collapsed)
                pos_ += ln;
        }
    }
    if (!target)
        return BracketEnd::Text;
    link.destination = target->destination;
    link.title = target->title;
    // Definitions were unescaped when they were read. A second pass in make_link would resolve
    // escapes that the first had already turned into plain text.
    link.decoded = true;
    return BracketEnd::Link;
}

// "[^label]" naming a known footnote, when no link claims the brackets: the whole bracket
// becomes one reference and what follows is parsed on its own ("[^a][^b]").
bool InlineParser::footnote_reference(const Bracket& opener, std::string_view text_label, bool collapsed) {
    if (!ctx_.options.footnotes || opener.image || collapsed || text_label.size() < 2 ||
        text_label[0] != '^' || text_label.size() - 1 > 999)
        return false;
    // The label may not hold a line ending or a bare bracket; an escaped bracket is passed over.
    for (std::size_t i = 1; i < text_label.size(); ++i) {
        char c = text_label[i];
        if (c == '\\' && i + 1 < text_label.size() && is_ascii_punct(text_label[i + 1]))
            ++i;
        else if (c == ']' || c == '[' || is_line_end(c))
            return false;
    }
    if (!ctx_.is_footnote(text_label.substr(1)))
        return false;
    std::int32_t opener_node = opener.node;
    // Everything after the opener is the label: drop it and its delimiters.
    while (last_delim_ >= opener.delim_bottom && last_delim_ >= 0)
        remove_delim(last_delim_);
    pop_bracket();
    // The opener becomes empty text and the list is cut right after it. The label's nodes stay in
    // nodes_ but are no longer reachable from head_, so they are not emitted.
    Node& on = nodes_[opener_node];
    std::size_t start = on.start;
    on.text = {};
    on.end = on.start;
    on.next = -1;
    tail_ = opener_node;
    // pos_ is just past the `]`.
    auto fn = append(NodeType::FootnoteRef, start, pos_);
    nodes_[fn].text = text_label.substr(1);
    return true;
}

// Makes the link or image: everything after the opener becomes its content.
void InlineParser::make_link(const Bracket& opener, const LinkParts& parts) {
    std::int32_t opener_node = opener.node;
    Node& on = nodes_[opener_node];
    std::size_t start = on.start;
    std::int32_t first = on.next;
    // tail_ is still the last node of the link text at this point; it is reset below. Brackets
    // with nothing in them give a link without children.
    std::int32_t last = first >= 0 ? tail_ : -1;
    on.text = {};
    on.end = on.start;
    on.next = -1;
    tail_ = opener_node;
    if (first >= 0)
        nodes_[first].prev = -1;
    auto link = append(opener.image ? NodeType::Image : NodeType::Link, start, pos_);
    Node& l = nodes_[link];
    l.first_child = first;
    l.last_child = last;
    l.link_type = parts.type;
    l.link = std::int32_t(links_.size());
    LinkPayload& payload = links_.emplace_back();
    payload.id = ctx_.stable(parts.id);
    if (parts.decoded) {
        payload.destination = parts.destination;
        payload.title = parts.title;
    } else {
        payload.destination = ctx_.unescaped(parts.destination);
        payload.title = ctx_.unescaped(parts.title);
    }
    // Pairs only the delimiters inside the brackets and removes the rest, so that in `*[a*](b)`
    // the inner `*` cannot close the one outside. This must happen before the outer delimiters are
    // processed.
    process_emphasis(opener.delim_bottom);
    pop_bracket();
    // Every opener still on the stack encloses this link. In `[a [b](c) d](e)` the inner link
    // leaves one entry and sets the bound to 1, so the outer opener at index 0 is inactive and its
    // `]` becomes text.
    if (!opener.image)
        links_blocked_below_ = brackets_.size();  // no links inside links
}

// Wraps what lies between two matched runs in a new node and returns the closer to go on with: the
// same one while it has delimiters left, otherwise the next. Both delimiter nodes stay in the
// list, so a parent's first and last child need no update.
std::int32_t InlineParser::insert_emph(std::int32_t opener_index, std::int32_t closer_index) {
    Delim& opener = delims_[opener_index];
    Delim& closer = delims_[closer_index];
    std::size_t use;
    NodeType type;
    if (closer.ch == '~') {
        // Tilde runs match only at equal length, so the whole of both runs is used.
        use = closer.length;
        type = NodeType::Strike;
    } else {
        // `***a***` is matched twice: first two delimiters on each side make a Strong around the
        // `a`, then the remaining one makes an Emph around the Strong.
        use = (closer.length >= 2 && opener.length >= 2) ? 2 : 1;
        type = use == 1 ? NodeType::Emph : NodeType::Strong;
    }
    opener.length -= use;
    closer.length -= use;
    Node& on = nodes_[opener.node];
    // The opener gives up its last characters and the closer its first, so the delimiters nearest
    // the content are used first. In `**a**` the opener then ends at 0 and the closer starts at 5,
    // which makes the new node's range 0 to 5, delimiters included.
    on.end -= use;
    on.text = on.text.substr(0, on.text.size() - use);
    Node& cn = nodes_[closer.node];
    cn.start += use;
    cn.text = cn.text.substr(use);
    std::size_t emph_start = on.end, emph_end = cn.start;
    // Delimiters between the two are spent.
    for (std::int32_t d = closer.prev; d >= 0 && d != opener_index;) {
        std::int32_t p = delims_[d].prev;
        remove_delim(d);
        d = p;
    }
    // Adding the new node may move the others, so from there on the two are reached by index and
    // not through `on` and `cn`.
    std::int32_t onode = opener.node, cnode = closer.node;
    std::int32_t first = nodes_[onode].next;
    std::int32_t last = nodes_[cnode].prev;
    auto index = std::int32_t(nodes_.size());
    Node& e = nodes_.emplace_back();
    e.type = type;
    e.start = emph_start;
    e.end = emph_end;
    if (first != cnode) {
        e.first_child = first;
        e.last_child = last;
        nodes_[first].prev = -1;
        nodes_[last].next = -1;
    }
    nodes_[onode].next = index;
    e.prev = onode;
    e.next = cnode;
    nodes_[cnode].prev = index;
    if (delims_[opener_index].length == 0)
        remove_delim(opener_index);
    if (delims_[closer_index].length == 0) {
        // Read before the removal, so that the caller can go on with the next run.
        std::int32_t next = delims_[closer_index].next;
        remove_delim(closer_index);
        return next;
    }
    return closer_index;
}

// Walks the runs from left to right and looks back from each closer for its nearest opener. Runs
// below stack_bottom are not touched, and none at or above it is left on the stack afterwards.
void InlineParser::process_emphasis(std::int32_t stack_bottom) {
    // Lower bounds for opener searches per (character, closer can open, run length mod 3).
    std::array<std::int32_t, 18> openers_bottom;
    // A search that fails raises the bound for its class, so later closers of that class do not
    // walk over the same runs again. This keeps a long row of unmatched delimiters from taking
    // quadratic time.
    openers_bottom.fill(stack_bottom);
    std::int32_t closer = -1;
    for (std::int32_t c = last_delim_; c >= 0 && c >= stack_bottom; c = delims_[c].prev)
        closer = c;
    while (closer >= 0) {
        Delim& cl = delims_[closer];
        if (!cl.can_close) {
            closer = cl.next;
            continue;
        }
        int ch = cl.ch == '*' ? 0 : cl.ch == '_' ? 1 : 2;
        std::size_t key_length = cl.ch == '~' ? cl.length : cl.orig_length;
        // Three characters by two by three gives 18 classes. A `_` run of length 4 that can also
        // open has index 6 + 3 + 1 = 10.
        std::size_t bottom_index = std::size_t(ch * 6 + (cl.can_open ? 3 : 0)) + key_length % 3;
        std::int32_t opener = cl.prev;
        bool found = false;
        while (opener >= 0 && opener >= openers_bottom[bottom_index]) {
            const Delim& op = delims_[opener];
            if (op.can_open && op.ch == cl.ch) {
                if (cl.ch == '~') {
                    if (op.length == cl.length) {
                        found = true;
                        break;
                    }
                } else if (!(cl.can_open || op.can_close) || cl.orig_length % 3 == 0 ||
                           (op.orig_length + cl.orig_length) % 3 != 0) {
                    found = true;
                    break;
                }
            }
            opener = op.prev;
        }
        std::int32_t old_closer = closer;
        if (found) {
            closer = insert_emph(opener, closer);
        } else {
            closer = cl.next;
            // The bound is the failed closer itself and not the run after it, because that closer
            // may still serve as an opener.
            openers_bottom[bottom_index] = old_closer;
            if (!delims_[old_closer].can_open)
                remove_delim(old_closer);
        }
    }
    // What is left found no partner. Its nodes stay as text, and unlinking the runs keeps an
    // enclosing pass from pairing them.
    while (last_delim_ >= 0 && last_delim_ >= stack_bottom)
        remove_delim(last_delim_);
}

// Writes the collected text as one event. It must run before any other event is appended, or the
// text would come after it.
void InlineParser::flush() {
    if (!has_pending_)
        return;
    has_pending_ = false;
    // The pending offsets are source offsets already, so this goes past push(), which would map
    // them a second time.
    Event& e = append_event(ctx_.out.events, ctx_.room, EventKind::Text, pending_start_, pending_end_);
    // Text that is the source's own bytes (no escape, reference or line break in it) is not
    // copied.
    std::string_view own = ctx_.source.substr(pending_start_, pending_end_ - pending_start_);
    if (pending_own_) {
        // The text is searched for NUL only if the source is known to hold one.
        if (!ctx_.has_nul || own.find('\0') == std::string_view::npos) {
            e.text = own;
            return;
        }
        // pending_ was not filled while the text was the source's own bytes, so it is filled now
        // for the replacement below.
        pending_.assign(own);
    } else if (own == pending_) {
        if (own.find('\0') == std::string_view::npos) {
            // The text was put together from separate views but equals the source bytes of its
            // range, so the source can serve here too.
            e.text = own;
            return;
        }
    }
    if (pending_.find('\0') != std::string::npos) {
        std::string fixed;
        append_literal(fixed, pending_);
        e.text = ctx_.out.keep(fixed);
    } else {
        e.text = ctx_.out.keep(pending_);
    }
}

// Called once for the Start and once for the End. The first call makes the detail and the second
// finds the pointer, so both events share one.
void InlineParser::push_container(EventKind kind, Node& node) {
    Tag tag = node.type == NodeType::Emph     ? Tag::Emphasis
              : node.type == NodeType::Strong ? Tag::Strong
              : node.type == NodeType::Strike ? Tag::Strikethrough
              : node.type == NodeType::Link   ? Tag::Link
                                              : Tag::Image;
    Event& e = push(kind, node.start, node.end);
    e.tag = tag;
    if (tag == Tag::Link || tag == Tag::Image) {
        e.link_type = node.link_type;
        LinkPayload& payload = links_[node.link];
        if (!payload.detail)
            payload.detail =
                ctx_.out.keep(EventDetail{payload.destination, payload.title, payload.id, {}, std::nullopt});
        e.detail = payload.detail;
    }
}

// Walks the tree depth first with its own stack, so deeply nested input does not deepen the call
// stack. Text nodes in a row are gathered and written as one event as soon as something else
// follows.
void InlineParser::emit() {
    std::vector<std::int32_t>& stack = stack_;
    stack.clear();
    std::int32_t cur = head_;
    for (;;) {
        // The end of a sibling list closes the innermost open container and goes on after it; with
        // no container open the walk is done.
        if (cur < 0) {
            if (stack.empty())
                break;
            std::int32_t n = stack.back();
            stack.pop_back();
            // Text still pending belongs inside the container, so it goes out before the End.
            flush();
            Node& node = nodes_[n];
            push_container(EventKind::End, node);
            cur = node.next;
            continue;
        }
        Node& node = nodes_[cur];
        switch (node.type) {
            case NodeType::Text:
                // Spent delimiters and blanked openers are empty. Skipping them lets the text on
                // both sides join.
                if (!node.text.empty()) {
                    std::size_t a = src(node.start), b = src_end(node.end);
                    // Pieces that are the source's own bytes, end to end, are only counted.
                    bool own = node.text.data() == ctx_.source.data() + a && node.text.size() == b - a;
                    if (!has_pending_) {
                        has_pending_ = true;
                        pending_start_ = a;
                        pending_own_ = own;
                        if (!own)
                            pending_.assign(node.text);
                    } else if (pending_own_ && own && a == pending_end_) {
                    } else {
                        // The first piece that cannot simply extend the source range copies what
                        // was only counted so far. For `a\*`, pending_ becomes "a" and then "a*",
                        // while the range grows to three bytes.
                        if (pending_own_) {
                            pending_.assign(ctx_.source.substr(pending_start_, pending_end_ - pending_start_));
                            pending_own_ = false;
                        }
                        pending_.append(node.text);
                    }
                    pending_end_ = b;
                }
                cur = node.next;
                continue;
            case NodeType::Emph:
            case NodeType::Strong:
            case NodeType::Strike:
            case NodeType::Link:
            case NodeType::Image: {
                flush();
                push_container(EventKind::Start, node);
                stack.push_back(cur);
                // A container without children gives -1 here, and the next round writes its End.
                cur = node.first_child;
                continue;
            }
            default:
                break;
        }
        flush();
        EventKind kind = node.type == NodeType::SoftBreak     ? EventKind::SoftBreak
                         : node.type == NodeType::HardBreak   ? EventKind::HardBreak
                         : node.type == NodeType::Code        ? EventKind::Code
                         : node.type == NodeType::InlineMath  ? EventKind::InlineMath
                         : node.type == NodeType::DisplayMath ? EventKind::DisplayMath
                         : node.type == NodeType::Html        ? EventKind::InlineHtml
                                                              : EventKind::FootnoteReference;
        Event& e = push(kind, node.start, node.end);
        if (kind == EventKind::InlineHtml) {
            // Html and footnote nodes hold plain views of the content, which need not outlive the
            // parse. Code and math went through stable() or literal() when their nodes were made.
            e.text = ctx_.literal(node.text);
        } else if (kind == EventKind::FootnoteReference) {
            e.text = ctx_.stable(node.text);
        } else {
            e.text = node.text;
        }
        cur = node.next;
    }
    flush();
}

}  // namespace

// Trailing white space is cut first, so a line ending at the end of a leaf gives no break event
// and a leaf of only white space gives no events.
void parse_inlines(Context& ctx, std::string_view content, std::span<const Piece> pieces) {
    while (!content.empty() && is_blank_char(content.back()))
        content.remove_suffix(1);
    if (content.empty())
        return;
    InlineBuffers& shared = shared_buffers;
    if (shared.in_use) {
        // Clearing the shared set here would wipe the nodes of the parse that is still running
        // further up the call stack.
        InlineBuffers own;
        InlineParser parser(ctx, content, pieces, own);
        parser.run();
        return;
    }
    struct Release {
        InlineBuffers& buffers;
        // As a destructor this also runs when an exception leaves the parse, which would otherwise
        // leave the set marked as in use for the rest of the thread. It runs after the parser,
        // which refers to the buffers, is gone.
        ~Release() {
            buffers.trim();
            buffers.in_use = false;
        }
    };
    shared.clear();
    shared.in_use = true;
    Release release{shared};
    InlineParser parser(ctx, content, pieces, shared);
    parser.run();
}

// Reads definitions one after another until something is not one. The return value is the end of
// the last complete definition, and everything from there on remains paragraph text.
std::size_t parse_reference_definitions(Context& ctx, std::string_view s, std::span<const Piece> pieces) {
    std::size_t pos = 0, consumed = 0;
    while (pos < s.size() && s[pos] == '[') {
        std::string_view label;
        std::size_t ln = scan_link_label(s, pos, label);
        if (ln == 0)
            break;
        normalize_label_into(ctx.key, label);
        // A label that normalises to nothing could not be looked up, so it ends the definitions.
        if (ctx.key.empty())
            break;
        std::size_t p = pos + ln;
        if (p >= s.size() || s[p] != ':')
            break;
        ++p;
        p += skip_spnl(s, p);
        std::string_view raw_dest;
        std::size_t dn = scan_link_destination(s, p, raw_dest);
        // An inline link may leave its destination out, a definition may not. An empty one must be
        // written `<>`, which has length 2.
        if (dn == std::string_view::npos || (dn == 0))
            break;
        std::size_t before_title = p + dn;
        std::size_t q = before_title + skip_spnl(s, before_title);
        std::string_view raw_title;
        std::size_t tn = q != before_title ? scan_link_title(s, q, raw_title) : 0;
        // Skips blanks from r and returns the offset after the line ending, or the end of the
        // content. If anything else stands on the line it returns npos.
        auto line_end_after = [&](std::size_t r) -> std::size_t {
            while (r < s.size() && is_space_or_tab(s[r]))
                ++r;
            if (r >= s.size())
                return r;
            if (s[r] == '\r') {
                ++r;
                if (r < s.size() && s[r] == '\n')
                    ++r;
                return r;
            }
            if (s[r] == '\n')
                return r + 1;
            return std::string_view::npos;
        };
        std::size_t end = std::string_view::npos;
        if (tn > 0)
            end = line_end_after(q + tn);
        // Text after a title spoils the title but not always the definition. If the title is on
        // its own line, the definition ends after the destination and that line stays in the
        // paragraph; on the destination's line, as in `[a]: /u "t" x`, the second test fails too
        // and nothing is taken.
        if (end == std::string_view::npos) {
            raw_title = {};
            end = line_end_after(before_title);
        }
        if (end == std::string_view::npos)
            break;
        LinkDefinition def;
        def.label = ctx.stable(label);
        def.destination = ctx.unescaped(raw_dest);
        def.title = ctx.unescaped(raw_title);
        def.start = to_source(pieces, pos);
        def.end = to_source_end(pieces, end);
        // The size before the push is the new definition's index. A repeated label is still listed
        // among the definitions, but refs keeps pointing at the first.
        ctx.refs.try_emplace(ctx.key, ctx.out.link_definitions.size());
        ctx.out.link_definitions.push_back(def);
        pos = end;
        consumed = end;
    }
    return consumed;
}

}  // namespace morv::markdown::detail
