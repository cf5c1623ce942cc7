// Diagnostic renderings of the model's types, in one style: a struct-like value as its name and
// `{ field: value, ... }`, a tuple-like one as its name and `(value)`, a unit as its name; texts
// quoted with escapes, lists in brackets, optionals as None or Some(value).
#include <fmt/format.h>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/marks.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

// Calls each on the items in order and joins the results, so an empty vector gives [] and two
// items give [a, b]. Nested lists work by passing a function that itself calls list, as the table
// rows do with rich_list.
template <class T, class F>
std::string list(const std::vector<T>& items, F&& each) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        out += each(items[i]);
    }
    return out + "]";
}

// The text inside Some is quoted, which keeps an absent string (None) apart from an empty one
// (Some with two quotes).
std::string optional_text(const std::optional<std::string>& s) {
    return s ? "Some(" + debug_quote(*s) + ")" : "None";
}

std::string bool_text(bool b) { return b ? "true" : "false"; }

std::string rich_list(const std::vector<RichText>& texts) {
    return list(texts, [](const RichText& t) { return debug_string(t); });
}

// Doubled braces in these format strings are fmt's escape for one literal brace.
std::string list_items(const std::vector<ListItem>& items) {
    return list(items, [](const ListItem& item) {
        return fmt::format("ListItem {{ depth: {}, text: {} }}", item.depth, debug_string(item.text));
    });
}

}  // namespace

// Uses the fmt formatter of BlockId, so the id reads the same here as in the messages of
// Document::assert_invariants.
std::string debug_string(BlockId id) { return fmt::format("{}", id); }

std::string mark_names(MarkSet marks) {
    static constexpr std::pair<std::uint8_t, std::string_view> names[] = {
        {MarkSet::BOLD, "BOLD"},   {MarkSet::ITALIC, "ITALIC"},     {MarkSet::CODE, "CODE"},
        {MarkSet::STRIKE, "STRIKE"}, {MarkSet::VERBATIM, "VERBATIM"}};
    std::string out = "MarkSet(";
    // Starts with every bit set in marks and loses each one that gets a name, so bits unknown to
    // the table are still shown at the end instead of vanishing.
    std::uint8_t rest = marks.bits;
    bool first = true;
    for (const auto& [bit, name] : names) {
        if (!(marks.bits & bit))
            continue;
        out += first ? "" : " | ";
        out += name;
        first = false;
        rest = static_cast<std::uint8_t>(rest & ~bit);
    }
    // With no marks at all, rest is 0 and first is still true, which prints MarkSet(0x0). Bits
    // left over after some names follow them as one hex number behind a separator.
    if (rest || first)
        out += fmt::format("{}{:#x}", first ? "" : " | ", rest);
    return out + ")";
}

// Walks the text by code point rather than by byte, so a multi-byte character is copied whole. The
// result stays on one line, because line breaks become escapes.
std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        switch (d.cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F) || d.cp == 0xFEFF)
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(d.cp));
                else
                    out.append(text.substr(i, d.size));
        }
        // The step is the decoded size, so the loop relies on decode reporting at least one byte.
        i += d.size;
    }
    return out + "\"";
}

std::string debug_string(const SubTarget& sub) {
    // One overload per alternative of the variant: std::visit needs a match for each of them, so
    // an alternative added without one fails to compile here. The other visitors in this file work
    // the same way.
    struct V {
        std::string operator()(const SubTarget::Body&) const { return "Body"; }
        std::string operator()(const SubTarget::ListItem& s) const { return fmt::format("ListItem({})", s.index); }
        std::string operator()(const SubTarget::QuoteParagraph& s) const {
            return fmt::format("QuoteParagraph({})", s.index);
        }
        std::string operator()(const SubTarget::TableCell& s) const {
            return fmt::format("TableCell {{ row: {}, col: {} }}", s.row, s.col);
        }
        std::string operator()(const SubTarget::FootnoteChild& s) const {
            return fmt::format("FootnoteChild({})", s.index);
        }
        std::string operator()(const SubTarget::NestedFootnote& s) const {
            return fmt::format("NestedFootnote {{ note: {}, field: {} }}", s.note, s.field);
        }
    };
    return std::visit(V{}, sub.value);
}

// Gives the inner struct its own name inside the alternative's, as in Image(InlineImage { ... }),
// since each alternative wraps a named struct.
std::string debug_string(const InlineAtom& atom) {
    struct V {
        std::string operator()(const InlineImage& i) const {
            return fmt::format("Image(InlineImage {{ src: {}, alt: {}, title: {}, source: {} }})", debug_quote(i.src),
                               debug_quote(i.alt), debug_quote(i.title), optional_text(i.source));
        }
        std::string operator()(const FootnoteRef& r) const {
            return fmt::format("FootnoteRef(FootnoteRef {{ label: {}, key: {} }})", debug_quote(r.label),
                               debug_quote(r.key));
        }
        std::string operator()(const InlineMath& m) const {
            return fmt::format("Math(InlineMath {{ tex: {}, display: {} }})", debug_quote(m.tex), bool_text(m.display));
        }
    };
    return std::visit(V{}, atom);
}

// The link is first turned into a std::optional, the form optional_text takes. An atom is rendered
// by its own overload and wrapped in Some by hand.
std::string debug_string(const InlineRun& run) {
    return fmt::format("InlineRun {{ text: {}, marks: {}, link: {}, atom: {} }}", debug_quote(run.text),
                       mark_names(run.marks), optional_text(run.link.optional()),
                       run.atom ? "Some(" + debug_string(*run.atom) + ")" : std::string("None"));
}

// A bare list of runs without the RichText wrapper; check_runs prints this form when it finds
// broken runs.
std::string debug_string(const std::vector<InlineRun>& runs) {
    return list(runs, [](const InlineRun& r) { return debug_string(r); });
}

std::string debug_string(const RichText& text) { return "RichText { runs: " + debug_string(text.runs) + " }"; }

// The enumerator's value is the index into names, so the names must stand in the order of the
// enumerators and the values must run from 0 without holes. An enumerator added to CalloutKind
// needs its name at the same place, or the lookup reads the wrong entry or past the end.
std::string debug_string(CalloutKind kind) {
    static constexpr std::string_view names[] = {"Note", "Tip", "Important", "Warning", "Caution"};
    return std::string(names[static_cast<std::size_t>(kind)]);
}

// Indexed by value like the callout names, with the same need to keep both orders alike.
std::string debug_string(ColumnAlign align) {
    static constexpr std::string_view names[] = {"None", "Left", "Center", "Right"};
    return std::string(names[static_cast<std::size_t>(align)]);
}

// Each row is itself a list of cells, so the rows come out as a list of lists, while the header is
// a single list.
std::string debug_string(const TableData& table) {
    return fmt::format("TableData {{ alignments: {}, header: {}, rows: {} }}",
                       list(table.alignments, [](ColumnAlign a) { return debug_string(a); }),
                       rich_list(table.header), list(table.rows, rich_list));
}

// The children are whole block kinds, so this and the BlockKind overload call each other. The
// recursion follows the nesting of the notes and ends at kinds that hold no further definitions.
std::string debug_string(const FootnoteDef& def) {
    return fmt::format("FootnoteDef {{ label: {}, key: {}, children: {} }}", debug_quote(def.label),
                       debug_quote(def.key),
                       list(def.children, [](const BlockKind& k) { return debug_string(k); }));
}

// Renders the content alone; a block's id, source and origin are not part of its kind and do not
// appear.
std::string debug_string(const BlockKind& kind) {
    using K = BlockKind;
    struct V {
        std::string operator()(const K::Paragraph& p) const { return "Paragraph(" + debug_string(p.text) + ")"; }
        std::string operator()(const K::Heading& h) const {
            return fmt::format("Heading {{ level: {}, text: {} }}", h.level, debug_string(h.text));
        }
        std::string operator()(const K::BulletList& b) const { return "BulletList(" + list_items(b.items) + ")"; }
        std::string operator()(const K::OrderedList& o) const {
            return fmt::format("OrderedList {{ start: {}, items: {} }}", o.start, list_items(o.items));
        }
        // Written out here rather than through list_items, because a task item carries a checked
        // flag that ListItem lacks.
        std::string operator()(const K::TaskList& t) const {
            return "TaskList(" + list(t.items, [](const TaskItem& item) {
                       return fmt::format("TaskItem {{ depth: {}, checked: {}, text: {} }}", item.depth,
                                          bool_text(item.checked), debug_string(item.text));
                   }) + ")";
        }
        std::string operator()(const K::BlockQuote& q) const { return "BlockQuote(" + rich_list(q.paragraphs) + ")"; }
        std::string operator()(const K::Callout& c) const {
            return fmt::format("Callout {{ kind: {}, paragraphs: {} }}", debug_string(c.kind), rich_list(c.paragraphs));
        }
        // The code passes through debug_quote, so a block of many lines still prints on one, with
        // \n between them.
        std::string operator()(const K::CodeBlock& c) const {
            return fmt::format("CodeBlock {{ lang: {}, code: {} }}", debug_quote(c.lang), debug_quote(c.code));
        }
        std::string operator()(const K::ThematicBreak&) const { return "ThematicBreak"; }
        std::string operator()(const K::Image& i) const {
            return fmt::format("Image {{ src: {}, alt: {}, title: {} }}", debug_quote(i.src), debug_quote(i.alt),
                               debug_quote(i.title));
        }
        std::string operator()(const K::Table& t) const { return "Table(" + debug_string(t.data) + ")"; }
        std::string operator()(const K::FootnoteDefinition& d) const {
            return "FootnoteDefinition(" + debug_string(d.def) + ")";
        }
        // Shows the container's source text next to the notes, so a message lets the two be
        // compared.
        std::string operator()(const K::FootnoteContainer& c) const {
            return fmt::format("FootnoteContainer {{ source: {}, notes: {} }}", debug_quote(c.source),
                               list(c.notes, [](const FootnoteDef& d) { return debug_string(d); }));
        }
        std::string operator()(const K::FencedEmbed& e) const {
            return fmt::format("FencedEmbed {{ kind: {}, source: {} }}", debug_quote(e.kind), debug_quote(e.source));
        }
        std::string operator()(const K::MathBlock& m) const {
            return fmt::format("MathBlock {{ tex: {} }}", debug_quote(m.tex));
        }
    };
    return std::visit(V{}, kind.value);
}

}  // namespace morv
