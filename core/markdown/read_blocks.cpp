// Blocks from the events of one top-level group. The model is narrower than Markdown; what it
// cannot hold is reported as a fallback and read as raw Markdown by the caller.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/model/label.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

using markdown::Event;
using markdown::EventKind;
using markdown::Tag;

bool is_start(const Event& e, Tag tag) { return e.kind == EventKind::Start && e.tag == tag; }

// Whether a note's child kept as `source` reads as the same events where the writer puts it back:
// alone in a note, every line four columns in. The lines were cut from their own columns, and a
// tab or an indentation measured from where the note started can mean something else there.
bool reads_same_in_note(std::string_view label, std::string_view source, EventSpan child, const LabelScope& scope) {
    std::string written = "[^" + std::string(label) + "]:";
    for (std::size_t at = 0; at <= source.size();) {
        std::size_t nl = source.find('\n', at);
        std::string_view line = source.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        written += line.empty() ? "\n" : "\n    ";
        written += line;
        if (nl == std::string_view::npos)
            break;
        at = nl + 1;
    }
    written += '\n';
    bool same = false;
    with_events(written, &scope, [&](const TextEvents& again) {
        EventSpan events = again.events;
        if (events.empty() || !is_start(events.front(), Tag::FootnoteDefinition) || group_end(events, 0) != events.size())
            return;
        same = same_events(child, events.subspan(1, events.size() - 2));
    });
    return same;
}

// The inside of a construct: its events without the first and last.
EventSpan inner(EventSpan group) { return group.size() >= 2 ? group.subspan(1, group.size() - 2) : EventSpan{}; }

// Blanks the writer leaves out around a lone atom; other white space (a no-break space) is
// content, which a figure would lose.
bool is_white_run(const InlineRun& run) {
    if (run.atom || run.marks.intersects(MarkSet::CODE | MarkSet::VERBATIM))
        return false;
    return run.text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

// The one run that is not white space, or none.
const InlineRun* lone_run(const RichText& text) {
    const InlineRun* found = nullptr;
    for (const InlineRun& run : text.runs) {
        if (is_white_run(run))
            continue;
        if (found)
            return nullptr;
        found = &run;
    }
    return found;
}

// A destination the parser reads back as written between parentheses, and the writer writes as
// it is: no blank, control, bracket of either kind, backslash or ampersand.
bool is_plain_destination(std::string_view url) {
    // One look-up a byte: every destination of a reference link in the text passes here.
    static constexpr auto PLAIN = [] {
        std::array<bool, 256> plain{};
        for (int c = '!'; c < 0x7F; ++c)
            plain[c] = c != '(' && c != ')' && c != '<' && c != '>' && c != '\\' && c != '&';
        return plain;
    }();
    return !url.empty() && std::ranges::all_of(url, [](char c) { return PLAIN[static_cast<unsigned char>(c)]; });
}

// Whether every text between brackets of the line that could be a link label is ASCII, where the
// parser's keys and the reader's agree: from each "[" to the first "]" after it that is neither
// escaped nor inside a code span, or to the line's end past a "<" (an autolink or a tag, whose
// end a quoted ">" can move, may hide a "]").
bool ascii_label_texts(std::string_view line) {
    auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    for (std::size_t open = line.find('['); open != std::string_view::npos;) {
        std::size_t at = open + 1;
        while (at < line.size()) {
            const char c = line[at];
            if (wide(c))
                return false;
            if (c == '\\') {
                if (at + 1 < line.size() && wide(line[at + 1]))
                    return false;
                at += 2;
                continue;
            }
            if (c == '<')
                return std::ranges::none_of(line.substr(at), wide);
            if (c == ']')
                break;
            if (c != '`') {
                ++at;
                continue;
            }
            // A code span, its text part of the label, runs to the next run of as many backticks.
            std::size_t run_end = line.find_first_not_of('`', at);
            if (run_end == std::string_view::npos)
                break;
            const std::size_t run = run_end - at;
            std::size_t close = run_end;
            for (;;) {
                close = line.find('`', close);
                if (close == std::string_view::npos)
                    break;
                std::size_t close_end = std::min(line.find_first_not_of('`', close), line.size());
                if (close_end - close == run)
                    break;
                close = close_end;
            }
            if (close == std::string_view::npos) {
                at = run_end;  // no closer: the backticks are text
                continue;
            }
            if (std::ranges::any_of(line.substr(run_end, close - run_end), wide))
                return false;
            at = close + run;
        }
        // A "[" inside the text just seen has its text inside it.
        open = at < line.size() ? line.find('[', at) : std::string_view::npos;
    }
    return true;
}

// The field's source as one line: from its first event to its last, every soft break with the
// blanks and container prefixes around it made one space, every hard break (in body text)
// spelt "\" and a line feed with the next line going on where its text began, and every
// untitled reference link spelled as the inline link it stands for, `[text](destination)`.
// Parsed alone (a table cell as the one cell of a one-column table, its pipes escaped as they
// were) that line gives the field's own events but for those links' type: a soft break and a
// space read alike everywhere except inside a footnote label, as do the two spellings of a hard
// break and the blanks that begin a continuation line, and what else differs (line breaks left in code,
// math or links, a line that could begin a link definition, labels the parser and the reader's
// scope might key apart, notes the scope knows otherwise than the parser did) answers false,
// leaving the field to the full read-back. The line is built in `line`, and `scan` is what it holds.
bool source_line(std::string& line, LineScan& scan, std::string_view text, EventSpan events, InlineContext context,
                 const Settling& settling) {
    if (events.empty())
        return false;
    const LabelScope& scope = settling.te.scope;
    std::size_t start = events.front().start, end = events.back().end;
    if (start > end || end > text.size())
        return false;
    line.clear();
    std::vector<std::size_t>& joins = settling.joins;  // where line breaks were respelt
    joins.clear();
    std::size_t at = start;
    std::size_t notes = 0;
    // The reference link being walked: the index of its end, where its text's "]" stands, and
    // its destination.
    struct Reference {
        std::size_t end_event, close;
        std::string_view destination;
    };
    std::optional<Reference> reference;
    std::size_t hard_breaks = 0;
    for (std::size_t k = 0; k < events.size(); ++k) {
        const Event& e = events[k];
        if (e.kind == EventKind::HardBreak) {
            // Spelt as the writer spells it, a backslash ending the line, whichever way the
            // source spelt it; the next line goes on where its text begins, as after a soft break.
            if (context != InlineContext::Body || k + 1 == events.size() || events[k + 1].kind == EventKind::End ||
                e.start < at || e.end > text.size() || e.end == 0 || text[e.end - 1] != '\n' ||
                events[k + 1].start < e.end)
                return false;
            line.append(text.substr(at, e.start - at));
            joins.push_back(line.size());
            line.append("\\\n");
            ++hard_breaks;
            at = events[k + 1].start;
            continue;
        }
        auto by_reference = [&] {
            return e.link_type == markdown::LinkType::Reference || e.link_type == markdown::LinkType::Collapsed ||
                   e.link_type == markdown::LinkType::Shortcut;
        };
        if (e.kind == EventKind::Start && (e.tag == Tag::Link || e.tag == Tag::Image) && by_reference()) {
            std::size_t last = group_end(events, k) - 1;
            // The reader keeps a link whose text is empty as its source instead.
            bool has_text = last < events.size() && has_plain_text(events.subspan(k + 1, last - k - 1));
            std::size_t close = last > k + 1 ? events[last - 1].end : e.start + 1;
            if (e.tag == Tag::Image || !e.title().empty() || !is_plain_destination(e.destination()) || !has_text ||
                last >= events.size() || close >= e.end || text[close] != ']')
                return false;
            reference = Reference{last, close, e.destination()};
        }
        if (reference && k == reference->end_event) {
            line.append(text.substr(at, reference->close + 1 - at));
            line.append("(").append(reference->destination).append(")");
            at = e.end;
            reference.reset();
            continue;
        }
        if (e.kind == EventKind::FootnoteReference) {
            if (!scope.knows_footnote(normalize_label(e.text)))
                return false;
            ++notes;
        }
        if (e.kind != EventKind::SoftBreak)
            continue;
        if (k + 1 == events.size() || events[k + 1].kind == EventKind::End || e.start < at || e.start >= text.size() ||
            text[e.start] != '\n' || events[k + 1].start <= e.start)
            return false;
        std::size_t before = e.start;
        while (before > at && (text[before - 1] == ' ' || text[before - 1] == '\t'))
            --before;
        line.append(text.substr(at, before - at));
        joins.push_back(line.size());
        line.push_back(' ');
        at = events[k + 1].start;
    }
    if (at > end)
        return false;
    line.append(text.substr(at, end - at));
    scan = LineScan::of(line);
    if (scan.line_ending) {
        // Only the hard breaks' own line feeds, and no carriage return.
        if (hard_breaks == 0 || std::size_t(std::ranges::count(line, '\n')) != hard_breaks ||
            line.find('\r') != std::string::npos)
            return false;
        scan.hard_breaks = true;
    }
    if (line.starts_with('[') && line.find("]:") != std::string::npos)
        return false;
    if (context == InlineContext::Heading && line.ends_with('#'))
        return false;
    if (scan.bracket && settling.chain_links &&
        (!settling.te.ascii_link_labels || (scan.non_ascii && !ascii_label_texts(line))))
        return false;
    // Every footnote label the scope knows must be a reference here, and no label may span a join.
    std::size_t known = 0;
    for (std::size_t p = scan.bracket ? line.find("[^") : std::string::npos; p != std::string::npos;
         p = line.find("[^", p + 2)) {
        std::optional<std::string_view> label = note_label(std::string_view(line).substr(p));
        if (!label)
            continue;
        std::size_t label_end = p + 2 + label->size();
        if (std::ranges::any_of(joins, [&](std::size_t j) { return j > p && j < label_end; }))
            return false;
        if (scope.knows_footnote(normalize_label(*label)))
            ++known;
    }
    if (known != notes)
        return false;
    return true;
}

// A math block of blank TeX is a blank block, which the writer leaves out: display math with
// nothing in it ("$$$$") stays in its paragraph, where it is written back.
bool is_math_figure(std::string_view tex) { return !unicode::is_all_white_space(tex); }

// A paragraph right after link definitions, with no blank line between, was read as their
// paragraph's continuation lines: its first line did not begin a block.
bool continues_definitions(const Settling& settling, EventSpan group) {
    const std::vector<ByteRange>& spans = settling.te.definition_spans;
    if (spans.empty() || group.empty())
        return false;
    std::size_t start = group.front().start;
    auto after = std::ranges::upper_bound(spans, start, {}, &ByteRange::start);
    if (after == spans.begin())
        return false;
    const ByteRange& before = *std::prev(after);
    if (before.end > start)
        return true;
    // Blank text first: that test stops at the first character of any block in between.
    std::string_view between = settling.te.text.substr(before.end, start - before.end);
    return between.find_first_not_of(" \t\r\n") == std::string_view::npos && std::ranges::count(between, '\n') <= 1;
}

Built paragraph(std::string_view text, EventSpan group, bool figures, const Settling* settling) {
    if (figures && group.size() == 3 && group[1].kind == EventKind::DisplayMath) {
        std::string_view tex = group[1].text;
        if (tex.find('\n') != std::string_view::npos) {
            std::size_t s = tex.find_first_not_of('\n');
            std::size_t e = tex.find_last_not_of('\n');
            tex = s == std::string_view::npos ? tex.substr(0, 0) : tex.substr(s, e - s + 1);
        } else if (tex.size() >= 2 && tex.front() == ' ' && tex.back() == ' ') {
            tex = tex.substr(1, tex.size() - 2);
        }
        if (is_math_figure(tex))
            return Built::of(BlockKind::MathBlock{std::string(tex)});
    }
    bool prepared = false;
    std::optional<RichText> runs = read_inline(text, inner(group), InlineContext::Body, &prepared);
    if (!runs)
        return Built::fallback();
    if (runs->empty())
        return Built::nothing();
    if (figures) {
        const InlineRun* lone = lone_run(*runs);
        bool plain_atom = lone && lone->atom && lone->marks.empty() && !lone->link;
        if (plain_atom)
            if (const auto* image = std::get_if<InlineImage>(&*lone->atom))
                return Built::of(BlockKind::Image{image->src, image->alt, image->title});
        // Only a lone atom can be a figure: the events are searched for display math only then.
        bool has_display = plain_atom && group.size() >= 3 && std::ranges::any_of(group, [](const Event& e) {
                               return e.kind == EventKind::DisplayMath;
                           });
        if (has_display)
            if (const auto* math = std::get_if<InlineMath>(&*lone->atom); math && math->display) {
                if (is_math_figure(math->tex))
                    return Built::of(BlockKind::MathBlock{math->tex});
                // Written back as the atom alone, as a figure is: the white space around it goes.
                return Built::of(BlockKind::Paragraph{RichText::from_runs({*lone})});
            }
    }
    if (settling &&
        !settling->settle(*runs, inner(group), InlineContext::Body, prepared, !continues_definitions(*settling, group)))
        return Built::unsettled();
    return Built::of(BlockKind::Paragraph{std::move(*runs)});
}

// The children of a construct as groups.
std::vector<EventSpan> child_groups(EventSpan group) {
    std::vector<EventSpan> out;
    EventSpan in = inner(group);
    for (std::size_t i = 0; i < in.size();) {
        std::size_t j = group_end(in, i);
        out.push_back(in.subspan(i, j - i));
        i = j;
    }
    return out;
}

Built quote(std::string_view text, EventSpan group, const Settling* settling) {
    markdown::Alert alert = group.front().alert;
    std::vector<RichText> paragraphs;
    std::vector<EventSpan> sources;
    std::vector<bool> prepared;
    for (EventSpan child : child_groups(group)) {
        if (!is_start(child.front(), Tag::Paragraph))
            return Built::fallback();
        bool plain = false;
        std::optional<RichText> runs = read_inline(text, inner(child), InlineContext::Body, &plain);
        if (!runs)
            return Built::fallback();
        if (paragraphs.empty() && alert == markdown::Alert::None &&
            starts_with_callout_marker(text.substr(child.front().start, child.front().end - child.front().start)))
            return Built::fallback();
        if (!runs->empty()) {
            paragraphs.push_back(std::move(*runs));
            sources.push_back(inner(child));
            prepared.push_back(plain);
        }
    }
    if (settling)
        for (std::size_t k = 0; k < paragraphs.size(); ++k)
            if (!settling->settle(paragraphs[k], sources[k], InlineContext::Body, prepared[k]))
                return Built::unsettled();
    if (paragraphs.empty())
        paragraphs.emplace_back();
    if (alert == markdown::Alert::None)
        return Built::of(BlockKind::BlockQuote{std::move(paragraphs)});
    auto kind = static_cast<CalloutKind>(static_cast<std::uint8_t>(alert) - 1);
    return Built::of(BlockKind::Callout{kind, std::move(paragraphs)});
}

Built code_block(std::string_view text, EventSpan group) {
    const Event& start = group.front();
    std::string info = start.fenced ? std::string(unicode::trim_white_space(start.text)) : std::string();
    std::string code;
    std::size_t size = 0;
    for (const Event& e : inner(group))
        if (e.kind == EventKind::Text)
            size += e.text.size();
    code.reserve(size);
    for (const Event& e : inner(group))
        if (e.kind == EventKind::Text)
            code.append(e.text);
    if (code.ends_with('\n') && code.find_first_not_of('\n') != std::string::npos)
        code.pop_back();
    // Only a backtick fence is math: a code block whose language is "morv-math" is written with
    // tildes so that it stays code.
    bool backticks = start.fenced && start.start < text.size() && text[start.start] == '`';
    if (info == "morv-math" && backticks && !unicode::trim_white_space(code).empty())
        return Built::of(BlockKind::MathBlock{std::move(code)});
    return Built::of(BlockKind::fenced(std::move(info), std::move(code)));
}

enum class Task : std::uint8_t { None, Unchecked, Checked };

struct ItemRecord {
    RichText text;
    EventSpan events;  // the ones the text was read from
    bool prepared = false;  // as read_inline said
    std::uint8_t depth = 0;
    Task task = Task::None;
    bool loose = false;  // of the item's own list
};

// `events` are those between a list's start and end.
bool read_list_items(std::string_view text, EventSpan events, bool ordered, std::uint8_t depth,
                     std::vector<ItemRecord>& items) {
    // A loose list reports its items' paragraphs, a tight one does not.
    bool loose = false;
    std::vector<std::size_t> own;  // this list's items among `items`
    for (std::size_t i = 0; i < events.size();) {
        const Event& item_start = events[i];
        if (!is_start(item_start, Tag::Item))
            return false;
        std::size_t j = group_end(events, i);
        EventSpan item = inner(events.subspan(i, j - i));
        i = j;

        std::size_t nested_at = item.size();
        for (std::size_t k = 0; k < item.size(); k = group_end(item, k))
            if (is_start(item[k], Tag::List)) {
                nested_at = k;
                break;
            }
        EventSpan content = item.subspan(0, nested_at);

        ItemRecord record;
        record.depth = depth;
        EventSpan text_events = content;
        auto take_marker = [&] {
            if (!text_events.empty() && text_events.front().kind == EventKind::TaskListMarker) {
                record.task = text_events.front().checked ? Task::Checked : Task::Unchecked;
                text_events = text_events.subspan(1);
            }
        };
        if (!content.empty() && is_start(content.front(), Tag::Paragraph)) {
            if (group_end(content, 0) != content.size())
                return false;
            loose = true;
            text_events = inner(content);
            take_marker();
        } else {
            take_marker();
        }
        while (!text_events.empty() && text_events.back().kind == EventKind::SoftBreak)
            text_events = text_events.first(text_events.size() - 1);
        std::optional<RichText> runs = read_inline(text, text_events, InlineContext::Body, &record.prepared);
        if (!runs)
            return false;
        record.text = std::move(*runs);
        record.events = text_events;
        own.push_back(items.size());
        items.push_back(std::move(record));

        if (nested_at < item.size()) {
            const Event& list = item[nested_at];
            std::size_t list_end = group_end(item, nested_at);
            if (list_end != item.size() || depth >= MAX_LIST_DEPTH)
                return false;
            bool nested_ordered = list.list_start().has_value();
            if (nested_ordered != ordered || (nested_ordered && *list.list_start() != 1))
                return false;
            if (!read_list_items(text, inner(item.subspan(nested_at)), ordered, depth + 1, items))
                return false;
        }
    }
    if (loose)
        for (std::size_t k : own)
            items[k].loose = true;
    return true;
}

Built list(std::string_view text, EventSpan group, const Settling* settling) {
    const Event& start = group.front();
    bool ordered = start.list_start().has_value();
    std::vector<ItemRecord> records;
    records.reserve(std::size_t(std::ranges::count_if(group, [](const Event& e) { return is_start(e, Tag::Item); })));
    if (!read_list_items(text, inner(group), ordered, 0, records))
        return Built::fallback();
    bool any_task = std::ranges::any_of(records, [](const ItemRecord& r) { return r.task != Task::None; });
    bool all_task = std::ranges::all_of(records, [](const ItemRecord& r) { return r.task != Task::None; });
    if (any_task && (ordered || !all_task))
        return Built::fallback();
    if (settling)
        for (ItemRecord& r : records)
            if (!settling->settle(r.text, r.events, InlineContext::Body, r.prepared))
                return Built::unsettled();
    if (any_task) {
        BlockKind::TaskList tasks;
        tasks.items.reserve(records.size());
        for (ItemRecord& r : records)
            tasks.items.push_back(TaskItem{r.depth, r.task == Task::Checked, std::move(r.text), r.loose});
        return Built::of(std::move(tasks));
    }
    std::vector<ListItem> items;
    items.reserve(records.size());
    for (ItemRecord& r : records)
        items.push_back(ListItem{r.depth, std::move(r.text), r.loose});
    if (ordered) {
        auto first = static_cast<std::uint32_t>(std::min<std::uint64_t>(*start.list_start(), MAX_LIST_START));
        return Built::of(BlockKind::OrderedList{first, std::move(items)});
    }
    return Built::of(BlockKind::BulletList{std::move(items)});
}

ColumnAlign column_align(markdown::Align a) {
    switch (a) {
    case markdown::Align::Left:
        return ColumnAlign::Left;
    case markdown::Align::Center:
        return ColumnAlign::Center;
    case markdown::Align::Right:
        return ColumnAlign::Right;
    case markdown::Align::None:
        break;
    }
    return ColumnAlign::None;
}

Built table(std::string_view text, EventSpan group, const Settling* settling) {
    TableData data;
    std::vector<std::vector<EventSpan>> sources;  // per row, the events of each cell
    std::vector<bool> prepared;                    // every cell in order, as read_inline said
    for (markdown::Align a : group.front().aligns())
        data.alignments.push_back(column_align(a));
    bool first_row = true;
    for (EventSpan row : child_groups(group)) {
        std::vector<RichText> cells;
        std::vector<EventSpan> cell_sources;
        std::size_t after_cells = row.front().start;
        for (EventSpan cell : child_groups(row)) {
            if (!is_start(cell.front(), Tag::TableCell))
                return Built::fallback();
            bool plain = false;
            std::optional<RichText> runs = read_inline(text, inner(cell), InlineContext::TableCell, &plain);
            if (!runs)
                return Built::fallback();
            prepared.push_back(plain);
            cells.push_back(std::move(*runs));
            cell_sources.push_back(inner(cell));
            after_cells = std::max(after_cells, cell.front().end);
        }
        std::size_t row_end = row.front().end;
        std::string_view rest = after_cells < row_end ? text.substr(after_cells, row_end - after_cells) : "";
        std::size_t s = rest.find_first_not_of("| \t\n");
        if (s != std::string_view::npos)
            return Built::fallback();  // cells past the header's count, which the parser drops
        if (first_row)
            data.header = std::move(cells);
        else
            data.rows.push_back(std::move(cells));
        sources.push_back(std::move(cell_sources));
        first_row = false;
    }
    if (settling) {
        std::size_t at = 0;
        for (std::size_t r = 0; r < sources.size(); ++r) {
            std::vector<RichText>& cells = r == 0 ? data.header : data.rows[r - 1];
            for (std::size_t c = 0; c < cells.size(); ++c)
                if (!settling->settle(cells[c], sources[r][c], InlineContext::TableCell, prepared[at++]))
                    return Built::unsettled();
        }
    }
    return Built::of(BlockKind::Table{TableData::rectangularize(std::move(data))});
}

// None when a child the model holds does not settle.
std::optional<FootnoteDef> read_definition(std::string_view text, EventSpan events, const LabelScope& scope,
                                           const Settling* settling, bool* movable) {
    const Event& start = events.front();
    std::optional<std::string_view> written = note_label(text.substr(start.start));
    std::string label(written ? *written : start.text);
    std::size_t line_start = 0;
    if (start.start > 0)
        if (std::size_t nl = text.rfind('\n', start.start - 1); nl != std::string_view::npos)
            line_start = nl + 1;
    std::string_view prefix = text.substr(line_start, start.start - line_start);

    std::vector<BlockKind> children;
    for (EventSpan child : child_groups(events)) {
        Built built = build_block(text, child, false, scope, settling);
        if (built.state == Built::State::Nothing)
            continue;
        if (built.state == Built::State::Unsettled)
            return std::nullopt;
        if (built.state == Built::State::Kind) {
            children.push_back(std::move(built.kind));
            continue;
        }
        ByteRange range = event_range(text, child);
        std::string_view raw = trim_blank_end(text.substr(range.start, range.end - range.start));
        std::string joined;
        for (std::size_t at = 0, n = 0; at <= raw.size(); ++n) {
            std::size_t nl = raw.find('\n', at);
            std::string_view line = raw.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
            if (n > 0) {
                joined.push_back('\n');
                if (line.starts_with(prefix))
                    line.remove_prefix(prefix.size());
                if (line.starts_with("    "))
                    line.remove_prefix(4);
                else if (line.starts_with('\t'))
                    line.remove_prefix(1);
            }
            joined.append(line);
            if (nl == std::string_view::npos)
                break;
            at = nl + 1;
        }
        if (movable && *movable && !reads_same_in_note(label, joined, child, scope))
            *movable = false;
        children.push_back(raw_block(std::move(joined), child, scope));
    }
    return FootnoteDef::make(std::move(label), std::move(children));
}

}  // namespace

bool starts_with_callout_marker(std::string_view paragraph_source) {
    std::string_view line = paragraph_source.substr(0, paragraph_source.find('\n'));
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return is_callout_header_line(line);
}

Built build_block(std::string_view text, EventSpan group, bool figures, const LabelScope& scope,
                  const Settling* settling) {
    const Event& first = group.front();
    if (first.kind == EventKind::Rule)
        return Built::of(BlockKind::ThematicBreak{});
    if (first.kind != EventKind::Start)
        return Built::fallback();
    switch (first.tag) {
    case Tag::Paragraph:
        return paragraph(text, group, figures, settling);
    case Tag::Heading: {
        bool prepared = false;
        std::optional<RichText> runs = read_inline(text, inner(group), InlineContext::Heading, &prepared);
        if (!runs)
            return Built::fallback();
        if (settling && !settling->settle(*runs, inner(group), InlineContext::Heading, prepared))
            return Built::unsettled();
        return Built::of(BlockKind::Heading{first.level, std::move(*runs)});
    }
    case Tag::BlockQuote:
        return quote(text, group, settling);
    case Tag::CodeBlock:
        return code_block(text, group);
    case Tag::List:
        return list(text, group, settling);
    case Tag::FootnoteDefinition: {
        bool movable = true;
        std::optional<FootnoteDef> def = read_definition(text, group, scope, settling, &movable);
        if (!def)
            return Built::unsettled();
        if (!movable)
            return Built::fallback();  // kept whole, where it stands
        return Built::of(BlockKind::FootnoteDefinition{std::move(*def)});
    }
    case Tag::Table:
        return table(text, group, settling);
    default:
        return Built::fallback();
    }
}

FootnoteDef read_footnote_definition(std::string_view text, EventSpan events, const LabelScope& scope, bool* movable) {
    return *read_definition(text, events, scope, nullptr, movable);
}

bool Settling::settle(RichText& text, EventSpan events, InlineContext context, bool prepared, bool at_block_start) const {
    // Unstyled text settles as it is.
    if (std::ranges::none_of(text.runs, [](const InlineRun& r) { return !r.marks.empty() || r.link; }))
        return true;
    if (!shortcuts)
        return settle_inline_field(text, context, te.scope, markdown_reader());
    // The source line proves the first text only where it stood as the written field will, at
    // the start of a block: on a continuation line, "<a>" is inline HTML, at a start an HTML block.
    if (!at_block_start)
        return settle_inline_field(text, context, te.scope, markdown_reader());
    LineScan scan;
    bool has_line = source_line(line, scan, te.text, events, context, *this);
    // Most fields are their source line as the writer would write them: that is checked against
    // the runs without rendering them.
    // source_line gives no line holding a line ending.
    if (has_line && first_text_respelt_is(text.runs, context, line, prepared, &scan))
        return true;
    // Failing that, the first text may be the line with "_" emphasis spelt "*", which reads alike.
    std::optional<std::string> first = first_inline_text(text, context);
    if (first && has_line && (line == *first || respells_only_underscores(line, *first)))
        return true;
    return settle_inline_field(text, context, te.scope, markdown_reader(), first ? &*first : nullptr);
}

BlockKind raw_block(std::string raw_source, EventSpan group, const LabelScope& scope) {
    if (std::ranges::none_of(group, [](const Event& e) { return is_start(e, Tag::FootnoteDefinition); }))
        return BlockKind::FencedEmbed{"raw-markdown", std::move(raw_source)};
    // The notes as the kept source holds them, which is what the writer reads again: the source
    // may stand de-indented from where the text had it.
    std::vector<FootnoteDef> notes;
    with_events(raw_source, &scope, [&](const TextEvents& te) {
        EventSpan events = te.events;
        for (std::size_t i = 0; i < events.size();) {
            if (!is_start(events[i], Tag::FootnoteDefinition)) {
                ++i;
                continue;
            }
            std::size_t j = group_end(events, i);
            notes.push_back(read_footnote_definition(raw_source, events.subspan(i, j - i), te.scope));
            i = j;
        }
    });
    if (!notes.empty())
        return BlockKind::FootnoteContainer{std::move(raw_source), std::move(notes)};
    return BlockKind::FencedEmbed{"raw-markdown", std::move(raw_source)};
}

}  // namespace morv
