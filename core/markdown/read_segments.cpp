// Cutting a text into top-level blocks: groups of events, their source ranges, the text between
// blocks, and the raw fallback of what the model cannot hold.
#include <algorithm>
#include <optional>

#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

using markdown::EventKind;
using markdown::Tag;

// One byte past the start of the first character in [start, end) that is not white space, or end.
std::size_t content_start_past(std::string_view text, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end;) {
        utf8::Decoded d = utf8::decode(text, i);
        if (!is_white(d.cp))
            return i + 1;
        i += d.size;
    }
    return end;
}

bool is_container_tag(Tag tag) {
    return tag == Tag::BlockQuote || tag == Tag::List || tag == Tag::Item || tag == Tag::FootnoteDefinition;
}

bool is_start_of(const markdown::Event& e, Tag tag) { return e.kind == EventKind::Start && e.tag == tag; }

bool is_gap_blank(char c) { return c == '\n' || c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// What ends a paragraph or a link definition: a line of spaces and tabs only ("\v" is text).
bool is_blank_line_char(char c) { return c == '\n' || c == ' ' || c == '\t'; }

BlockKind raw_markdown(std::string_view source) {
    return BlockKind::FencedEmbed{"raw-markdown", std::string(source)};
}

struct Segmenter {
    const TextEvents& te;
    bool settle;
    bool figures;
    bool shortcuts;  // see Settling
    std::size_t shift;  // offset of te.text in the text given to parse_blocks
    std::size_t limit;  // length of the real text (without an appended line feed)
    std::vector<Segment>& out;
    // When set, each segment is handed over once the next one is known not to take it in (see
    // joins_block_before), so that `out` holds at most one.
    const std::function<void(Segment&&)>* each = nullptr;
    std::size_t previous_end = 0;
    std::size_t first = out.size();  // out's first segment of this text
    std::size_t next_definition = 0;  // the first definition span not before `searched_from`
    std::size_t searched_from = 0;
    Settling settling{te, chain_has_links(&te.scope), shortcuts, {}, {}};

    std::string_view text() const { return te.text; }

    // Made in place in `out`: a block's kind is moved once on its way to the document.
    void add(BlockKind&& kind, ByteRange range) {
        std::size_t start = std::min(range.start, limit);
        std::size_t end = std::min(range.end, limit);
        if (each && !out.empty()) {
            (*each)(std::move(out.back()));
            out.pop_back();
        }
        out.emplace_back(std::move(kind), start + shift, end + shift);
        previous_end = range.end;
    }

    // Non-blank lines between blocks become raw-markdown blocks, one per run of lines.
    void gap_blocks(std::size_t to) {
        std::string_view t = text();
        std::size_t at = previous_end;
        // Most gaps are the line endings between two blocks: blank lines hold no block.
        bool line_feeds_only = true;
        for (std::size_t i = at; i < to && line_feeds_only; ++i)
            line_feeds_only = t[i] == '\n';
        if (line_feeds_only)
            return;
        std::optional<std::size_t> run_start;
        std::size_t run_end = 0;
        auto flush = [&] {
            if (!run_start)
                return;
            std::size_t s = *run_start, e = run_end;
            while (s < e && is_gap_blank(t[s]))
                ++s;
            while (e > s && is_gap_blank(t[e - 1]))
                --e;
            run_start.reset();
            if (s == e)
                return;
            ByteRange range = source_range(t, {s, e}, previous_end);
            add(raw_markdown(t.substr(s, e - s)), range);
        };
        while (at < to) {
            std::size_t nl = t.find('\n', at);
            std::size_t line_end = nl == std::string_view::npos || nl >= to ? to : nl + 1;
            std::string_view line = t.substr(at, line_end - at);
            bool blank = std::ranges::all_of(line, is_blank_line_char);
            if (blank) {
                flush();
            } else {
                if (!run_start)
                    run_start = at;
                run_end = line_end;
            }
            at = line_end;
        }
        flush();
    }

    bool reads_alone_as(EventSpan group, const std::string& candidate) const {
        bool same = false;
        with_events(candidate + "\n", &te.scope, [&](const TextEvents& again) { same = same_events(group, again.events); });
        return same;
    }

    // Raw Markdown is its own text and must read alone as it read in place. A block that goes on
    // from the one before may not: a table takes its header from the last line of a paragraph
    // ("+" alone is an empty list item), a paragraph goes on after a link definition ("[^n]:"
    // there is text, alone a note). Such a raw block takes in the block it continues.
    bool joins_block_before(EventSpan group, ByteRange source, const std::string& raw, std::size_t first) const {
        if (out.size() <= first)
            return false;
        const BlockKind& before = out.back().kind;
        if (before.is<BlockKind::FootnoteDefinition>() || before.is<BlockKind::FootnoteContainer>())
            return false;  // a note stays addressable; the writer parts it from what follows

        std::size_t before_end = out.back().end - shift;
        if (before_end > source.start)
            return false;
        std::string_view between = text().substr(before_end, source.start - before_end);
        if (std::ranges::count(between, '\n') != 1 || !std::ranges::all_of(between, is_gap_blank))
            return false;
        return !reads_alone_as(group, raw);
    }

    // The raw source of a group that falls back: its text without trailing blanks, de-indented
    // only where that reads the same.
    std::string fallback_source(EventSpan group, ByteRange range) const {
        std::string_view raw = trim_blank_end(text().substr(range.start, range.end - range.start));
        std::size_t e = 0;
        while (e < raw.size() && (raw[e] == ' ' || raw[e] == '\t'))
            ++e;
        bool paragraph = group.front().kind == EventKind::Start && group.front().tag == Tag::Paragraph;
        // A note falls back when its children would move; de-indented they would move again.
        if (group.front().kind == EventKind::Start && group.front().tag == Tag::FootnoteDefinition)
            return std::string(raw);
        if (raw.substr(e).starts_with('<') || paragraph)
            return std::string(raw.substr(e));
        if (e == 0)
            return std::string(raw);
        auto reads_same = [&](const std::string& candidate) { return reads_alone_as(group, candidate); };
        std::string whole(raw.substr(e));
        if (reads_same(whole))
            return whole;
        std::size_t n = 0;
        while (n < raw.size() && raw[n] == ' ')
            ++n;
        std::string lines;
        for (std::size_t at = 0; at <= raw.size();) {
            std::size_t nl = raw.find('\n', at);
            std::string_view line = raw.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
            std::size_t drop = 0;
            while (drop < n && drop < line.size() && line[drop] == ' ')
                ++drop;
            if (at > 0)
                lines.push_back('\n');
            lines.append(line.substr(drop));
            if (nl == std::string_view::npos)
                break;
            at = nl + 1;
        }
        if (reads_same(lines))
            return lines;
        return std::string(raw);
    }

    void group(EventSpan group) {
        ByteRange range = event_range(text(), group);
        bool definitions = false;
        std::size_t range_end = range.end;
        // A link definition the parser holds inside a note stays there, after its last child
        // too: split out it would come back as a block after the note, which the writer could
        // not put back inside (a list has no blocks inside, and keeps them after it).
        if (is_start_of(group.front(), Tag::FootnoteDefinition))
            range_end = std::max(range_end, group.front().end);
        // Groups come in the text's order: the definitions are searched on from the last group's.
        const std::vector<ByteRange>& spans = te.definition_spans;
        if (range.start < searched_from)
            next_definition = std::size_t(std::ranges::lower_bound(spans, range.start, {}, &ByteRange::start) - spans.begin());
        while (next_definition < spans.size() && spans[next_definition].start < range.start)
            ++next_definition;
        searched_from = range.start;
        for (std::size_t k = next_definition; k < spans.size() && spans[k].start < range_end; ++k) {
            definitions = true;
            range.end = std::max(range.end, spans[k].end);
        }
        range.start = std::max(range.start, previous_end);
        range.end = std::max(range.end, range.start);
        ByteRange source = source_range(text(), range, previous_end);

        Built built = definitions ? Built::fallback()
                                  : build_block(text(), group, figures, te.scope, settle ? &settling : nullptr);
        if (built.state == Built::State::Unsettled)
            built = Built::fallback();
        if (built.state == Built::State::Nothing)
            return;
        gap_blocks(source.start);
        if (built.state == Built::State::Fallback) {
            std::string raw = fallback_source(group, source);
            if (joins_block_before(group, source, raw, first)) {
                source.start = out.back().start - shift;
                out.pop_back();
                std::string_view joined = trim_blank_end(text().substr(source.start, source.end - source.start));
                raw = std::string(joined.substr(std::min(joined.find_first_not_of(" \t"), joined.size())));
            }
            built.kind = raw_block(std::move(raw), group, te.scope);
        }
        add(std::move(built.kind), source);
    }

    void finish() { gap_blocks(text().size()); }
};

// A Segmenter over the groups as the parser hands them over.
struct SegmentReader final : GroupReader {
    bool settle, figures, shortcuts;
    std::size_t shift, limit;
    std::vector<Segment>& out;
    const std::function<void(Segment&&)>* each;
    std::optional<Segmenter> segmenter;

    SegmentReader(bool settle, bool figures, bool shortcuts, std::size_t shift, std::size_t limit,
                  std::vector<Segment>& out, const std::function<void(Segment&&)>* each)
        : settle(settle), figures(figures), shortcuts(shortcuts), shift(shift), limit(limit), out(out), each(each) {}

    void begin(const TextEvents& te) override {
        // One segment per group, and room for the gaps between: reserved at once, so that a
        // large read does not hold the list twice while it grows.
        if (!each)
            out.reserve(out.size() + te.groups + te.groups / 8 + 4);
        segmenter.emplace(Segmenter{te, settle, figures, shortcuts, shift, limit, out, each});
    }
    void group(EventSpan events) override { segmenter->group(events); }
    void end() override { segmenter->finish(); }
};

}  // namespace

ByteRange event_range(std::string_view text, EventSpan group) {
    const markdown::Event& first = group.front();
    ByteRange range{first.start, first.end};
    if (first.kind != EventKind::Start || (first.tag != Tag::List && first.tag != Tag::FootnoteDefinition))
        return range;
    std::size_t content_end = content_start_past(text, first.start, first.end);
    for (const markdown::Event& e : group.subspan(1)) {
        std::size_t at = e.end;
        if (e.kind == EventKind::Start && is_container_tag(e.tag))
            at = std::min(content_start_past(text, e.start, e.end), e.end);
        else if (e.kind == EventKind::End && is_container_tag(e.tag))
            at = e.start;
        content_end = std::max(content_end, at);
    }
    std::size_t end = std::min(first.end, content_end);
    if (end > 0 && text[end - 1] != '\n') {
        std::size_t nl = text.find('\n', end);
        end = nl == std::string_view::npos ? first.end : std::min(first.end, nl + 1);
    }
    // Indented and blank lines that follow still belong to the construct.
    while (end < first.end) {
        std::size_t nl = text.find('\n', end);
        std::size_t line_end = nl == std::string_view::npos ? first.end : std::min(first.end, nl + 1);
        std::string_view line = text.substr(end, line_end - end);
        if (line.empty() || (line[0] != ' ' && line[0] != '\t' && line[0] != '\n') || unicode::trim_white_space(line).starts_with('['))
            break;
        end = line_end;
    }
    range.end = end;
    return range;
}

ByteRange source_range(std::string_view text, ByteRange range, std::size_t previous_end) {
    std::size_t start = range.start;
    std::size_t line_start = previous_end;
    if (start > previous_end) {
        std::size_t nl = text.rfind('\n', start - 1);
        if (nl != std::string_view::npos && nl >= previous_end)
            line_start = nl + 1;
    }
    // Most blocks begin their line: nothing stands before them to look at.
    if (line_start < start && unicode::trim_white_space(text.substr(line_start, start - line_start)).empty())
        start = line_start;
    std::size_t end = std::max(range.end, start);
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n'))
        --end;
    std::size_t after = end;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t'))
        ++after;
    if (after == text.size() || text[after] == '\n')
        end = after;
    return {start, end};
}

std::optional<std::size_t> front_matter_end(std::string_view text) {
    std::string_view opener;
    if (text.starts_with("---\n"))
        opener = "---";
    else if (text.starts_with("+++\n"))
        opener = "+++";
    else
        return std::nullopt;
    std::size_t at = 4;
    for (std::size_t line_number = 0; at < text.size(); ++line_number) {
        std::size_t nl = text.find('\n', at);
        std::size_t line_end = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view trimmed = unicode::trim_white_space_end(text.substr(at, line_end - at));
        if (trimmed.empty())
            return std::nullopt;
        if (line_number > 0 && (trimmed == opener || (opener == "---" && trimmed == "...")))
            return line_end;
        at = line_end;
    }
    return std::nullopt;
}

namespace {

std::vector<Segment> read_blocks(std::string_view text, const LabelScope& scope, bool settle, bool figures,
                                 bool shortcuts, const std::function<void(Segment&&)>* each = nullptr) {
    std::vector<Segment> out;
    std::size_t shift = 0;
    if (std::optional<std::size_t> end = front_matter_end(text)) {
        std::string_view matter = trim_blank_end(text.substr(0, *end));
        Segment segment{raw_markdown(matter), 0, matter.size()};
        if (each)
            (*each)(std::move(segment));
        else
            out.push_back(std::move(segment));
        shift = *end;
    }
    std::string_view rest = text.substr(shift);
    std::string padded;
    if (rest.empty() || rest.back() != '\n') {
        padded.reserve(rest.size() + 1);
        padded.append(rest);
        padded.push_back('\n');
        rest = padded;
    }
    std::size_t limit = text.size() - shift;
    SegmentReader reader(settle, figures, shortcuts, shift, limit, out, each);
    with_event_groups(rest, &scope, reader);
    if (each) {
        for (Segment& segment : out)
            (*each)(std::move(segment));
        out.clear();
    }
    return out;
}

}  // namespace

std::vector<Segment> parse_blocks(std::string_view text, const LabelScope& scope, bool settle, bool figures) {
    return read_blocks(text, scope, settle, figures, true);
}

void parse_blocks_each(std::string_view text, const LabelScope& scope, bool settle, bool figures,
                       const std::function<void(Segment&&)>& each) {
    read_blocks(text, scope, settle, figures, true, &each);
}

std::vector<Segment> parse_blocks_settled_in_full(std::string_view text, const LabelScope& scope, bool figures) {
    return read_blocks(text, scope, true, figures, false);
}

}  // namespace morv
