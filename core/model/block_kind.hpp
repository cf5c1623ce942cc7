// Block kinds: the content of one block, fifteen variants from a paragraph to a footnote
// container, and the addressing of their fields.
//
// Every field has a SubTarget and a flat index in reading order (sub_at / sub_index): list items,
// quote paragraphs, table cells row-major with the header first. A footnote definition counts the
// fields of its own children first (FootnoteChild), then those of the definitions nested in it
// (NestedFootnote); a footnote container has its placeholder Body field, then the fields of its
// notes. Nested definitions are numbered 0, 1, 2 ... per block in depth-first pre-order.
//
// Accessors never fail: a target that does not exist gives none (a null pointer or an empty
// optional), and clamp_sub turns any target into an existing one. They rely on the document's
// invariants: a table has a column, a footnote definition has a field.
//
// Equality is deep and field by field; an inline image's kept Markdown source takes no part.
// Every kind that enters a document is first brought into shape by BlockKind::sanitized
// (core/model/sanitize.hpp documents the rules).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/rich_text.hpp"
#include "core/model/sub_target.hpp"

namespace morv {

inline constexpr std::uint32_t MAX_LIST_START = 999999999;
// Six nesting levels, 0 to 5.
inline constexpr std::uint8_t MAX_LIST_DEPTH = 5;

enum class CalloutKind : std::uint8_t { Note, Tip, Important, Warning, Caution };
enum class ColumnAlign : std::uint8_t { None, Left, Center, Right };

// `loose`: the list the item belongs to (it and its siblings) had blank lines between its
// items in the file read, and is written so again. It is how the list is written, not what it
// holds, so equality leaves it out, as it does an image's kept source.
struct ListItem {
    std::uint8_t depth = 0;
    RichText text;
    bool loose = false;

    friend bool operator==(const ListItem& a, const ListItem& b) { return a.depth == b.depth && a.text == b.text; }
};

struct TaskItem {
    std::uint8_t depth = 0;
    bool checked = false;
    RichText text;
    bool loose = false;

    friend bool operator==(const TaskItem& a, const TaskItem& b) {
        return a.depth == b.depth && a.checked == b.checked && a.text == b.text;
    }
};

struct TableData {
    std::vector<ColumnAlign> alignments;  // one per column
    std::vector<RichText> header;
    std::vector<std::vector<RichText>> rows;

    std::size_t columns() const { return alignments.size(); }

    // `rows` counts the header row; at least one column.
    static TableData empty(std::size_t rows, std::size_t columns);
    // Widens every part to the widest of them (at least one column) and flattens cell breaks.
    static TableData rectangularize(TableData table);

    friend bool operator==(const TableData&, const TableData&) = default;
};

struct BlockKind;

struct FootnoteDef {
    std::string label;  // as written
    std::string key;    // normalize_label(label)
    std::vector<BlockKind> children;

    // The key is computed from the label; no children become one empty paragraph.
    static FootnoteDef make(std::string label, std::vector<BlockKind> children);

    // Sum of the children's note child field counts.
    std::size_t field_count() const;
    // Own flat index to the field of the child that holds it; a child that is itself a
    // definition reads as NoText (its children are reached as a nested note).
    std::optional<FieldRef> field(std::size_t index) const;

    friend bool operator==(const FootnoteDef&, const FootnoteDef&);
};

struct BlockKind {
    struct Paragraph {
        RichText text;
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct Heading {
        std::uint8_t level = 1;  // 1 to 6
        RichText text;
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    struct BulletList {
        std::vector<ListItem> items;
        friend bool operator==(const BulletList&, const BulletList&) = default;
    };
    struct OrderedList {
        std::uint32_t start = 1;  // at most MAX_LIST_START
        std::vector<ListItem> items;
        friend bool operator==(const OrderedList&, const OrderedList&) = default;
    };
    struct TaskList {
        std::vector<TaskItem> items;
        friend bool operator==(const TaskList&, const TaskList&) = default;
    };
    struct BlockQuote {
        std::vector<RichText> paragraphs;
        friend bool operator==(const BlockQuote&, const BlockQuote&) = default;
    };
    struct Callout {
        CalloutKind kind = CalloutKind::Note;
        std::vector<RichText> paragraphs;
        friend bool operator==(const Callout&, const Callout&) = default;
    };
    struct CodeBlock {
        std::string lang;  // the fence's info string
        std::string code;
        friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
    };
    struct ThematicBreak {
        friend bool operator==(const ThematicBreak&, const ThematicBreak&) = default;
    };
    struct Image {
        std::string src;
        std::string alt;
        std::string title;
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Table {
        TableData data;
        friend bool operator==(const Table&, const Table&) = default;
    };
    struct FootnoteDefinition {
        FootnoteDef def;
        friend bool operator==(const FootnoteDefinition&, const FootnoteDefinition&);
    };
    struct FootnoteContainer {
        std::string source;
        std::vector<FootnoteDef> notes;
        friend bool operator==(const FootnoteContainer&, const FootnoteContainer&);
    };
    // kind: "raw-markdown", or the cleaned info text of a chart block (first word "chart").
    struct FencedEmbed {
        std::string kind;
        std::string source;
        friend bool operator==(const FencedEmbed&, const FencedEmbed&) = default;
    };
    struct MathBlock {
        std::string tex;
        friend bool operator==(const MathBlock&, const MathBlock&) = default;
    };

    // The variant index is the kind's number, 0 (Paragraph) to 14 (MathBlock).
    using Value = std::variant<Paragraph, Heading, BulletList, OrderedList, TaskList, BlockQuote, Callout,
                               CodeBlock, ThematicBreak, Image, Table, FootnoteDefinition, FootnoteContainer,
                               FencedEmbed, MathBlock>;
    Value value;

    BlockKind() = default;  // an empty paragraph
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, BlockKind> && std::is_constructible_v<Value, T>)
    BlockKind(T&& payload) : value(std::forward<T>(payload)) {}

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    T* as() { return std::get_if<T>(&value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
    // The variant name: "Paragraph", "BulletList", ...
    std::string_view name() const;

    // Field addressing.
    std::size_t field_count() const;
    SubTarget sub_at(std::size_t index) const;
    std::optional<std::size_t> sub_index(const SubTarget& sub) const;
    SubTarget last_sub() const;
    SubTarget clamp_sub(const SubTarget& sub) const;
    std::optional<FieldRef> field(const SubTarget& sub) const;
    std::vector<std::pair<SubTarget, FieldRef>> fields() const;
    const RichText* rich(const SubTarget& sub) const;
    RichText* rich_mut(const SubTarget& sub);
    std::string* code_mut(const SubTarget& sub);

    // The innermost kind that owns the field (the list inside a footnote definition, say), else
    // this kind.
    const BlockKind& field_kind(const SubTarget& sub) const;
    // One step of field_kind: a FootnoteChild or NestedFootnote target to the child kind that
    // holds the field and the target inside that child.
    std::optional<std::pair<const BlockKind*, SubTarget>> resolve_note_sub(const SubTarget& sub) const;

    // The block's own definition (nested = none) or nested note n.
    const FootnoteDef* note(std::optional<std::size_t> nested) const;
    FootnoteDef* note_mut(std::optional<std::size_t> nested);
    std::size_t nested_note_count() const;

    // The fields a kind contributes as a footnote definition's child: items of a list, paragraphs
    // of a quote or callout, cells of a table, 1 for anything else.
    std::size_t note_child_field_count() const;

    std::uint8_t item_depth(std::size_t index) const;
    std::vector<std::uint8_t> item_depths() const;

    // Sanitising (core/model/sanitize.cpp).
    static BlockKind sanitized(BlockKind kind);
    // The same in place: a large read sanitises every block without moving it twice.
    static void sanitize(BlockKind& kind);
    static BlockKind fenced(std::string info, std::string body);

    friend bool operator==(const BlockKind&, const BlockKind&) = default;
};

// The sum of the field counts of every nested note of `kind`, added to `total`.
std::size_t add_nested_note_field_counts(const BlockKind& kind, std::size_t total);
// The kind's own field count as a footnote child (see BlockKind::note_child_field_count), or
// for a definition the sum of its children's.
std::size_t note_child_fields(const BlockKind& kind);
// innermost_note_kind: field_kind repeated down to the kind that holds a non-note target.
std::pair<const BlockKind*, SubTarget> innermost_note_kind(const BlockKind& kind, const SubTarget& sub);

// Walks the nested definitions of `kind` in depth-first pre-order, numbering them from 0, and
// calls visit(number, def) for each until it returns true. Returns the def it stopped at.
template <class Kind, class Visit>
auto visit_note_defs(Kind& kind, Visit&& visit)
    -> std::conditional_t<std::is_const_v<Kind>, const FootnoteDef*, FootnoteDef*>;

// Calls visit(sub, text) for every rich text field of `kind` (const or not), in field order. A
// table's cells are walked directly: looking each one up costs more than reading it.
template <class Kind, class Visit>
void for_each_rich_field_at(Kind& kind, Visit&& visit);
// The same without the targets.
template <class Kind, class Visit>
void for_each_rich_field(Kind& kind, Visit&& visit);
// Calls visit(atom) for every inline atom of type Atom in the rich text fields of `kind`.
template <class Atom, class Visit>
void for_each_inline_atom(BlockKind& kind, Visit&& visit);

// Diagnostic renderings: the variant name, then its fields by name in declared order, e.g.
// Heading { level: 2, text: RichText { runs: [InlineRun { text: "a", marks: MarkSet(0x0),
// link: None, atom: None }] } }.
std::string debug_string(const BlockKind& kind);
std::string debug_string(const RichText& text);
std::string debug_string(const std::vector<InlineRun>& runs);
std::string debug_string(const InlineRun& run);
std::string debug_string(const InlineAtom& atom);
std::string debug_string(const FootnoteDef& def);
std::string debug_string(const TableData& table);
std::string debug_string(CalloutKind kind);
std::string debug_string(ColumnAlign align);
// A text quoted with escapes: "a\"b\n".
std::string debug_quote(std::string_view text);

// ---------------------------------------------------------------------------------------------

namespace detail {

template <class Def, class Visit>
Def* visit_children(Def& def, std::size_t& n, Visit& visit);

template <class Def, class Visit>
Def* visit_children(Def& def, std::size_t& n, Visit& visit) {
    for (auto& child : def.children) {
        auto* inner = child.template as<BlockKind::FootnoteDefinition>();
        if (!inner)
            continue;
        Def& d = inner->def;
        if (visit(n++, d))
            return &d;
        if (Def* hit = visit_children(d, n, visit))
            return hit;
    }
    return nullptr;
}

}  // namespace detail

template <class Kind, class Visit>
auto visit_note_defs(Kind& kind, Visit&& visit)
    -> std::conditional_t<std::is_const_v<Kind>, const FootnoteDef*, FootnoteDef*> {
    using Def = std::conditional_t<std::is_const_v<Kind>, const FootnoteDef, FootnoteDef>;
    std::size_t n = 0;
    if (auto* d = kind.template as<BlockKind::FootnoteDefinition>())
        return detail::visit_children<Def>(d->def, n, visit);
    if (auto* c = kind.template as<BlockKind::FootnoteContainer>()) {
        for (Def& note : c->notes) {
            if (visit(n++, note))
                return &note;
            if (Def* hit = detail::visit_children<Def>(note, n, visit))
                return hit;
        }
    }
    return nullptr;
}

template <class Kind, class Visit>
void for_each_rich_field_at(Kind& kind, Visit&& visit) {
    if (auto* table = kind.template as<BlockKind::Table>()) {
        // Field order: row by row, the header first, the cells of each row up to the column count.
        auto& data = table->data;
        const std::size_t columns = data.columns();
        auto row = [&](std::size_t r, auto& cells) {
            for (std::size_t c = 0; c < std::min(columns, cells.size()); ++c)
                visit(SubTarget::table_cell(r, c), cells[c]);
        };
        row(0, data.header);
        for (std::size_t r = 0; r < data.rows.size(); ++r)
            row(r + 1, data.rows[r]);
        return;
    }
    std::size_t count = kind.field_count();
    for (std::size_t f = 0; f < count; ++f) {
        const SubTarget sub = kind.sub_at(f);
        if constexpr (std::is_const_v<Kind>) {
            if (const RichText* rt = kind.rich(sub))
                visit(sub, *rt);
        } else if (RichText* rt = kind.rich_mut(sub)) {
            visit(sub, *rt);
        }
    }
}

template <class Kind, class Visit>
void for_each_rich_field(Kind& kind, Visit&& visit) {
    for_each_rich_field_at(kind, [&visit](const SubTarget&, auto& text) { visit(text); });
}

template <class Atom, class Visit>
void for_each_inline_atom(BlockKind& kind, Visit&& visit) {
    for_each_rich_field(kind, [&visit](RichText& text) {
        for (InlineRun& run : text.runs)
            if (Atom* atom = run.atom ? std::get_if<Atom>(&*run.atom) : nullptr)
                visit(*atom);
    });
}

}  // namespace morv
