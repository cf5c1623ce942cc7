/*
 * Turns parsed Markdown events into one line of text that a test can compare with a literal. brief
 * walks the events once in order, puts one space between them and picks a form by kind; only Start
 * events go through payload, so an End shows just its tag. The tables of names and payload words
 * are indexed by enum value, and line feeds are escaped so that they don't break the line.
 */
#include "platform/markdown/testing/brief.hpp"

#include <fmt/format.h>

namespace morv::markdown::testing {

namespace {

// The enum value is the index, so the entries must keep the order of Tag; a tag added to the enum
// needs its name at the same place here.
const char* name(Tag t) {
    static constexpr const char* NAMES[] = {
        "Paragraph", "Heading", "BlockQuote", "CodeBlock", "HtmlBlock", "List", "Item",
        "FootnoteDefinition", "Table", "TableHead", "TableRow", "TableCell", "Emphasis", "Strong",
        "Strikethrough", "Link", "Image",
    };
    return NAMES[static_cast<int>(t)];
}

const char* name(EventKind k) {
    static constexpr const char* NAMES[] = {
        "Start", "End", "Text", "Code", "InlineMath", "DisplayMath", "Html", "InlineHtml",
        "FootnoteReference", "SoftBreak", "HardBreak", "Rule", "TaskListMarker",
    };
    return NAMES[static_cast<int>(k)];
}

std::string escaped(std::string_view s) {
    std::string out;
    for (char c : s)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// A non-empty result starts with a space, since the caller joins it straight to the tag name: a
// level 2 heading reads Heading 2 inside its brackets, a paragraph just Paragraph.
std::string payload(const Event& e) {
    static constexpr const char* ALERTS[] = {"", "note", "tip", "important", "warning", "caution"};
    static constexpr const char* LINKS[] = {"inline", "reference", "collapsed", "shortcut", "autolink", "email"};
    static constexpr const char* ALIGNS[] = {"-", "l", "c", "r"};
    switch (e.tag) {
        case Tag::Heading: return fmt::format(" {}", e.level);
        case Tag::BlockQuote: return e.alert == Alert::None ? "" : fmt::format(" {}", ALERTS[int(e.alert)]);
        case Tag::CodeBlock: return e.fenced ? fmt::format(" fenced '{}'", escaped(e.text)) : " indented";
        case Tag::List: return e.list_start() ? fmt::format(" {}", *e.list_start()) : "";
        case Tag::FootnoteDefinition: return fmt::format(" '{}'", escaped(e.text));
        // One character per column in column order, so three columns give something like l-r after
        // the space.
        case Tag::Table: {
            std::string s = " ";
            for (Align a : e.aligns())
                s += ALIGNS[int(a)];
            return s;
        }
        case Tag::Link:
        case Tag::Image: {
            std::string s = fmt::format(" {} '{}'", LINKS[int(e.link_type)], escaped(e.destination()));
            if (!e.title().empty())
                s += fmt::format(" title='{}'", escaped(e.title()));
            if (!e.id().empty())
                s += fmt::format(" id='{}'", escaped(e.id()));
            return s;
        }
        default: return "";
    }
}

}  // namespace

std::string brief(const std::vector<Event>& events) {
    std::string out;
    for (const Event& e : events) {
        if (!out.empty())
            out += ' ';
        switch (e.kind) {
            case EventKind::Start: out += fmt::format("<{}{}>", name(e.tag), payload(e)); break;
            case EventKind::End: out += fmt::format("</{}>", name(e.tag)); break;
            case EventKind::Text: out += fmt::format("'{}'", escaped(e.text)); break;
            case EventKind::SoftBreak:
            case EventKind::HardBreak:
            case EventKind::Rule: out += name(e.kind); break;
            case EventKind::TaskListMarker: out += e.checked ? "[x]" : "[ ]"; break;
            default: out += fmt::format("{}({})", name(e.kind), escaped(e.text)); break;
        }
    }
    return out;
}

}  // namespace morv::markdown::testing
