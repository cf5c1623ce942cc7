// The block phase: lines become a tree of blocks (containers and leaves), following the
// CommonMark parsing strategy: each line first continues the open containers it matches, then
// opens new blocks, then its rest goes to the innermost block that takes lines. Closed top-level
// blocks wait packed (detail/block_tree.hpp) while the rest is read; once the whole text is
// read, write_events (block_events.cpp) turns them into events.
#include "platform/markdown/detail/block_phases.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morv::markdown {

using namespace detail;

namespace detail {

void split_row(std::string_view src, std::size_t s, std::size_t e, std::vector<Cell>& cells) {
    cells.clear();
    while (s < e && is_blank_char(src[s]))
        ++s;
    while (e > s && is_blank_char(src[e - 1]))
        --e;
    std::size_t p = s;
    if (p < e && src[p] == '|')
        ++p;
    for (;;) {
        std::size_t cs = p;
        while (p < e && src[p] != '|') {
#if defined(__SSE2__)
            // Sixteen bytes at a time up to the next pipe or backslash.
            const __m128i bar = _mm_set1_epi8('|'), backslash = _mm_set1_epi8('\\');
            while (p + 16 <= e) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.data() + p));
                if (int bits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, bar), _mm_cmpeq_epi8(v, backslash)))) {
                    p += std::size_t(__builtin_ctz(unsigned(bits)));
                    break;
                }
                p += 16;
            }
            if (p >= e || src[p] == '|')
                break;
#endif
            if (src[p] == '\\' && p + 1 < e)
                p += 2;
            else
                ++p;
        }
        if (p > e)
            p = e;
        std::size_t ce = p;
        bool pipe = p < e;
        if (pipe || cs < e) {
            std::size_t a = cs, b = ce;
            while (a < b && is_space_or_tab(src[a]))
                ++a;
            while (b > a && is_space_or_tab(src[b - 1]))
                --b;
            if (a == b)
                a = b = cs;
            cells.push_back({a, b});
        }
        if (!pipe)
            break;
        ++p;
        if (p >= e)
            break;
    }
}

}  // namespace detail

namespace {

constexpr int TAB_STOP = 4;  // a power of two: columns are taken modulo it with a mask
constexpr int CODE_INDENT = 4;
constexpr int MAX_DEPTH = 128;
// The tree under the root is packed once every block in it is closed and it holds more than
// this many blocks or lines: small enough to stay in cache, large enough that a group's setup
// does not count.
constexpr std::size_t PACK_BLOCKS = 128;
constexpr std::size_t PACK_LINES = 512;

bool accepts_lines(BlockType t) {
    return t == BlockType::Paragraph || t == BlockType::Heading || t == BlockType::CodeBlock ||
           t == BlockType::HtmlBlock || t == BlockType::Table;
}

bool can_contain(BlockType parent, BlockType child) {
    if (parent == BlockType::List)
        return child == BlockType::Item;
    if (parent == BlockType::Document || parent == BlockType::BlockQuote ||
        parent == BlockType::Item || parent == BlockType::FootnoteDef)
        return child != BlockType::Item;
    return false;
}

// A delimiter row; fills the alignments. Needs a pipe or a colon so that a lone "---" stays a
// setext underline or a rule (those are tried first anyway).
bool parse_delimiter_row(std::string_view src, std::size_t s, std::size_t e, std::vector<Cell>& cells,
                         std::vector<Align>& aligns) {
    split_row(src, s, e, cells);
    if (cells.empty())
        return false;
    aligns.clear();
    for (auto c : cells) {
        std::size_t a = c.start, b = c.end;
        if (a == b)
            return false;
        bool left = src[a] == ':';
        bool right = b - a > 1 && src[b - 1] == ':';
        if (left)
            ++a;
        if (right)
            --b;
        if (a == b)
            return false;
        for (std::size_t i = a; i < b; ++i)
            if (src[i] != '-')
                return false;
        aligns.push_back(left && right ? Align::Center : left ? Align::Left : right ? Align::Right : Align::None);
    }
    return true;
}

// A list marker as read, before it opens an item.
struct ListMarker {
    bool ordered = false;
    char list_char = 0;
    int marker_offset = 0;
    int padding = 0;
    std::uint64_t list_start = 0;
};

// Whether a block can start with `c` at the first non-blank column of a line (not indented as
// code): quotes, headings, fences, HTML, setext underlines, breaks, notes, list markers and
// table delimiter rows.
constexpr std::array<bool, 256> MAY_START_BLOCK = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view(">#`~<=-_*+[|:0123456789"))
        t[c] = true;
    return t;
}();

// A parse started while another runs (a resolver that parses, a reader handed blocks by
// parse_each that reads a field back) takes the set of its depth: kept too, since a reader
// parses thousands of fields while the outer parse goes on.
thread_local std::vector<std::unique_ptr<BlockBuffers>> block_buffers;
thread_local std::size_t block_buffers_in_use = 0;

class BlockParser {
public:
    BlockParser(Context& ctx, BlockBuffers& buffers)
        : ctx_(ctx), src_(ctx.source), buffers_(buffers), blocks_(buffers.blocks), lines_(buffers.lines),
          packed_(buffers.packed) {}

    void run();

private:
    Context& ctx_;
    std::string_view src_;
    BlockBuffers& buffers_;
    PodVector<Block>& blocks_;
    PodVector<Line>& lines_;
    // The closed top-level blocks packed so far (pack_closed), in order.
    PackedBlocks& packed_;
    std::vector<std::vector<Align>> tables_;
    std::vector<Cell> cells_;
    std::vector<Align> aligns_;
    LeafText leaf_;  // a paragraph's lines as one text, for its link definitions
    bool has_cr_ = false;
    // The first tab at or after tab_searched_from_ (the text's size for none).
    std::size_t next_tab_ = 0, tab_searched_from_ = std::string_view::npos;

    // line state
    std::size_t line_start_ = 0, line_content_end_ = 0, line_end_ = 0;
    std::size_t offset_ = 0, first_nonspace_ = 0;
    int column_ = 0, first_nonspace_column_ = 0, indent_ = 0;
    bool blank_ = false, partially_consumed_tab_ = false;
    std::uint32_t line_number_ = 0;
    std::int32_t tip_ = 0;
    std::int32_t marker_block_ = -1;
    std::int32_t container_ = 0;     // where the line's rest goes so far
    std::int32_t last_matched_ = 0;  // the deepest open block the line continued
    bool new_block_ = false;         // the line opened a block

    char peek(std::size_t at) const { return at < line_content_end_ ? src_[at] : '\n'; }
    bool at_line_end(std::size_t at) const { return at >= line_content_end_; }
    // The first position from `at` on this line that is not `c` (or not a space or tab).
    std::size_t skip_char(std::size_t at, char c) const {
        // Eight bytes at a time: fences and rules are often long runs.
        if constexpr (std::endian::native == std::endian::little) {
            const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
            while (at + 8 <= line_content_end_) {
                std::uint64_t word;
                std::memcpy(&word, src_.data() + at, 8);
                if (std::uint64_t diff = word ^ pattern)
                    return at + std::size_t(std::countr_zero(diff) / 8);
                at += 8;
            }
        }
        while (!at_line_end(at) && src_[at] == c)
            ++at;
        return at;
    }
    std::size_t skip_spaces_tabs(std::size_t at) const {
        while (!at_line_end(at) && is_space_or_tab(src_[at]))
            ++at;
        return at;
    }

    // How an open block takes the current line.
    enum class Continuation : std::uint8_t { Matched, Unmatched, FenceClosed };
    // What a block start did: nothing, opened a block, or took the paragraph's lines as
    // definitions so that the line is read afresh.
    enum class BlockStart : std::uint8_t { None, Opened, ReadAgain };

    void find_line_end(std::size_t pos);
    // The first non-blank byte from offset_ on (first_nonspace_ and its column), the indent to it
    // and whether the line is blank from there.
    void find_first_nonspace() {
        if (first_nonspace_ <= offset_) {
            char c = peek(offset_);
            if (c == ' ' || c == '\t') {
                scan_first_nonspace();
            } else {
                first_nonspace_ = offset_;
                first_nonspace_column_ = column_;
            }
        }
        indent_ = first_nonspace_column_ - column_;
        blank_ = at_line_end(first_nonspace_);
    }
    void scan_first_nonspace();
    void advance_offset(int count, bool columns);
    // Whether [from, to) holds a tab. Positions mostly grow within a parse, so the next tab is
    // looked for once past each tab.
    bool has_tab(std::size_t from, std::size_t to) {
        if (from < tab_searched_from_ || next_tab_ < from) {
            auto* tab = static_cast<const char*>(std::memchr(src_.data() + from, '\t', src_.size() - from));
            next_tab_ = tab ? std::size_t(tab - src_.data()) : src_.size();
            tab_searched_from_ = from;
        }
        return next_tab_ < to;
    }
    std::int32_t add_child(std::int32_t parent, BlockType type, std::size_t start);
    void add_line(std::int32_t block);
    void finalize(std::int32_t b);
    void close_to(std::int32_t b);
    void count_line(std::int32_t b);
    void cover_children();

    // The two commonest lines go to their block directly, as the phases below would add them:
    // a line inside a top-level fenced code block that cannot close it, and a line that goes on
    // a top-level paragraph and can begin no block. Only lines without a tab before their first
    // non-blank are taken. False when the line needs the phases.
    bool take_plain_line();
    // One line, in its phases.
    void process_line();
    void start_line();
    // 1. Continue the open blocks the line matches: container_ ends at the deepest of them.
    // True when a closing fence took the whole line.
    bool continue_open_blocks();
    Continuation continue_block(std::int32_t index);
    Continuation continue_indented();
    Continuation continue_fenced_code(const Block& code);
    void close_fenced_code(std::int32_t code);
    // 2. Open new blocks at the line's markers, until a leaf that takes the line.
    void open_new_blocks();
    BlockStart start_block(bool maybe_lazy);
    void open_block_quote();
    void open_atx_heading(int matched);
    void open_fenced_code(char fence_char, int fence_length);
    void open_html_block(int kind);
    BlockStart underline_paragraph(int level);
    void open_rule();
    void open_footnote_definition(int matched, std::size_t label_start, std::size_t label_len);
    void open_list_item(ListMarker& marker, int marker_width);
    int list_item_padding(int marker_width);
    void read_task_marker(Block& item);
    void open_indented_code();
    // 3. The rest of the line: blank-line bookkeeping, lazy continuation, closing the blocks the
    // line did not continue, then the line itself goes to its block.
    void note_blank_line();
    bool continue_lazily();
    void add_line_to_container();
    void add_atx_content(Block& heading);
    void settle_tip();

    bool parse_list_marker(bool interrupts_paragraph, ListMarker& data, int& matched);
    int scan_thematic_break(std::size_t at) const;
    int scan_atx_start(std::size_t at) const;
    int scan_open_fence(std::size_t at) const;
    int scan_close_fence(std::size_t at, const Block& code) const;
    int scan_setext(std::size_t at) const;
    std::size_t scan_footnote_start(std::size_t at, std::size_t& label_start, std::size_t& label_len) const;
    bool try_table(std::int32_t& container);
    void finalize_paragraph(std::int32_t b);
    void check_alert(std::int32_t b);
    void finalize_list(Block& list);

    // Packs the tree under the root, all of it closed, and empties it.
    void pack_closed();
};

void BlockParser::scan_first_nonspace() {
    int chars_to_tab = TAB_STOP - (column_ & (TAB_STOP - 1));
    first_nonspace_ = offset_;
    first_nonspace_column_ = column_;
    while (first_nonspace_ < line_content_end_) {
        char c = src_[first_nonspace_];
        if (c == ' ') {
            ++first_nonspace_;
            ++first_nonspace_column_;
            if (--chars_to_tab == 0)
                chars_to_tab = TAB_STOP;
        } else if (c == '\t') {
            ++first_nonspace_;
            first_nonspace_column_ += chars_to_tab;
            chars_to_tab = TAB_STOP;
        } else {
            break;
        }
    }
}

void BlockParser::advance_offset(int count, bool columns) {
    // Without a tab in the way every byte is one column.
    if (count > 0 && offset_ < line_content_end_) {
        std::size_t stop = std::min(offset_ + std::size_t(count), line_content_end_);
        if (!has_tab(offset_, stop)) {
            partially_consumed_tab_ = false;
            column_ += int(stop - offset_);
            offset_ = stop;
            return;
        }
    }
    while (count > 0 && offset_ < line_content_end_) {
        char c = src_[offset_];
        if (c == '\t') {
            int chars_to_tab = TAB_STOP - (column_ & (TAB_STOP - 1));
            if (columns) {
                partially_consumed_tab_ = chars_to_tab > count;
                int chars_to_advance = std::min(count, chars_to_tab);
                column_ += chars_to_advance;
                offset_ += partially_consumed_tab_ ? 0 : 1;
                count -= chars_to_advance;
            } else {
                partially_consumed_tab_ = false;
                column_ += chars_to_tab;
                offset_ += 1;
                count -= 1;
            }
        } else {
            partially_consumed_tab_ = false;
            offset_ += 1;
            column_ += 1;
            count -= 1;
        }
    }
}

std::int32_t BlockParser::add_child(std::int32_t parent, BlockType type, std::size_t start) {
    while (!can_contain(blocks_[parent].type, type)) {
        std::int32_t up = blocks_[parent].parent;
        finalize(parent);
        parent = up;
    }
    auto index = std::int32_t(blocks_.size());
    Block& b = blocks_.emplace_back();
    b.type = type;
    b.parent = parent;
    b.start = start;
    b.end = start;
    b.depth = blocks_[parent].depth + 1;
    b.start_line_number = line_number_;
    b.first_line = std::uint32_t(lines_.size());
    Block& p = blocks_[parent];
    if (p.last_child >= 0) {
        blocks_[p.last_child].next = index;
        b.prev = p.last_child;
    } else {
        p.first_child = index;
    }
    p.last_child = index;
    return index;
}

void BlockParser::add_line(std::int32_t block) {
    Line line{offset_, line_end_, 0};
    if (partially_consumed_tab_) {
        offset_ += 1;  // skip over the tab, put its remaining columns in as spaces
        line.start = offset_ - 1;
        line.spaces = std::uint8_t(TAB_STOP - (column_ & (TAB_STOP - 1)));
    }
    lines_.push_back(line);
    blocks_[block].line_count++;
}

// Sets the end of `b` to the end of this line; the blocks around it take the latest end of
// their children when the tree is complete (cover_children).
void BlockParser::count_line(std::int32_t b) {
    blocks_[b].end = line_end_;
}

void BlockParser::close_to(std::int32_t target) {
    while (tip_ != target) {
        std::int32_t up = blocks_[tip_].parent;
        finalize(tip_);
        tip_ = up;
    }
}

int BlockParser::scan_thematic_break(std::size_t at) const {
    char c = peek(at);
    if (c != '*' && c != '-' && c != '_')
        return 0;
    int count = 0;
    std::size_t i = at;
    while (!at_line_end(i)) {
        char d = src_[i];
        if (d == c)
            ++count;
        else if (!is_space_or_tab(d))
            return 0;
        ++i;
    }
    return count >= 3 ? int(i - at) : 0;
}

int BlockParser::scan_atx_start(std::size_t at) const {
    std::size_t i = at;
    while (!at_line_end(i) && src_[i] == '#' && i - at < 7)
        ++i;
    std::size_t n = i - at;
    if (n < 1 || n > 6)
        return 0;
    if (!at_line_end(i) && !is_space_or_tab(src_[i]))
        return 0;
    return int(skip_spaces_tabs(i) - at);
}

int BlockParser::scan_open_fence(std::size_t at) const {
    char c = peek(at);
    if (c != '`' && c != '~')
        return 0;
    std::size_t i = skip_char(at, c);
    if (i - at < 3)
        return 0;
    if (c == '`')
        for (std::size_t k = i; k < line_content_end_; ++k)
            if (src_[k] == '`')
                return 0;
    return int(i - at);
}

int BlockParser::scan_close_fence(std::size_t at, const Block& code) const {
    std::size_t i = skip_char(at, code.fence_char);
    int n = int(i - at);
    if (n < code.fence_length)
        return 0;
    return at_line_end(skip_spaces_tabs(i)) ? n : 0;
}

int BlockParser::scan_setext(std::size_t at) const {
    char c = peek(at);
    if (c != '=' && c != '-')
        return 0;
    if (!at_line_end(skip_spaces_tabs(skip_char(at, c))))
        return 0;
    return c == '=' ? 1 : 2;
}

std::size_t BlockParser::scan_footnote_start(std::size_t at, std::size_t& label_start,
                                             std::size_t& label_len) const {
    if (peek(at) != '[' || peek(at + 1) != '^')
        return 0;
    std::size_t i = at + 2;
    while (!at_line_end(i)) {
        char c = src_[i];
        if (c == ']')
            break;
        if (c == '[')
            return 0;
        if (c == '\\' && !at_line_end(i + 1) && is_ascii_punct(src_[i + 1]))
            i += 2;
        else
            ++i;
    }
    if (at_line_end(i) || src_[i] != ']')
        return 0;
    std::size_t len = i - (at + 2);
    if (len == 0 || len > 999 || peek(i + 1) != ':')
        return 0;
    label_start = at + 2;
    label_len = len;
    return i + 2 - at;
}

bool BlockParser::parse_list_marker(bool interrupts_paragraph, ListMarker& data, int& matched) {
    std::size_t pos = first_nonspace_;
    char c = peek(pos);
    auto is_space_after = [&](std::size_t p) { return at_line_end(p) || is_space_or_tab(src_[p]); };
    auto blank_after = [&](std::size_t p) { return at_line_end(skip_spaces_tabs(p)); };
    if (c == '*' || c == '-' || c == '+') {
        ++pos;
        if (!is_space_after(pos))
            return false;
        if (interrupts_paragraph && blank_after(pos))
            return false;
        data.ordered = false;
        data.list_char = c;
        data.list_start = 0;
    } else if (is_digit(c)) {
        std::uint64_t start = 0;
        int digits = 0;
        do {
            start = start * 10 + std::uint64_t(src_[pos] - '0');
            ++pos;
            ++digits;
        } while (digits < 9 && !at_line_end(pos) && is_digit(src_[pos]));
        if (interrupts_paragraph && start != 1)
            return false;
        c = peek(pos);
        if (c != '.' && c != ')')
            return false;
        ++pos;
        if (!is_space_after(pos))
            return false;
        if (interrupts_paragraph && blank_after(pos))
            return false;
        data.ordered = true;
        data.list_char = c;
        data.list_start = start;
    } else {
        return false;
    }
    matched = int(pos - first_nonspace_);
    return true;
}

void BlockParser::run() {
    has_cr_ = src_.find('\r') != std::string_view::npos;
    Block& root = blocks_.emplace_back();
    root.type = BlockType::Document;
    root.end = src_.size();
    tip_ = 0;
    for (std::size_t pos = 0; pos < src_.size(); pos = line_end_) {
        // With every block but the root closed, nothing links to the tree so far.
        if (tip_ == 0 && (blocks_.size() > PACK_BLOCKS || lines_.size() > PACK_LINES)) [[unlikely]]
            pack_closed();
        find_line_end(pos);
        if (!take_plain_line())
            process_line();
        ++line_number_;
    }
    close_to(0);
    finalize(0);
    if (blocks_.size() > 1)
        pack_closed();
    if (ctx_.ready)
        (*ctx_.ready)(ctx_.out);
    write_events(ctx_, buffers_, tables_, has_cr_);
}

void BlockParser::pack_closed() {
    cover_children();
    for (std::size_t i = 1; i < blocks_.size(); ++i)
        ctx_.out.top_level_blocks += blocks_[i].depth == 1 && blocks_[i].type != BlockType::Removed;
    packed_.pack(blocks_, lines_);
    blocks_.resize(1);
    lines_.clear();
    blocks_[0].first_child = blocks_[0].last_child = -1;
}

void BlockParser::find_line_end(std::size_t pos) {
    line_start_ = pos;
    if (!has_cr_) {
        std::size_t e = pos, n = src_.size();
#if defined(__SSE2__)
        // Lines are short: sixteen bytes at a time inline beat a call.
        const __m128i nl = _mm_set1_epi8('\n');
        for (; e + 16 <= n; e += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_.data() + e));
            if (int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, nl))) {
                e += std::size_t(__builtin_ctz(unsigned(bits)));
                line_content_end_ = e;
                line_end_ = e + 1;
                return;
            }
        }
#endif
        auto* found = static_cast<const char*>(std::memchr(src_.data() + e, '\n', n - e));
        e = found ? std::size_t(found - src_.data()) : n;
        line_content_end_ = e;
        line_end_ = found ? e + 1 : e;
        return;
    }
    std::size_t e = pos;
    while (e < src_.size() && !is_line_end(src_[e]))
        ++e;
    line_content_end_ = e;
    if (e < src_.size() && src_[e] == '\r')
        ++e;
    if (e < src_.size() && src_[e] == '\n' && (e == line_content_end_ || src_[e - 1] == '\r'))
        ++e;
    line_end_ = e;
}

// Containers cover their children; children come after their parents, so one backward pass
// carries ends up every level. A removed paragraph's lines still count for the ends around it.
// The same pass settles whether each task item's marker goes in its first paragraph, so that
// the events need not look ahead.
void BlockParser::cover_children() {
    for (std::size_t i = blocks_.size(); i-- > 1;) {
        Block& b = blocks_[i];
        if (b.type == BlockType::Item && b.has_task) [[unlikely]] {
            std::int32_t first = b.first_child;
            while (first >= 0 && blocks_[first].type == BlockType::Removed)
                first = blocks_[first].next;
            b.task_in_paragraph = first >= 0 && blocks_[first].type == BlockType::Paragraph &&
                                  blocks_[first].line_count > 0 &&
                                  lines_[blocks_[first].first_line].start <= b.task_line_end;
        }
        Block& p = blocks_[b.parent];
        if (p.type == BlockType::Document)
            continue;
        p.end = std::max(p.end, b.end);
        if (b.type != BlockType::Removed)
            p.start = std::min(p.start, b.start);
    }
}

bool BlockParser::take_plain_line() {
    if (tip_ <= 0 || blocks_[0].last_child != tip_)
        return false;
    Block& b = blocks_[tip_];
    if (!b.open)
        return false;
    std::size_t p = line_start_, e = line_content_end_;
    while (p < e && src_[p] == ' ')
        ++p;
    std::size_t indent = p - line_start_;
    if (b.type == BlockType::Paragraph) {
        // Blank lines end it; indented lines cannot interrupt it.
        if (p == e || src_[p] == '\t' || (indent < CODE_INDENT && MAY_START_BLOCK[static_cast<unsigned char>(src_[p])]))
            return false;
        lines_.push_back({p, line_end_, 0});
        b.line_count++;
        b.last_line_blank = false;
        b.end = line_end_;
        blocks_[0].last_line_blank = false;
        container_ = last_matched_ = tip_;
        return true;
    }
    Block& code = b;
    if (code.type != BlockType::CodeBlock || !code.fenced)
        return false;
    if (p < e && (src_[p] == '\t' || (indent <= 3 && src_[p] == code.fence_char)))
        return false;
    // The opening fence's indentation is removed, as far as the line has it.
    std::size_t strip = std::min(indent, std::size_t(std::max(code.fence_offset, 0)));
    lines_.push_back({line_start_ + strip, line_end_, 0});
    code.line_count++;
    code.last_line_blank = false;
    code.end = line_end_;
    blocks_[0].last_line_blank = false;
    container_ = last_matched_ = tip_;
    return true;
}

void BlockParser::process_line() {
    start_line();
    if (continue_open_blocks())
        return;  // a closing fence took the whole line
    open_new_blocks();
    // The rest of the line goes to the container, or lazily to the open paragraph.
    find_first_nonspace();
    note_blank_line();
    if (continue_lazily())
        return;
    close_to(last_matched_);  // the open blocks this line did not continue
    add_line_to_container();
    settle_tip();
}

void BlockParser::start_line() {
    offset_ = line_start_;
    column_ = 0;
    first_nonspace_ = line_start_;
    first_nonspace_column_ = 0;
    partially_consumed_tab_ = false;
    marker_block_ = -1;
    container_ = 0;
    new_block_ = false;
}

// ---- 1. continuing the open blocks ----

bool BlockParser::continue_open_blocks() {
    for (;;) {
        std::int32_t child = blocks_[container_].last_child;
        if (child < 0 || !blocks_[child].open)
            break;
        container_ = child;
        find_first_nonspace();
        Continuation c = continue_block(container_);
        if (c == Continuation::FenceClosed) {
            close_fenced_code(container_);
            return true;
        }
        if (c == Continuation::Unmatched) {
            container_ = blocks_[container_].parent;
            break;
        }
    }
    last_matched_ = container_;
    return false;
}

BlockParser::Continuation BlockParser::continue_block(std::int32_t index) {
    Block& b = blocks_[index];
    switch (b.type) {
        case BlockType::BlockQuote:
            if (indent_ > 3 || peek(first_nonspace_) != '>')
                return Continuation::Unmatched;
            advance_offset(indent_ + 1, true);
            if (!at_line_end(offset_) && is_space_or_tab(src_[offset_]))
                advance_offset(1, true);
            marker_block_ = index;
            return Continuation::Matched;
        case BlockType::Item:
            if (indent_ >= b.marker_offset + b.padding)
                advance_offset(b.marker_offset + b.padding, true);
            else if (blank_ && b.first_child >= 0)
                advance_offset(int(first_nonspace_ - offset_), false);
            else
                return Continuation::Unmatched;
            return Continuation::Matched;
        case BlockType::FootnoteDef:
            return continue_indented();
        case BlockType::CodeBlock:
            return b.fenced ? continue_fenced_code(b) : continue_indented();
        case BlockType::Heading:
            return Continuation::Unmatched;
        case BlockType::HtmlBlock:
            return b.html_kind >= 6 && blank_ ? Continuation::Unmatched : Continuation::Matched;
        case BlockType::Paragraph:
        case BlockType::Table:
            return blank_ ? Continuation::Unmatched : Continuation::Matched;
        default:
            return Continuation::Matched;
    }
}

// Footnote definitions and indented code go on with an indented or a blank line.
BlockParser::Continuation BlockParser::continue_indented() {
    if (indent_ >= CODE_INDENT)
        advance_offset(CODE_INDENT, true);
    else if (blank_)
        advance_offset(int(first_nonspace_ - offset_), false);
    else
        return Continuation::Unmatched;
    return Continuation::Matched;
}

BlockParser::Continuation BlockParser::continue_fenced_code(const Block& code) {
    if (indent_ <= 3 && peek(first_nonspace_) == code.fence_char && scan_close_fence(first_nonspace_, code) > 0)
        return Continuation::FenceClosed;
    // The opening fence's indentation is removed from each line, as far as it goes.
    for (int i = code.fence_offset; i > 0 && !at_line_end(offset_) && is_space_or_tab(src_[offset_]); --i)
        advance_offset(1, true);
    return Continuation::Matched;
}

// The closing fence ends the line's work: the fenced block closes, and whatever it held open
// below (nothing).
void BlockParser::close_fenced_code(std::int32_t code) {
    count_line(code);
    close_to(code);
    tip_ = blocks_[code].parent;
    finalize(code);
}

// ---- 2. opening new blocks ----

void BlockParser::open_new_blocks() {
    bool maybe_lazy = blocks_[tip_].type == BlockType::Paragraph;
    for (;;) {
        BlockType type = blocks_[container_].type;
        if (type == BlockType::CodeBlock || type == BlockType::HtmlBlock)
            break;
        find_first_nonspace();
        if (indent_ < CODE_INDENT && !MAY_START_BLOCK[static_cast<unsigned char>(peek(first_nonspace_))])
            break;
        BlockStart started = start_block(maybe_lazy);
        if (started == BlockStart::None)
            break;
        maybe_lazy = false;
        if (started == BlockStart::ReadAgain)
            continue;
        new_block_ = true;
        if (accepts_lines(blocks_[container_].type))
            break;
    }
}

// The block that starts at the line's first non-blank byte, if any, tried in CommonMark's order.
BlockParser::BlockStart BlockParser::start_block(bool maybe_lazy) {
    bool indented = indent_ >= CODE_INDENT;
    char c = peek(first_nonspace_);
    // Most lines begin with a letter: no block starts there.
    if (!indented && !MAY_START_BLOCK[static_cast<unsigned char>(c)])
        return BlockStart::None;
    bool room = blocks_[container_].depth < MAX_DEPTH;
    BlockType cont_type = blocks_[container_].type;
    int matched = 0;
    std::size_t label_start = 0, label_len = 0;
    ListMarker list_data;
    if (!indented && c == '>' && room) {
        open_block_quote();
    } else if (!indented && c == '#' && (matched = scan_atx_start(first_nonspace_))) {
        open_atx_heading(matched);
    } else if (!indented && (c == '`' || c == '~') && (matched = scan_open_fence(first_nonspace_))) {
        open_fenced_code(c, matched);
    } else if (!indented && c == '<' &&
               (matched = html_block_start(src_.substr(first_nonspace_, line_content_end_ - first_nonspace_),
                                           cont_type == BlockType::Paragraph))) {
        open_html_block(matched);
    } else if (!indented && cont_type == BlockType::Paragraph && (matched = scan_setext(first_nonspace_))) {
        return underline_paragraph(matched);
    } else if (!indented && (matched = scan_thematic_break(first_nonspace_))) {
        open_rule();
    } else if (!indented && c == '[' && ctx_.options.footnotes && room && cont_type != BlockType::Paragraph &&
               (matched = int(scan_footnote_start(first_nonspace_, label_start, label_len)))) {
        open_footnote_definition(matched, label_start, label_len);
    } else if ((!indented || cont_type == BlockType::List) && indent_ < 4 && room &&
               parse_list_marker(cont_type == BlockType::Paragraph, list_data, matched)) {
        open_list_item(list_data, matched);
    } else if (indented && !maybe_lazy && !blank_) {
        open_indented_code();
    } else if (!indented && cont_type == BlockType::Paragraph && ctx_.options.tables && try_table(container_)) {
        // The paragraph's last line became a table's header.
    } else {
        return BlockStart::None;
    }
    return BlockStart::Opened;
}

void BlockParser::open_block_quote() {
    std::size_t at = first_nonspace_;
    advance_offset(int(first_nonspace_ + 1 - offset_), false);
    if (!at_line_end(offset_) && is_space_or_tab(src_[offset_]))
        advance_offset(1, true);
    container_ = add_child(container_, BlockType::BlockQuote, at);
    marker_block_ = container_;
}

void BlockParser::open_atx_heading(int matched) {
    std::size_t at = first_nonspace_;
    int level = 0;
    while (!at_line_end(at + std::size_t(level)) && src_[at + std::size_t(level)] == '#')
        ++level;
    advance_offset(int(first_nonspace_ + std::size_t(matched) - offset_), false);
    container_ = add_child(container_, BlockType::Heading, at);
    blocks_[container_].level = std::uint8_t(level);
}

void BlockParser::open_fenced_code(char fence_char, int fence_length) {
    std::size_t at = first_nonspace_;
    int fence_offset = int(first_nonspace_ - offset_);
    container_ = add_child(container_, BlockType::CodeBlock, at);
    Block& b = blocks_[container_];
    b.fenced = true;
    b.fence_char = fence_char;
    b.fence_length = fence_length;
    b.fence_offset = fence_offset;
    // The info string: the rest of the line, trimmed.
    std::size_t is = at + std::size_t(fence_length), ie = line_content_end_;
    while (is < ie && is_space_or_tab(src_[is]))
        ++is;
    while (ie > is && is_space_or_tab(src_[ie - 1]))
        --ie;
    b.label_start = is;
    b.label_length = ie - is;
    advance_offset(int(line_content_end_ - offset_), false);
}

void BlockParser::open_html_block(int kind) {
    container_ = add_child(container_, BlockType::HtmlBlock, first_nonspace_);
    blocks_[container_].html_kind = std::uint8_t(kind);
    // The tag is part of the text: the offset stays.
}

// A setext underline below the open paragraph.
BlockParser::BlockStart BlockParser::underline_paragraph(int level) {
    finalize_paragraph(container_);
    // What is left after the definitions becomes the heading.
    if (blocks_[container_].type == BlockType::Paragraph) {
        Block& b = blocks_[container_];
        b.type = BlockType::Heading;
        b.setext = true;
        b.level = std::uint8_t(level);
        b.open = true;
        advance_offset(int(line_content_end_ - offset_), false);
        return BlockStart::Opened;
    }
    // All definitions: the paragraph is gone and the line is read afresh.
    container_ = blocks_[container_].parent;
    tip_ = container_;
    last_matched_ = container_;
    return BlockStart::ReadAgain;
}

void BlockParser::open_rule() {
    container_ = add_child(container_, BlockType::Rule, first_nonspace_);
    advance_offset(int(line_content_end_ - offset_), false);
}

void BlockParser::open_footnote_definition(int matched, std::size_t label_start, std::size_t label_len) {
    std::size_t at = first_nonspace_;
    advance_offset(int(first_nonspace_ + std::size_t(matched) - offset_), false);
    container_ = add_child(container_, BlockType::FootnoteDef, at);
    blocks_[container_].label_start = label_start;
    blocks_[container_].label_length = label_len;
    ctx_.footnotes.insert(normalize_label(src_.substr(label_start, label_len)));
    ctx_.out.footnote_labels.push_back(src_.substr(label_start, label_len));
    marker_block_ = container_;
}

// `marker` holds what parse_list_marker read; a new list starts unless the container is a
// list of the same kind.
void BlockParser::open_list_item(ListMarker& marker, int marker_width) {
    marker.padding = list_item_padding(marker_width);
    marker.marker_offset = indent_;
    const Block& cur = blocks_[container_];
    if (cur.type != BlockType::List || cur.ordered != marker.ordered || cur.list_char != marker.list_char) {
        container_ = add_child(container_, BlockType::List, first_nonspace_);
        Block& l = blocks_[container_];
        l.ordered = marker.ordered;
        l.list_char = marker.list_char;
        l.list_start = marker.list_start;
    }
    container_ = add_child(container_, BlockType::Item, first_nonspace_);
    Block& item = blocks_[container_];
    item.ordered = marker.ordered;
    item.list_char = marker.list_char;
    item.marker_offset = marker.marker_offset;
    item.padding = marker.padding;
    marker_block_ = container_;
    if (ctx_.options.tasklists)
        read_task_marker(item);
}

// Moves past a list marker of `marker_width` bytes and the spaces after it; returns the item's
// padding. One to four spaces belong to the marker; with five or more (indented code) or a
// blank rest only the first does.
int BlockParser::list_item_padding(int marker_width) {
    advance_offset(int(first_nonspace_ + std::size_t(marker_width) - offset_), false);
    bool save_tab = partially_consumed_tab_;
    std::size_t save_offset = offset_;
    int save_column = column_;
    while (column_ - save_column <= 5 && !at_line_end(offset_) && is_space_or_tab(src_[offset_]))
        advance_offset(1, true);
    int i = column_ - save_column;
    if (i >= 5 || i < 1 || at_line_end(offset_)) {
        offset_ = save_offset;
        column_ = save_column;
        partially_consumed_tab_ = save_tab;
        if (i > 0)
            advance_offset(1, true);
        return marker_width + 1;
    }
    return marker_width + i;
}

// "[ ]", "[x]" or "[X]" first in a new item, followed by a blank or the line's end.
void BlockParser::read_task_marker(Block& item) {
    find_first_nonspace();
    std::size_t t = first_nonspace_;
    if (!blank_ && peek(t) == '[' && (peek(t + 1) == ' ' || peek(t + 1) == 'x' || peek(t + 1) == 'X') &&
        peek(t + 2) == ']' && (at_line_end(t + 3) || is_space_or_tab(src_[t + 3]))) {
        item.has_task = true;
        item.task_checked = peek(t + 1) != ' ';
        item.task_start = t;
        item.task_line_end = line_content_end_;
        advance_offset(int(t + 3 - offset_), false);
        find_first_nonspace();
        advance_offset(int(first_nonspace_ - offset_), false);
    }
}

// Indented code starts at the line's first byte within its container.
void BlockParser::open_indented_code() {
    std::size_t at = offset_;
    advance_offset(CODE_INDENT, true);
    container_ = add_child(container_, BlockType::CodeBlock, at);
}

// ---- 3. the rest of the line ----

// Which blocks end in a blank line, for list tightness.
void BlockParser::note_blank_line() {
    Block& cont = blocks_[container_];
    if (blank_ && cont.last_child >= 0)
        blocks_[cont.last_child].last_line_blank = true;
    BlockType ctype = cont.type;
    bool last_line_blank = blank_ && ctype != BlockType::BlockQuote && ctype != BlockType::Heading &&
                           ctype != BlockType::Rule && !(ctype == BlockType::CodeBlock && cont.fenced) &&
                           !(ctype == BlockType::Item && cont.first_child < 0 &&
                             cont.start_line_number == line_number_);
    cont.last_line_blank = last_line_blank;
    for (std::int32_t t = container_; blocks_[t].parent >= 0; t = blocks_[t].parent)
        blocks_[blocks_[t].parent].last_line_blank = false;
}

// A paragraph continuation line: the containers the line did not continue stay open, and the
// line goes to the paragraph.
bool BlockParser::continue_lazily() {
    bool lazy = tip_ != last_matched_ && container_ == last_matched_ && !blank_ &&
                blocks_[tip_].type == BlockType::Paragraph && !new_block_;
    if (!lazy)
        return false;
    advance_offset(int(first_nonspace_ - offset_), false);
    add_line(tip_);
    count_line(tip_);
    return true;
}

void BlockParser::add_line_to_container() {
    // close_to may have finalized blocks between; the container chain is open again here.
    Block& c2 = blocks_[container_];
    switch (c2.type) {
        case BlockType::CodeBlock:
            if (c2.fenced && new_block_ && c2.start_line_number == line_number_ && c2.line_count == 0) {
                count_line(container_);  // the opening fence
                break;
            }
            add_line(container_);
            if (c2.fenced || !blank_)
                count_line(container_);
            else if (marker_block_ >= 0)
                count_line(marker_block_);
            break;
        case BlockType::HtmlBlock:
            add_line(container_);
            count_line(container_);
            if (c2.html_kind <= 5 &&
                html_block_end(src_.substr(first_nonspace_, line_content_end_ - first_nonspace_), c2.html_kind)) {
                finalize(container_);
                container_ = c2.parent;
            }
            break;
        case BlockType::Table:
            if (!blank_) {
                advance_offset(int(first_nonspace_ - offset_), false);
                add_line(container_);
                count_line(container_);
            }
            break;
        case BlockType::Heading:
        case BlockType::Rule:
            if (c2.type == BlockType::Heading && !c2.setext)
                add_atx_content(c2);
            count_line(container_);
            break;
        default:
            if (blank_) {
                if (marker_block_ >= 0)
                    count_line(marker_block_);
            } else if (accepts_lines(c2.type)) {
                advance_offset(int(first_nonspace_ - offset_), false);
                add_line(container_);
                count_line(container_);
            } else {
                container_ = add_child(container_, BlockType::Paragraph, first_nonspace_);
                advance_offset(int(first_nonspace_ - offset_), false);
                add_line(container_);
                count_line(container_);
            }
            break;
    }
}

// Content of an ATX heading: trimmed, closing sequence removed.
void BlockParser::add_atx_content(Block& heading) {
    std::size_t s = std::max(first_nonspace_, offset_), e = line_content_end_;
    while (e > s && is_space_or_tab(src_[e - 1]))
        --e;
    std::size_t h = e;
    while (h > s && src_[h - 1] == '#')
        --h;
    if (h < e && (h == s || is_space_or_tab(src_[h - 1]))) {
        e = h;
        while (e > s && is_space_or_tab(src_[e - 1]))
            --e;
    }
    lines_.push_back({s, e, 0});
    heading.line_count++;
}

// The next line starts from the container, unless it is closed: headings and rules take one
// line only.
void BlockParser::settle_tip() {
    tip_ = container_;
    if (blocks_[tip_].type == BlockType::Heading && blocks_[tip_].open) {
        finalize(tip_);
        tip_ = blocks_[tip_].parent;
    } else if (blocks_[tip_].type == BlockType::Rule) {
        blocks_[tip_].open = false;
        tip_ = blocks_[tip_].parent;
    } else if (!blocks_[tip_].open) {
        tip_ = blocks_[tip_].parent;
    }
}

// A delimiter row under a paragraph turns the paragraph's last line into a table header.
bool BlockParser::try_table(std::int32_t& container) {
    Block& para = blocks_[container];
    if (para.line_count == 0)
        return false;
    if (!parse_delimiter_row(src_, first_nonspace_, line_content_end_, cells_, aligns_))
        return false;
    // A pipe must appear in the header or the delimiter row.
    const Line& header = lines_[para.first_line + para.line_count - 1];
    std::size_t hs = header.start, he = header.end;
    bool pipe = false;
    for (std::size_t i = first_nonspace_; i < line_content_end_ && !pipe; ++i)
        pipe = src_[i] == '|';
    std::size_t delimiter_cells = cells_.size();
    split_row(src_, hs, he, cells_);
    for (std::size_t i = hs; i < he && !pipe; ++i)
        pipe = src_[i] == '|';
    if (!pipe || cells_.size() != delimiter_cells)
        return false;
    std::int32_t table;
    std::size_t header_line = para.first_line + para.line_count - 1;
    if (para.line_count == 1) {
        table = container;
        Block& t = blocks_[table];
        t.type = BlockType::Table;
        t.start = header.start;
    } else {
        // The lines before the header stay a paragraph of their own.
        Line head = lines_[header_line];
        para.line_count--;
        std::int32_t parent = para.parent;
        para.end = lines_[header_line - 1].end;
        finalize(container);
        table = add_child(parent, BlockType::Table, head.start);
        // Move the header line to be the table's first line.
        lines_.push_back(head);
        blocks_[table].first_line = std::uint32_t(lines_.size() - 1);
        blocks_[table].line_count = 1;
    }
    Block& t = blocks_[table];
    t.table = std::uint32_t(tables_.size());
    tables_.push_back(aligns_);
    t.open = true;
    advance_offset(int(line_content_end_ - offset_), false);
    count_line(table);
    container = table;
    return true;
}

void BlockParser::check_alert(std::int32_t index) {
    Block& b = blocks_[index];
    if (!ctx_.options.alerts || b.parent < 0)
        return;
    Block& quote = blocks_[b.parent];
    if (quote.type != BlockType::BlockQuote || quote.first_child != index || quote.alert != Alert::None ||
        b.line_count == 0)
        return;
    const Line& first = lines_[b.first_line];
    std::size_t s = first.start, e = first.end;
    while (e > s && is_blank_char(src_[e - 1]))
        --e;
    std::string_view line = src_.substr(s, e - s);
    static constexpr std::pair<std::string_view, Alert> KINDS[] = {
        {"[!note]", Alert::Note}, {"[!tip]", Alert::Tip}, {"[!important]", Alert::Important},
        {"[!warning]", Alert::Warning}, {"[!caution]", Alert::Caution},
    };
    for (auto [name, alert] : KINDS) {
        if (line.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = ascii_lower(line[i]) == name[i];
        if (same) {
            quote.alert = alert;
            b.first_line++;
            b.line_count--;
            if (b.line_count > 0)
                b.start = lines_[b.first_line].start;
            return;
        }
    }
}

void BlockParser::finalize_paragraph(std::int32_t index) {
    check_alert(index);
    Block& b = blocks_[index];
    if (b.line_count == 0) {
        b.type = BlockType::Removed;
        b.open = false;
        return;
    }
    if (src_[lines_[b.first_line].start] != '[')
        return;
    std::string_view content = leaf_.of(b, lines_, src_);
    std::size_t used = parse_reference_definitions(ctx_, content, leaf_.spans());
    if (used == 0)
        return;
    // Drop the lines the definitions took (definitions end at line ends).
    std::uint32_t dropped = 0;
    for (std::size_t taken = 0; dropped < b.line_count; ++dropped) {
        const Line& l = lines_[b.first_line + dropped];
        taken += l.end - l.start;
        if (taken > used)
            break;
    }
    b.first_line += dropped;
    b.line_count -= dropped;
    bool blank = true;
    for (std::uint32_t i = 0; i < b.line_count && blank; ++i) {
        const Line& l = lines_[b.first_line + i];
        for (std::size_t k = l.start; k < l.end && blank; ++k)
            blank = is_blank_char(src_[k]);
    }
    if (b.line_count == 0 || blank) {
        b.type = BlockType::Removed;
        b.open = false;
        return;
    }
    b.start = lines_[b.first_line].start;
}

void BlockParser::finalize_list(Block& list) {
    list.tight = true;
    for (std::int32_t item = list.first_child; item >= 0; item = blocks_[item].next) {
        if (blocks_[item].last_line_blank && blocks_[item].next >= 0) {
            list.tight = false;
            return;
        }
        for (std::int32_t sub = blocks_[item].first_child; sub >= 0; sub = blocks_[sub].next) {
            if (blocks_[sub].type == BlockType::Removed)
                continue;
            if (blocks_[item].next >= 0 || blocks_[sub].next >= 0) {
                // Does `sub` end with a blank line (looking into nested lists and items)?
                for (std::int32_t cur = sub; cur >= 0;) {
                    if (blocks_[cur].last_line_blank) {
                        list.tight = false;
                        return;
                    }
                    BlockType t = blocks_[cur].type;
                    cur = (t == BlockType::List || t == BlockType::Item) ? blocks_[cur].last_child : -1;
                }
            }
        }
    }
}

void BlockParser::finalize(std::int32_t index) {
    Block& b = blocks_[index];
    if (!b.open)
        return;
    b.open = false;
    switch (b.type) {
        case BlockType::Paragraph:
            finalize_paragraph(index);
            break;
        case BlockType::CodeBlock:
            if (!b.fenced) {
                // Trailing blank lines are not code.
                while (b.line_count > 0) {
                    const Line& l = lines_[b.first_line + b.line_count - 1];
                    bool blank = true;
                    for (std::size_t k = l.start; k < l.end && blank; ++k)
                        blank = is_blank_char(src_[k]);
                    if (!blank)
                        break;
                    b.line_count--;
                }
            }
            break;
        case BlockType::List:
            finalize_list(b);
            break;
        default:
            break;
    }
}

Parsed run_parse(std::string_view text, const Options& options, const Resolver& resolver,
                 const std::function<void(const Parsed&)>* ready,
                 const std::function<void(std::span<const Event>)>* each) {
    Parsed out;
    Context ctx{text, options, resolver, out, {}, {}, {}, {}, {}, false, {}, ready, each};
    ctx.has_nul = !text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr;
    for (const auto& label : options.known_footnotes)
        ctx.footnotes.insert(normalize_label(label));
    if (block_buffers.size() == block_buffers_in_use)
        block_buffers.push_back(std::make_unique<BlockBuffers>());
    struct Release {
        BlockBuffers& buffers;
        ~Release() {
            buffers.release();
            --block_buffers_in_use;
        }
    };
    Release release{*block_buffers[block_buffers_in_use++]};
    if (each)
        out.events.swap(release.buffers.events);
    BlockParser parser(ctx, release.buffers);
    parser.run();
    if (each)
        out.events.swap(release.buffers.events);
    return out;
}

}  // namespace

Parsed parse(std::string_view text, const Options& options, const Resolver& resolver) {
    return run_parse(text, options, resolver, nullptr, nullptr);
}

void parse_each(std::string_view text, const Options& options, const Resolver& resolver,
                const std::function<void(const Parsed&)>& ready,
                const std::function<void(std::span<const Event>)>& each) {
    run_parse(text, options, resolver, &ready, &each);
}

}  // namespace morv::markdown
