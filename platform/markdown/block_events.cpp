// The emission: once the whole text is read, the packed blocks are read back once, in order,
// and each becomes its events; each leaf's inline content is parsed as it comes.
#include "platform/markdown/detail/block_phases.hpp"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>

namespace morv::markdown::detail {

namespace {

// How much of the text after a leaf is fetched ahead while the leaf's events are written.
constexpr std::size_t PREFETCH_BYTES = 1024;
// A parse handed over block by block hands the blocks over once they hold this many events:
// few enough to stay in cache until read, enough that parser and reader do not take turns at
// every block.
constexpr std::size_t EVENTS_HANDED_OVER = 2048;

class EventWriter {
public:
    EventWriter(Context& ctx, BlockBuffers& buffers, std::span<const std::vector<Align>> tables, bool has_cr)
        : ctx_(ctx), src_(ctx.source), open_(buffers.blocks), lines_(buffers.lines), packed_(buffers.packed),
          tables_(tables), has_cr_(has_cr) {}

    void emit();

private:
    Context& ctx_;
    std::string_view src_;
    // The block phase's tree is empty by now: its room holds the containers open while the
    // packed blocks are read back.
    PodVector<Block>& open_;
    PodVector<Line>& lines_;  // each packed block's lines, as it is read back
    PackedBlocks& packed_;
    std::span<const std::vector<Align>> tables_;
    bool has_cr_;
    std::vector<Cell> cells_;
    LeafText leaf_;

    void fill_container_event(Block& b, Event& e);
    // A leaf's events, its lines in lines_; `task_item` is the item whose task marker goes in
    // this paragraph, if any.
    void emit_leaf(const Block& b, bool tight, const Block* task_item);
    void emit_table(const Block& b);
    // A code or HTML block's lines as events of `kind`; code reads its line endings as "\n".
    void emit_lines(const Block& b, EventKind kind, bool code);
    // A code or HTML line's text when it is the source's own bytes (no columns of a split tab,
    // no NUL, ending in a line feed); empty otherwise.
    std::string_view source_line_text(const Line& l) const {
        if (l.spaces != 0 || l.end <= l.start)
            return {};
        // A line ends at a line ending or at the end of the text: without a CR anywhere, only
        // the last line can lack the line feed, and the text need not be read again to know.
        if (!has_cr_ && !ctx_.has_nul && (l.end < src_.size() || src_.back() == '\n'))
            return src_.substr(l.start, l.end - l.start);
        if (src_[l.end - 1] != '\n' || (l.end - l.start >= 2 && src_[l.end - 2] == '\r'))
            return {};
        std::string_view own = src_.substr(l.start, l.end - l.start);
        if (ctx_.has_nul && std::memchr(own.data(), '\0', own.size()) != nullptr)
            return {};
        return own;
    }

    [[gnu::always_inline]] Event& push(EventKind kind, std::size_t start, std::size_t end) {
        return append_event(ctx_.out.events, ctx_.room, kind, start, end);
    }
};

}  // namespace

std::string_view LeafText::of(const Block& b, const PodVector<Line>& all_lines, std::string_view src) {
    pieces.clear();
    if (b.line_count == 0)
        return {};
    // Lines that follow one another in the source (no container prefix or indentation between
    // them) are the source's own bytes: one piece, no copy.
    const Line* lines = all_lines.data() + b.first_line;
    bool contiguous = true;
    for (std::uint32_t i = 1; i < b.line_count && contiguous; ++i)
        contiguous = lines[i].start == lines[i - 1].end;
    if (contiguous) {
        std::size_t start = lines[0].start, end = lines[b.line_count - 1].end;
        pieces.push_back({0, start, end - start});
        return src.substr(start, end - start);
    }
    joined.clear();
    for (std::uint32_t i = 0; i < b.line_count; ++i) {
        const Line& l = lines[i];
        pieces.push_back({joined.size(), l.start, l.end - l.start});
        joined.append(src.substr(l.start, l.end - l.start));
    }
    return joined;
}

void EventWriter::emit_leaf(const Block& b, bool tight, const Block* task_item) {
    switch (b.type) {
        case BlockType::Paragraph: {
            std::size_t start = b.start;
            if (task_item)
                start = std::min(start, task_item->task_start);
            if (!tight) {
                auto& e = push(EventKind::Start, start, b.end);
                e.tag = Tag::Paragraph;
            }
            if (task_item) {
                auto& m = push(EventKind::TaskListMarker, task_item->task_start, task_item->task_start + 3);
                m.checked = task_item->task_checked;
            }
            std::string_view content = leaf_.of(b, lines_, src_);
            parse_inlines(ctx_, content, leaf_.spans());
            if (!tight) {
                auto& e = push(EventKind::End, start, b.end);
                e.tag = Tag::Paragraph;
            }
            break;
        }
        case BlockType::Heading: {
            auto& s = push(EventKind::Start, b.start, b.end);
            s.tag = Tag::Heading;
            s.level = b.level;
            std::string_view content = leaf_.of(b, lines_, src_);
            parse_inlines(ctx_, content, leaf_.spans());
            auto& e = push(EventKind::End, b.start, b.end);
            e.tag = Tag::Heading;
            e.level = b.level;
            break;
        }
        case BlockType::CodeBlock: {
            std::string_view info;
            if (b.fenced && b.label_length > 0) {
                info = ctx_.unescaped(src_.substr(b.label_start, b.label_length));
            }
            auto& s = push(EventKind::Start, b.start, b.end);
            s.tag = Tag::CodeBlock;
            s.fenced = b.fenced;
            s.text = info;
            emit_lines(b, EventKind::Text, true);
            auto& e = push(EventKind::End, b.start, b.end);
            e.tag = Tag::CodeBlock;
            e.fenced = b.fenced;
            e.text = info;
            break;
        }
        case BlockType::HtmlBlock: {
            auto& s = push(EventKind::Start, b.start, b.end);
            s.tag = Tag::HtmlBlock;
            emit_lines(b, EventKind::Html, false);
            auto& e = push(EventKind::End, b.start, b.end);
            e.tag = Tag::HtmlBlock;
            break;
        }
        case BlockType::Rule:
            push(EventKind::Rule, b.start, b.end);
            break;
        case BlockType::Table:
            emit_table(b);
            break;
        default:
            break;
    }
}

void EventWriter::emit_lines(const Block& b, EventKind kind, bool code) {
    for (std::uint32_t i = 0; i < b.line_count; ++i) {
        const Line& l = lines_[b.first_line + i];
        // Most lines are their own bytes: no tab split, no NUL, a line feed at the end.
        if (std::string_view own = source_line_text(l); !own.empty()) {
            auto& t = push(kind, std::max(l.start, b.start), l.end);
            t.text = own;
            continue;
        }
        std::string& line = ctx_.scratch;
        line.clear();
        line.append(l.spaces, ' ');
        std::size_t ls = l.start + (l.spaces ? 1 : 0);
        append_literal(line, src_.substr(ls, l.end - ls));
        if (code && line.size() >= 2 && line.back() == '\n' && line[line.size() - 2] == '\r') {
            line.pop_back();
            line.back() = '\n';
        } else if (code && !line.empty() && line.back() == '\r') {
            line.back() = '\n';
        } else if (l.end == src_.size() && (line.empty() || line.back() != '\n')) {
            line.push_back('\n');
        }
        auto& t = push(kind, std::max(l.start, b.start), l.end);
        t.text = ctx_.out.keep(line);
    }
}

void EventWriter::emit_table(const Block& b) {
    std::span<const Align> aligns = ctx_.out.keep(std::span<const Align>(tables_[b.table]));
    const EventDetail* detail = ctx_.out.keep(EventDetail{{}, {}, {}, aligns, std::nullopt});
    auto& s = push(EventKind::Start, b.start, b.end);
    s.tag = Tag::Table;
    s.detail = detail;
    std::size_t columns = aligns.size();
    for (std::uint32_t r = 0; r < b.line_count; ++r) {
        const Line& l = lines_[b.first_line + r];
        Tag row_tag = r == 0 ? Tag::TableHead : Tag::TableRow;
        std::size_t row_end = l.end;
        auto& rs = push(EventKind::Start, l.start, row_end);
        rs.tag = row_tag;
        std::size_t content_end = l.end;
        while (content_end > l.start && is_line_end(src_[content_end - 1]))
            --content_end;
        std::vector<Cell>& cells = cells_;
        cells.clear();
        split_row(src_, l.start, content_end, cells);
        if (cells.size() > columns)
            cells.resize(columns);
        for (auto cell : cells) {
            auto& cs = push(EventKind::Start, cell.start, cell.end);
            cs.tag = Tag::TableCell;
            // "\|" loses its backslash before the cell's inline parsing.
            leaf_.joined.clear();
            leaf_.pieces.clear();
            std::size_t run = cell.start;
            for (std::size_t k = cell.start; k < cell.end; ++k) {
                if (src_[k] == '\\' && k + 1 < cell.end && src_[k + 1] == '|') {
                    if (k > run) {
                        leaf_.pieces.push_back({leaf_.joined.size(), run, k - run});
                        leaf_.joined.append(src_.substr(run, k - run));
                    }
                    run = k + 1;
                    ++k;
                }
            }
            std::string_view content;
            if (run == cell.start) {
                // No "\|": the cell's own bytes.
                content = src_.substr(cell.start, cell.end - cell.start);
                leaf_.pieces.push_back({0, cell.start, cell.end - cell.start});
            } else {
                if (cell.end > run) {
                    leaf_.pieces.push_back({leaf_.joined.size(), run, cell.end - run});
                    leaf_.joined.append(src_.substr(run, cell.end - run));
                }
                content = leaf_.joined;
            }
            parse_inlines(ctx_, content, leaf_.spans());
            auto& ce = push(EventKind::End, cell.start, cell.end);
            ce.tag = Tag::TableCell;
        }
        auto& re = push(EventKind::End, l.start, row_end);
        re.tag = row_tag;
    }
    auto& e = push(EventKind::End, b.start, b.end);
    e.tag = Tag::Table;
    e.detail = detail;
}

void EventWriter::emit() {
    // About one event per 15 bytes of prose, 13 or 14 in READMEs; room that is not written
    // takes no memory. Handed over as it goes, the list holds a batch of top-level blocks'
    // events at a time.
    reserve_events(ctx_.out.events, ctx_.each ? 2 * EVENTS_HANDED_OVER : src_.size() / 12 + 16);
    ctx_.room.text_size = ctx_.each ? 0 : src_.size();
    ctx_.room.step = std::clamp<std::size_t>(src_.size() / 4 + 16, 16, EVENT_ROOM_STEP);
    // The room is used again from its start, made default events again as it was first made.
    auto hand_over = [&](std::size_t least) {
        Event* first = ctx_.out.events.data();
        std::size_t used = ctx_.room.next ? std::size_t(ctx_.room.next - first) : 0;
        if (used == 0 || used < least)
            return;
        (*ctx_.each)(std::span<const Event>(first, used));
        std::fill_n(first, used, Event{});
        ctx_.room.next = first;
    };
    // Pre-order with depths: a block's parent is the open container one level up, and the
    // containers deeper than that are finished. blocks_ is free now: it holds those open.
    PodVector<Block>& open = open_;
    open.clear();
    auto close_innermost = [&] {
        Block& up = open.back();
        Event& e = push(EventKind::End, up.start, up.end);
        fill_container_event(up, e);
        open.pop_back();
    };
    Block b;
    std::size_t fetched = 0;  // the text is fetched ahead up to here
    while (packed_.next(b, lines_)) {
        auto depth = std::size_t(b.depth);
        check(depth >= 1 && depth - 1 <= open.size(), "a packed block comes after its parent");
        while (open.size() >= depth)
            close_innermost();
        if (depth == 1 && ctx_.each)
            hand_over(EVENTS_HANDED_OVER);
        Block* parent = open.size() ? &open.back() : nullptr;
        bool first_child = parent && !parent->emitted_child;
        if (parent)
            parent->emitted_child = true;
        if (!is_container(b.type)) {
            bool tight = false;
            const Block* task_item = nullptr;
            if (b.type == BlockType::Paragraph && parent && parent->type == BlockType::Item) {
                tight = open[open.size() - 2].tight;
                if (parent->has_task && parent->task_in_paragraph && first_child)
                    task_item = parent;
            }
            // The text was read long ago, by the block phase: ask for what follows this leaf,
            // where the next leaves are, while this one is parsed; each part of it once.
            std::size_t stop = std::min(src_.size(), b.end + PREFETCH_BYTES);
            for (fetched = std::max(fetched, b.end); fetched < stop; fetched += 64)
                __builtin_prefetch(src_.data() + fetched);
            emit_leaf(b, tight, task_item);
            continue;
        }
        Event& s = push(EventKind::Start, b.start, b.end);
        fill_container_event(b, s);
        if (b.type == BlockType::Item && b.has_task && !b.task_in_paragraph) {
            auto& m = push(EventKind::TaskListMarker, b.task_start, b.task_start + 3);
            m.checked = b.task_checked;
        }
        b.emitted_child = false;
        open.push_back(b);
    }
    while (open.size() > 0)
        close_innermost();
    if (ctx_.each)
        hand_over(0);
    finish_events(ctx_.out.events, ctx_.room);
}

// The tag and payload of a container's Start or End.
void EventWriter::fill_container_event(Block& b, Event& e) {
    e.tag = b.type == BlockType::BlockQuote ? Tag::BlockQuote
            : b.type == BlockType::List     ? Tag::List
            : b.type == BlockType::Item     ? Tag::Item
                                            : Tag::FootnoteDefinition;
    e.alert = b.alert;
    if (b.type == BlockType::List && b.ordered) {
        if (!b.detail)
            b.detail = ctx_.out.keep(EventDetail{{}, {}, {}, {}, b.list_start});
        e.detail = b.detail;
    }
    if (b.type == BlockType::FootnoteDef)
        e.text = ctx_.stable(src_.substr(b.label_start, b.label_length));
}

void reserve_events(std::vector<Event>& events, std::size_t count) {
    if (count <= events.capacity())
        return;
    // The room is advised before the events move in: the move is the first write to it.
    std::vector<Event> grown;
    grown.reserve(count);
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HUGE_PAGE = 2 << 20;
    auto from = (reinterpret_cast<std::uintptr_t>(grown.data()) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    auto to = reinterpret_cast<std::uintptr_t>(grown.data() + grown.capacity()) & ~(HUGE_PAGE - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    grown.insert(grown.end(), events.begin(), events.end());
    events.swap(grown);
}

void write_events(Context& ctx, BlockBuffers& buffers, std::span<const std::vector<Align>> tables, bool has_cr) {
    EventWriter(ctx, buffers, tables, has_cr).emit();
}

}  // namespace morv::markdown::detail
