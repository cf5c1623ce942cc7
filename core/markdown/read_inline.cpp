// Inline runs from the events of one field. Link titles and raw HTML, which the model has no
// field for, are kept as VERBATIM runs; anything else the model cannot hold is a failure, which
// makes the enclosing block raw Markdown.
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

#include "core/model/label.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"
#include "base/hex.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

using markdown::Event;
using markdown::EventKind;
using markdown::Tag;

constexpr std::string_view MATH_PREFIX = "morv-math:";
constexpr std::string_view MATH_SEPARATOR = "<!--morv-math-->";

bool is_ascii_punct(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

std::string unescape_pipes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|') {
            out.push_back('|');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void replace_all(std::string& text, char from, char to) {
    for (char& c : text)
        if (c == from)
            c = to;
}

// Removes every `what` from `text` in one pass (erasing each in place would be quadratic).
void remove_all(std::string& text, std::string_view what) {
    std::size_t w = text.find(what);
    if (w == std::string::npos)
        return;
    std::size_t r = w;
    while (r < text.size()) {
        if (text.compare(r, what.size(), what) == 0)
            r += what.size();
        else
            text[w++] = text[r++];
    }
    text.resize(w);
}

std::string without_object_replacement(std::string text) {
    remove_all(text, OBJECT_REPLACEMENT);
    return text;
}

std::optional<std::string> decode_hex(std::string_view payload) {
    std::optional<std::string> out = decode_hex_pairs(payload);
    if (!out || !utf8::is_valid(*out))
        return std::nullopt;
    return out;
}

// The math a "morv-math:" code span stands for, or none for ordinary code.
std::optional<InlineMath> hex_math(std::string_view code, InlineContext context) {
    if (!code.starts_with(MATH_PREFIX))
        return std::nullopt;
    std::string_view rest = code.substr(MATH_PREFIX.size());
    bool display = true;
    bool needs_line_feed = false;
    if (rest.starts_with("inline:")) {
        display = false;
        rest.remove_prefix(7);
    } else if (rest.starts_with("display:")) {
        rest.remove_prefix(8);
    } else if (context == InlineContext::Body) {
        needs_line_feed = true;
    } else {
        return std::nullopt;
    }
    std::optional<std::string> tex = decode_hex(rest);
    if (!tex || (needs_line_feed && tex->find('\n') == std::string::npos))
        return std::nullopt;
    return InlineMath{std::move(*tex), display};
}

struct InlineWalk {
    std::string_view text;
    EventSpan events;
    InlineContext context;
    unsigned emphasis = 0;
    unsigned strong = 0;
    unsigned strike = 0;
    std::vector<InlineRun> runs;
    // The text of the last run while more may join it, given to the run at its size once the
    // run is done, instead of regrowing the run's own string with every event.
    std::string& pending;
    bool open = false;  // the last run's text is `pending`
    // The destination of the link being walked, when `linked`, shared by the runs in it.
    LinkSlot link;
    bool linked = false;
    // A text pushed may hold a line feed: one the parser cut from the source holds none (see
    // markdown::Event), so only the others are searched.
    bool line_feed = false;

    bool has_link(const LinkSlot& of) const { return linked ? of == link : !of; }
    LinkSlot link_copy() const { return linked ? link : LinkSlot(); }

    MarkSet marks() const {
        MarkSet m;
        if (strong > 0)
            m = m.with(MarkSet::BOLD);
        if (emphasis > 0)
            m = m.with(MarkSet::ITALIC);
        if (strike > 0)
            m = m.with(MarkSet::STRIKE);
        return m;
    }

    bool single_line() const { return context != InlineContext::Body; }

    // Text joins the run before it when their styles agree, as normalising would join them.
    void push_text(std::string_view run_text, MarkSet m) {
        if (run_text.empty())
            return;
        bool from_source = std::less_equal<>{}(text.data(), run_text.data()) &&
                           std::less_equal<>{}(run_text.data() + run_text.size(), text.data() + text.size());
        if (!line_feed && !from_source)
            line_feed = run_text.size() == 1 ? run_text[0] == '\n' : run_text.find('\n') != std::string_view::npos;
        if (!runs.empty()) {
            InlineRun& last = runs.back();
            if (!last.atom && last.marks == m && has_link(last.link)) {
                if (!open) {
                    pending.assign(last.text);
                    open = true;
                }
                pending.append(run_text);
                return;
            }
        }
        close();
        // Made in place: the scratch vector keeps its room from field to field. Its text waits
        // in `pending` for what may join it and is given to the run once, at its full size.
        InlineRun& run = runs.emplace_back();
        run.marks = m;
        if (linked)
            run.link = link;
        // Cleared and appended to rather than assigned: assignment goes through the string's
        // general replace, several times the cost for a text of a few words.
        pending.clear();
        pending.append(run_text);
        open = true;
    }
    // The last run's text is complete.
    void close() {
        if (open)
            runs.back().text.assign(pending);
        open = false;
    }
    void push_atom(InlineAtom atom, MarkSet m) {
        close();
        runs.push_back(InlineRun::of_atom(std::move(atom), m, link_copy()));
    }
    void push_math(std::string tex, bool display) { push_atom(InlineMath{std::move(tex), display}, MarkSet{}); }

    std::string_view source_of(const Event& e) const { return text.substr(e.start, e.end - e.start); }

    // Index of the end matching the start at i.
    std::size_t matching_end(std::size_t i) const { return group_end(events, i) - 1; }

    bool link_start(std::size_t& i) {
        const Event& e = events[i];
        std::size_t end = matching_end(i);
        EventSpan inside = events.subspan(i + 1, end - i - 1);
        if (e.title().empty() && has_plain_text(inside)) {
            std::string_view destination = e.destination();
            link = e.link_type == markdown::LinkType::Email ? LinkSlot("mailto:" + std::string(destination))
                                                             : LinkSlot(destination);
            linked = true;
            return true;  // the inner events follow, carrying the link
        }
        std::string held;
        if (e.link_type == markdown::LinkType::Inline) {
            std::string_view own = source_of(e);
            if (own.find('\n') != std::string_view::npos)
                return false;
            held = context == InlineContext::TableCell ? unescape_pipes(own) : std::string(own);
        } else {
            held = "[";
            for (char c : without_object_replacement(plain_text_of(inside))) {
                if (is_ascii_punct(c))
                    held.push_back('\\');
                held.push_back(c);
            }
            held += "](";
            held += link_destination(e.destination());
            if (!e.title().empty()) {
                held += " \"";
                for (char c : e.title()) {
                    if (c == '\n')
                        c = ' ';
                    if (c == '"' || c == '&' || c == '\\')
                        held.push_back('\\');
                    held.push_back(c);
                }
                held += "\"";
            }
            held += ")";
        }
        push_text(std::move(held), marks().with(MarkSet::VERBATIM));
        i = end;
        return true;
    }

    void image_start(std::size_t& i) {
        const Event& e = events[i];
        std::size_t end = matching_end(i);
        InlineImage image;
        image.src = std::string(e.destination());
        image.alt = without_object_replacement(plain_text_of(events.subspan(i + 1, end - i - 1)));
        image.title = std::string(e.title());
        if (e.link_type == markdown::LinkType::Inline) {
            std::string_view own = source_of(e);
            if (own.find('\n') == std::string_view::npos)
                image.source = context == InlineContext::TableCell ? unescape_pipes(own) : std::string(own);
        }
        push_atom(std::move(image), marks());
        i = end;
    }

    bool html(std::size_t i) {
        const Event& e = events[i];
        if (e.kind == EventKind::InlineHtml && e.text == MATH_SEPARATOR && i > 0 && i + 1 < events.size() &&
            events[i - 1].kind == EventKind::Code && events[i + 1].kind == EventKind::Code &&
            (events[i - 1].text.starts_with(MATH_PREFIX) || events[i + 1].text.starts_with(MATH_PREFIX)))
            return true;
        if (e.text.find('\n') != std::string_view::npos)
            return false;
        std::string h = context == InlineContext::TableCell ? unescape_pipes(e.text) : std::string(e.text);
        push_text(std::move(h), marks().with(MarkSet::VERBATIM));
        return true;
    }

    void footnote_reference(const Event& e) {
        std::optional<std::string_view> written = note_label(source_of(e));
        std::string label(written ? *written : e.text);
        if (context == InlineContext::TableCell)
            label = unescape_pipes(label);
        std::string key = normalize_label(label);
        push_atom(FootnoteRef{std::move(label), std::move(key)}, marks());
    }

    bool walk() {
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            switch (e.kind) {
            case EventKind::Start:
            case EventKind::End: {
                bool start = e.kind == EventKind::Start;
                int step = start ? 1 : -1;
                if (e.tag == Tag::Emphasis)
                    emphasis += step;
                else if (e.tag == Tag::Strong)
                    strong += step;
                else if (e.tag == Tag::Strikethrough)
                    strike += step;
                else if (e.tag == Tag::Link && start) {
                    if (!link_start(i))
                        return false;
                } else if (e.tag == Tag::Link) {
                    linked = false;
                    link.reset();
                }
                else if (e.tag == Tag::Image && start)
                    image_start(i);
                else
                    return false;
                break;
            }
            case EventKind::Text:
                push_text(e.text, marks());
                break;
            case EventKind::Code:
                if (std::optional<InlineMath> math = hex_math(e.text, context))
                    push_math(std::move(math->tex), math->display);
                else
                    push_text(e.text, marks().with(MarkSet::CODE));
                break;
            case EventKind::InlineMath: {
                std::string tex(e.text);
                if (single_line())
                    replace_all(tex, '\n', ' ');
                push_math(std::move(tex), false);
                break;
            }
            case EventKind::DisplayMath: {
                std::string_view t = e.text;
                std::size_t s = t.find_first_not_of('\n');
                std::size_t l = t.find_last_not_of('\n');
                std::string tex = s == std::string_view::npos ? std::string() : std::string(t.substr(s, l - s + 1));
                if (single_line())
                    replace_all(tex, '\n', ' ');
                push_math(std::move(tex), true);
                break;
            }
            case EventKind::Html:
            case EventKind::InlineHtml:
                if (!html(i))
                    return false;
                break;
            case EventKind::FootnoteReference:
                footnote_reference(e);
                break;
            case EventKind::SoftBreak:
            case EventKind::HardBreak:
                // A one-line field keeps no white space at its start, which the writer could
                // not give back: a break that opens it (a backslash alone on a heading's first
                // line) is nothing there.
                if (single_line() && runs.empty())
                    break;
                push_text(e.kind == EventKind::SoftBreak ? " " : "\n", marks());
                break;
            case EventKind::Rule:
            case EventKind::TaskListMarker:
                return false;
            }
        }
        return true;
    }
};

}  // namespace

std::optional<RichText> read_inline(std::string_view text, EventSpan events, InlineContext context, bool* prepared) {
    // The walk fills a vector kept from field to field, and the field's own vector is allocated
    // once, at its size: a document keeps every field's runs, none with room to spare.
    static thread_local std::vector<InlineRun> scratch;
    static thread_local std::string pending;
    InlineWalk walk{text, events, context, 0, 0, 0, std::move(scratch), pending, false, {}};
    walk.runs.clear();
    bool read = walk.walk();
    walk.close();
    const bool line_feed = walk.line_feed;
    std::vector<InlineRun> runs;
    if (read)
        runs.assign(std::make_move_iterator(walk.runs.begin()), std::make_move_iterator(walk.runs.end()));
    walk.runs.clear();
    scratch = std::move(walk.runs);
    if (!read)
        return std::nullopt;
    // The walk's runs are normal but for atoms, which InlineRun::of_atom already spells.
    bool plain = plainly_prepared(runs, context, !line_feed);
    if (!plain)
        runs = prepare_runs(std::move(runs), context);
    if (prepared)
        *prepared = plain;
    // Plainly prepared runs passed every test of the normal form already.
    RichText rt = plain ? RichText{std::move(runs)} : RichText::from_runs(std::move(runs));
    // A document keeps every field's runs: none keeps the room its vector grew into.
    rt.runs.shrink_to_fit();
    return rt;
}

bool has_plain_text(EventSpan events) {
    return std::ranges::any_of(events, [](const Event& e) {
        switch (e.kind) {
        case EventKind::Text:
        case EventKind::Code:
        case EventKind::InlineHtml:
            return !e.text.empty();
        case EventKind::Start:
            return e.tag == Tag::Image;
        case EventKind::InlineMath:
        case EventKind::DisplayMath:
        case EventKind::FootnoteReference:
        case EventKind::SoftBreak:
        case EventKind::HardBreak:
            return true;
        default:
            return false;
        }
    });
}

std::string plain_text_of(EventSpan events) {
    std::string out;
    for (const Event& e : events) {
        switch (e.kind) {
        case EventKind::Text:
        case EventKind::Code:
        case EventKind::InlineHtml:
            out.append(e.text);
            break;
        case EventKind::Start:
            if (e.tag == Tag::Image)
                out.append(OBJECT_REPLACEMENT);
            break;
        case EventKind::InlineMath:
            out.append("$").append(e.text).append("$");
            break;
        case EventKind::DisplayMath:
            out.append("$$").append(e.text).append("$$");
            break;
        case EventKind::FootnoteReference:
            out.append("[^").append(e.text).append("]");
            break;
        case EventKind::SoftBreak:
        case EventKind::HardBreak:
            out.push_back(' ');
            break;
        default:
            break;
        }
    }
    return out;
}

}  // namespace morv
