// Fragments read for the engine, and the comparison that tells whether two readings of a text
// mean the same.
#include <algorithm>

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

// Compares the fields that matter for the tag and ignores where the two events stand in their
// texts. A tag without a case here matches on the tag alone, so a field that starts to carry
// meaning needs a case of its own.
bool same_start(const Event& a, const Event& b) {
    if (a.tag != b.tag)
        return false;
    switch (a.tag) {
    case Tag::Heading:
        return a.level == b.level;
    case Tag::BlockQuote:
        return a.alert == b.alert;
    case Tag::CodeBlock:
        // The text counts for fenced blocks only: two indented blocks match whatever this field
        // holds.
        return a.fenced == b.fenced && (!a.fenced || a.text == b.text);
    case Tag::List:
        return a.list_start() == b.list_start();
    case Tag::FootnoteDefinition:
        return a.text == b.text;
    case Tag::Table:
        return std::ranges::equal(a.aligns(), b.aligns());
    case Tag::Link:
    case Tag::Image:
        return a.link_type == b.link_type && a.destination() == b.destination() && a.title() == b.title() && a.id() == b.id();
    default:
        return true;
    }
}

bool same_end(const Event& a, const Event& b) {
    if (a.tag != b.tag)
        return false;
    switch (a.tag) {
    case Tag::Heading:
        return a.level == b.level;
    case Tag::List:
        // An end event checks only that both lists have a start number or both lack one. The
        // number itself is compared at the start event, where 3 and 4 differ.
        return a.list_start().has_value() == b.list_start().has_value();
    case Tag::BlockQuote:
        return a.alert == b.alert;
    default:
        return true;
    }
}

bool same_event(const Event& a, const Event& b) {
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case EventKind::Start:
        return same_start(a, b);
    case EventKind::End:
        return same_end(a, b);
    case EventKind::TaskListMarker:
        return a.checked == b.checked;
    case EventKind::SoftBreak:
    case EventKind::HardBreak:
    case EventKind::Rule:
        return true;
    default:
        return a.text == b.text;
    }
}

std::vector<Event> comparable(std::span<const Event> events) {
    std::vector<Event> out;
    out.reserve(events.size());
    for (const Event& e : events)
        if (std::optional<Event> c = comparable_event(e))
            out.push_back(*c);
    return out;
}

}  // namespace

// Blank text and blank HTML give no event. Other text loses blanks at its end only, so leading
// ones still count, while HTML is trimmed on both sides. The remaining kinds pass unchanged.
std::optional<Event> comparable_event(const Event& event) {
    if (event.kind == EventKind::Text) {
        if (unicode::trim_white_space(event.text).empty())
            return std::nullopt;
        Event out = event;
        out.text = trim_blank_end(event.text);
        return out;
    }
    if (event.kind == EventKind::Html) {
        std::string_view trimmed = unicode::trim_white_space(event.text);
        if (trimmed.empty())
            return std::nullopt;
        Event out = event;
        out.text = trimmed;
        return out;
    }
    return event;
}

// Both sides are filtered first, so a blank text event found in one reading alone does not shift
// the pairs. What is left must agree in number and order.
bool same_events(std::span<const Event> a, std::span<const Event> b) {
    std::vector<Event> ca = comparable(a), cb = comparable(b);
    return std::ranges::equal(ca, cb, same_event);
}

LabelScope scope_from_labels(std::span<const std::string> labels) {
    LabelScope scope;
    for (const std::string& label : labels)
        scope.add_footnote(label);
    return scope;
}

// The labels count as footnotes already defined outside the text. Link definitions from outside do
// not come in: the scope's link table starts empty. Only the kinds are returned; the byte ranges
// of the segments are dropped.
std::vector<BlockKind> parse_block_kinds(std::string_view text, std::span<const std::string> labels) {
    std::string normalized = normalize_line_endings(std::string(text));
    LabelScope scope = scope_from_labels(labels);
    std::vector<BlockKind> kinds;
    for (Segment& segment : parse_blocks(normalized, scope, true, true))
        kinds.push_back(BlockKind::sanitized(std::move(segment.kind)));
    return kinds;
}

}  // namespace morv
