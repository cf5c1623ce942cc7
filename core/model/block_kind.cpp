/*
 * Translates between the flat index of a field and its SubTarget, and reaches the text behind a
 * target for reading or changing. Counting comes first: sub_at, sub_index and clamp_sub all
 * measure against the same per-kind counts, so a change to one count must be matched in the
 * others. A target inside a footnote is resolved one step to the child kind that holds it, and the
 * request is then repeated on that child with a target of its own. Pointers handed out lead into
 * the kind itself, so they last only until its content is moved or replaced.
 */
#include "core/model/block_kind.hpp"

#include <algorithm>
#include <limits>

namespace morv {

// BlockKind is still incomplete where FootnoteDef declares its operator, and comparing the
// children vector needs it complete. Equality recurses through those children.
bool operator==(const FootnoteDef&, const FootnoteDef&) = default;
bool operator==(const BlockKind::FootnoteDefinition&, const BlockKind::FootnoteDefinition&) = default;
bool operator==(const BlockKind::FootnoteContainer&, const BlockKind::FootnoteContainer&) = default;

namespace {


// The header counts as one more row: 3 columns and 2 body rows give 3 * (2 + 1) = 9 fields.
std::size_t table_fields(const TableData& t) { return t.columns() * (t.rows.size() + 1); }

// Carries the constness of the definition over to its children, so one search serves both the
// reading and the changing accessors.
template <class Def>
using ChildOf = std::conditional_t<std::is_const_v<Def>, const BlockKind, BlockKind>;

// The child of `def` that holds own flat index `index`, with the target inside that child.
template <class Def>
std::optional<std::pair<ChildOf<Def>*, SubTarget>> child_holding(Def& def, std::size_t index) {
    // Walks the children, taking each one's count off the index. With a paragraph and then a
    // three-item list, index 2 becomes 1 after the paragraph and ends at list item 1. A child with
    // no fields can never match, since no index is below 0.
    for (auto& child : def.children) {
        std::size_t count = child.note_child_field_count();
        if (index < count) {
            // A nested definition takes a single slot here. Its own sub_at would answer with a
            // target into its children, so the slot is given as Body instead.
            SubTarget inner = child.template is<BlockKind::FootnoteDefinition>() ? SubTarget::body()
                                                                                 : child.sub_at(index);
            return std::pair<ChildOf<Def>*, SubTarget>{&child, inner};
        }
        index -= count;
    }
    return std::nullopt;
}

// The visitor returns true at number n, which makes the walk stop and hand back that definition.
// With n or fewer nested notes the result is null.
template <class Kind>
auto find_note(Kind& kind, std::size_t n) {
    return visit_note_defs(kind, [n](std::size_t i, const FootnoteDef&) { return i == n; });
}

// Goes down exactly one step. A FootnoteChild target needs a definition, while a NestedFootnote
// target also works on a container, whose notes are numbered by the same walk.
template <class Kind>
std::optional<std::pair<Kind*, SubTarget>> resolve(Kind& kind, const SubTarget& sub) {
    if (const auto* child = sub.as<SubTarget::FootnoteChild>()) {
        auto* d = kind.template as<BlockKind::FootnoteDefinition>();
        if (!d)
            return std::nullopt;
        return child_holding(d->def, child->index);
    }
    if (const auto* nested = sub.as<SubTarget::NestedFootnote>()) {
        auto* def = find_note(kind, nested->note);
        if (!def)
            return std::nullopt;
        return child_holding(*def, nested->field);
    }
    return std::nullopt;
}

// The rich field of a target that does not reach into notes.
template <class Kind>
auto local_rich(Kind& kind, const SubTarget& sub)
    -> std::conditional_t<std::is_const_v<Kind>, const RichText*, RichText*> {
    using K = BlockKind;
    // Both the target type and the block kind must fit, and the index must be in range; otherwise
    // the result is null. A list item target, for instance, finds nothing in a quote.
    auto& v = kind.value;
    if (sub.is<SubTarget::Body>()) {
        if (auto* p = std::get_if<K::Paragraph>(&v))
            return &p->text;
        if (auto* h = std::get_if<K::Heading>(&v))
            return &h->text;
        return nullptr;
    }
    if (const auto* li = sub.as<SubTarget::ListItem>()) {
        std::size_t i = li->index;
        if (auto* b = std::get_if<K::BulletList>(&v))
            return i < b->items.size() ? &b->items[i].text : nullptr;
        if (auto* o = std::get_if<K::OrderedList>(&v))
            return i < o->items.size() ? &o->items[i].text : nullptr;
        if (auto* t = std::get_if<K::TaskList>(&v))
            return i < t->items.size() ? &t->items[i].text : nullptr;
        return nullptr;
    }
    if (const auto* qp = sub.as<SubTarget::QuoteParagraph>()) {
        std::size_t i = qp->index;
        if (auto* q = std::get_if<K::BlockQuote>(&v))
            return i < q->paragraphs.size() ? &q->paragraphs[i] : nullptr;
        if (auto* c = std::get_if<K::Callout>(&v))
            return i < c->paragraphs.size() ? &c->paragraphs[i] : nullptr;
        return nullptr;
    }
    if (const auto* cell = sub.as<SubTarget::TableCell>()) {
        auto* t = std::get_if<K::Table>(&v);
        if (!t)
            return nullptr;
        auto& data = t->data;
        // Row 0 is the header and row r is rows[r - 1]. The header has to be dealt with first,
        // because row - 1 would wrap around for 0. Columns are checked against the row's actual
        // length, so a short row gives null rather than a read past its end.
        if (cell->row == 0)
            return cell->col < data.header.size() ? &data.header[cell->col] : nullptr;
        if (cell->row - 1 >= data.rows.size())
            return nullptr;
        auto& row = data.rows[cell->row - 1];
        return cell->col < row.size() ? &row[cell->col] : nullptr;
    }
    return nullptr;
}

// The fields that come before those of nested notes in the flat order. For a container the 1 is
// its Body placeholder.
std::size_t own_field_count(const BlockKind& kind) {
    if (const auto* d = kind.as<BlockKind::FootnoteDefinition>())
        return d->def.field_count();
    return 1;
}

bool is_list(const BlockKind& k) {
    return k.is<BlockKind::BulletList>() || k.is<BlockKind::OrderedList>() || k.is<BlockKind::TaskList>();
}
bool is_quote(const BlockKind& k) { return k.is<BlockKind::BlockQuote>() || k.is<BlockKind::Callout>(); }

std::size_t item_count(const BlockKind& k) {
    if (const auto* b = k.as<BlockKind::BulletList>())
        return b->items.size();
    if (const auto* o = k.as<BlockKind::OrderedList>())
        return o->items.size();
    if (const auto* t = k.as<BlockKind::TaskList>())
        return t->items.size();
    return 0;
}

std::size_t paragraph_count(const BlockKind& k) {
    if (const auto* q = k.as<BlockKind::BlockQuote>())
        return q->paragraphs.size();
    if (const auto* c = k.as<BlockKind::Callout>())
        return c->paragraphs.size();
    return 0;
}

}  // namespace

std::string_view BlockKind::name() const {
    // Indexed by the variant's alternative number, so the order must stay the same as in
    // BlockKind::Value. A new alternative needs its name at the same position.
    static constexpr std::string_view names[] = {
        "Paragraph",  "Heading",       "BulletList", "OrderedList",        "TaskList",
        "BlockQuote", "Callout",       "CodeBlock",  "ThematicBreak",      "Image",
        "Table",      "FootnoteDefinition", "FootnoteContainer", "FencedEmbed", "MathBlock"};
    return names[value.index()];
}

// A child that is a definition adds 1 here, not its whole content; its fields are counted
// separately when it is visited as a nested note, so nothing is counted twice.
std::size_t FootnoteDef::field_count() const {
    std::size_t n = 0;
    for (const BlockKind& child : children)
        n += child.note_child_field_count();
    return n;
}

std::optional<FieldRef> FootnoteDef::field(std::size_t index) const {
    auto hit = child_holding(*this, index);
    if (!hit)
        return std::nullopt;
    // A definition has no Body field, so asking the child would give none. NoText reports that the
    // slot exists but carries no text.
    if (hit->first->is<BlockKind::FootnoteDefinition>())
        return FieldRef{FieldRef::NoText{}};
    return hit->first->field(hit->second);
}

// Does not descend into notes: a definition or container counts as 1. An empty list or quote
// counts as 0 and so takes up no index in its parent.
std::size_t BlockKind::note_child_field_count() const {
    if (is_list(*this))
        return item_count(*this);
    if (is_quote(*this))
        return paragraph_count(*this);
    if (const auto* t = as<Table>())
        return table_fields(t->data);
    return 1;
}

std::size_t note_child_fields(const BlockKind& kind) {
    if (const auto* d = kind.as<BlockKind::FootnoteDefinition>())
        return d->def.field_count();
    return 1;
}

std::size_t add_nested_note_field_counts(const BlockKind& kind, std::size_t total) {
    // Returning false keeps the walk going through every nested definition at any depth. Each adds
    // only its own children's count.
    visit_note_defs(kind, [&total](std::size_t, const FootnoteDef& def) {
        total += def.field_count();
        return false;
    });
    return total;
}

std::size_t BlockKind::field_count() const {
    // A definition holding a paragraph and a nested definition with one paragraph has 2 own fields
    // and 1 nested field, 3 in all.
    if (is<FootnoteDefinition>() || is<FootnoteContainer>())
        return add_nested_note_field_counts(*this, note_child_fields(*this));
    return note_child_field_count();
}

// List and quote indexes are not checked against the count, so an index past the end yields a
// target that field() answers with none.
SubTarget BlockKind::sub_at(std::size_t index) const {
    if (is_list(*this))
        return SubTarget::list_item(index);
    if (is_quote(*this))
        return SubTarget::quote_paragraph(index);
    if (const auto* t = as<Table>()) {
        std::size_t cols = t->data.columns();
        if (cols == 0)  // unsound table; never divide by zero
            return SubTarget::body();
        // Row-major split: with 3 columns, index 7 gives row 2 and column 1, the second cell of
        // the second body row.
        return SubTarget::table_cell(index / cols, index % cols);
    }
    bool definition = is<FootnoteDefinition>();
    if (!definition && !is<FootnoteContainer>())
        return SubTarget::body();
    std::size_t own = own_field_count(*this);
    if (index < own)
        return definition ? SubTarget::footnote_child(index) : SubTarget::body();
    // What remains after the own fields is used up note by note in walk order. With 2 own fields
    // and nested notes of 3 and 2 fields, index 6 leaves 4, then 1 after note 0, and ends at field
    // 1 of note 1.
    std::size_t rest = index - own;
    std::optional<SubTarget> found;
    visit_note_defs(*this, [&](std::size_t n, const FootnoteDef& def) {
        std::size_t count = def.field_count();
        if (count > rest) {
            found = SubTarget::nested_footnote(n, rest);
            return true;
        }
        rest -= count;
        return false;
    });
    if (found)
        return *found;
    // A definition without fields breaks the document's invariants; stay finite all the same.
    if (index == 0)
        return SubTarget::footnote_child(0);
    // An index past the last field falls back to the first one. Index 0 has already returned
    // above, so this recurses only once.
    return sub_at(0);
}

// The inverse of sub_at for existing fields. The branches mostly match target type with block
// kind; the range check shared by all of them comes at the end.
std::optional<std::size_t> BlockKind::sub_index(const SubTarget& sub) const {
    std::optional<std::size_t> result;
    bool definition = is<FootnoteDefinition>();
    bool container = is<FootnoteContainer>();
    if (const auto* li = sub.as<SubTarget::ListItem>()) {
        if (is_list(*this))
            result = li->index;
    } else if (const auto* qp = sub.as<SubTarget::QuoteParagraph>()) {
        if (is_quote(*this))
            result = qp->index;
    } else if (sub.is<SubTarget::Body>()) {
        // A container passes this test, since its placeholder is a Body field at index 0. A
        // definition does not, because its first index belongs to a child.
        if (!is_list(*this) && !is_quote(*this) && !is<Table>() && !definition)
            result = 0;
    } else if (const auto* cell = sub.as<SubTarget::TableCell>()) {
        if (const auto* t = as<Table>()) {
            std::size_t cols = t->data.columns();
            // The division tests whether col + cols * row would overflow, before it is computed.
            // With no columns the first comparison is already false, so the division by cols is
            // never reached.
            if (cell->col < cols && cell->row <= (std::numeric_limits<std::size_t>::max() - cell->col) / cols)
                result = cell->col + cols * cell->row;
        }
    } else if (const auto* child = sub.as<SubTarget::FootnoteChild>()) {
        // Only the definition's own fields; beyond them lie its nested notes.
        if (definition && child->index < own_field_count(*this))
            result = child->index;
    } else if (const auto* nested = sub.as<SubTarget::NestedFootnote>()) {
        if (definition || container) {
            // Adds up own fields and those of earlier notes until the wanted one. With 2 own
            // fields and 3 in note 0, field 1 of note 1 gives 2 + 3 + 1 = 6. If the note is absent
            // or the field too large, ok stays false and the sum is dropped.
            std::size_t before = own_field_count(*this);
            bool ok = false;
            visit_note_defs(*this, [&](std::size_t n, const FootnoteDef& def) {
                std::size_t count = def.field_count();
                if (n == nested->note) {
                    ok = nested->field < count;
                    before += nested->field;
                    return true;
                }
                before += count;
                return false;
            });
            if (ok)
                result = before;
        }
    }
    // Rejects list items, quote paragraphs and table rows past the end, which the branches above
    // let through.
    if (result && *result >= field_count())
        return std::nullopt;
    return result;
}

SubTarget BlockKind::last_sub() const {
    std::size_t count = field_count();
    // The test for 0 keeps count - 1 from wrapping around on an empty list or quote.
    return sub_at(count == 0 ? 0 : count - 1);
}

SubTarget BlockKind::clamp_sub(const SubTarget& sub) const {
    if (const auto* cell = sub.as<SubTarget::TableCell>()) {
        if (const auto* t = as<Table>()) {
            if (t->data.columns() == 0)
                return sub_at(0);
            // The row limit is rows.size(), not one less, because row 0 is the header. Row and
            // column are clamped separately, so a target below the table stays in its column.
            return SubTarget::table_cell(std::min(cell->row, t->data.rows.size()),
                                         std::min(cell->col, t->data.columns() - 1));
        }
    }
    // Lists and quotes accept each other's targets, which keeps the position when one has become
    // the other: item 4 on a quote of two paragraphs gives paragraph 1.
    if ((sub.is<SubTarget::ListItem>() || sub.is<SubTarget::QuoteParagraph>()) &&
        (is_list(*this) || is_quote(*this))) {
        std::size_t i = sub.is<SubTarget::ListItem>() ? sub.as<SubTarget::ListItem>()->index
                                                      : sub.as<SubTarget::QuoteParagraph>()->index;
        std::size_t count = field_count();
        return sub_at(count == 0 ? 0 : std::min(i, count - 1));
    }
    if (const auto* child = sub.as<SubTarget::FootnoteChild>()) {
        if (is<FootnoteDefinition>()) {
            std::size_t own = own_field_count(*this);
            return own == 0 ? sub : SubTarget::footnote_child(std::min(child->index, own - 1));
        }
    }
    if (const auto* nested = sub.as<SubTarget::NestedFootnote>()) {
        // A note number that does not exist is not moved to a neighbouring note; it falls through
        // to the block's first field.
        if (const FootnoteDef* def = note(nested->note)) {
            std::size_t count = def->field_count();
            return SubTarget::nested_footnote(nested->note, count == 0 ? 0 : std::min(nested->field, count - 1));
        }
    }
    return sub_at(0);
}

std::optional<std::pair<const BlockKind*, SubTarget>> BlockKind::resolve_note_sub(const SubTarget& sub) const {
    return resolve(*this, sub);
}

std::pair<const BlockKind*, SubTarget> innermost_note_kind(const BlockKind& kind, const SubTarget& sub) {
    std::pair<const BlockKind*, SubTarget> at{&kind, sub};
    // Stops at the first target that is not in a note. If a step finds nothing, the kind and
    // target reached so far are returned, so the target may still be a note target.
    while (at.second.in_note()) {
        auto next = at.first->resolve_note_sub(at.second);
        if (!next)
            break;
        at = *next;
    }
    return at;
}

const BlockKind& BlockKind::field_kind(const SubTarget& sub) const { return *innermost_note_kind(*this, sub).first; }

std::optional<FieldRef> BlockKind::field(const SubTarget& sub) const {
    // An empty result means there is no such field, while NoText means the field exists without
    // editable text. A definition found as a child is answered here, as it has no Body field to
    // ask for.
    if (sub.in_note()) {
        auto hit = resolve_note_sub(sub);
        if (!hit)
            return std::nullopt;
        if (hit->first->is<FootnoteDefinition>())
            return FieldRef{FieldRef::NoText{}};
        return hit->first->field(hit->second);
    }
    if (sub.is<SubTarget::Body>()) {
        if (const auto* c = as<CodeBlock>())
            return FieldRef{FieldRef::Plain{&c->code}};
        if (is<FootnoteContainer>() || is<ThematicBreak>() || is<Image>() || is<FencedEmbed>() || is<MathBlock>())
            return FieldRef{FieldRef::NoText{}};
    }
    if (const RichText* rt = local_rich(*this, sub))
        return FieldRef{FieldRef::Rich{rt}};
    return std::nullopt;
}

std::vector<std::pair<SubTarget, FieldRef>> BlockKind::fields() const {
    std::vector<std::pair<SubTarget, FieldRef>> out;
    std::size_t count = field_count();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        SubTarget sub = sub_at(i);
        // Targets without a field are left out, such as the missing cells of a short table row, so
        // the result can be shorter than field_count() and its positions need not equal flat
        // indexes.
        if (auto f = field(sub))
            out.emplace_back(sub, *f);
    }
    return out;
}

const RichText* BlockKind::rich(const SubTarget& sub) const {
    if (sub.in_note()) {
        auto hit = resolve_note_sub(sub);
        return hit ? hit->first->rich(hit->second) : nullptr;
    }
    return local_rich(*this, sub);
}

RichText* BlockKind::rich_mut(const SubTarget& sub) {
    if (sub.in_note()) {
        // Calls the template directly because resolve_note_sub yields only const kinds; on a
        // non-const kind it finds a child that can be changed.
        auto hit = resolve(*this, sub);
        return hit ? hit->first->rich_mut(hit->second) : nullptr;
    }
    return local_rich(*this, sub);
}

std::string* BlockKind::code_mut(const SubTarget& sub) {
    if (sub.in_note()) {
        auto hit = resolve(*this, sub);
        return hit ? hit->first->code_mut(hit->second) : nullptr;
    }
    if (auto* c = as<CodeBlock>(); c && sub.is<SubTarget::Body>())
        return &c->code;
    return nullptr;
}

// Without a number this is the block's own definition, which a container lacks. The numbers cover
// only definitions inside the block, so 0 is never the block's own definition.
const FootnoteDef* BlockKind::note(std::optional<std::size_t> nested) const {
    if (!nested) {
        const auto* d = as<FootnoteDefinition>();
        return d ? &d->def : nullptr;
    }
    return find_note(*this, *nested);
}

FootnoteDef* BlockKind::note_mut(std::optional<std::size_t> nested) {
    if (!nested) {
        auto* d = as<FootnoteDefinition>();
        return d ? &d->def : nullptr;
    }
    return find_note(*this, *nested);
}

std::size_t BlockKind::nested_note_count() const {
    std::size_t n = 0;
    visit_note_defs(*this, [&n](std::size_t, const FootnoteDef&) {
        ++n;
        return false;
    });
    return n;
}

// Depth 0 is also a real top-level depth, so a caller cannot tell from it that the index was out
// of range or the block no list.
std::uint8_t BlockKind::item_depth(std::size_t index) const {
    if (const auto* b = as<BulletList>())
        return index < b->items.size() ? b->items[index].depth : 0;
    if (const auto* o = as<OrderedList>())
        return index < o->items.size() ? o->items[index].depth : 0;
    if (const auto* t = as<TaskList>())
        return index < t->items.size() ? t->items[index].depth : 0;
    return 0;
}

std::vector<std::uint8_t> BlockKind::item_depths() const {
    std::vector<std::uint8_t> out;
    // The count is 0 for anything but a list, which gives an empty vector.
    std::size_t n = item_count(*this);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(item_depth(i));
    return out;
}

}  // namespace morv
