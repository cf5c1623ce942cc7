// parse_tex: the limits, the reader's events, and the tree built from them.
#include "view/math/ast.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "view/math/tex/reader.hpp"

namespace morv {

namespace {

// Turns the TeX source of one formula into a tree, or fails with a short message. parse_tex checks
// the raw text, collects the reader's events in one list and stops at the first error event.
// Recursive descent then walks the list with a single cursor: build_group gathers elements, and
// build_element turns the next event into a node, calling itself for arguments. An operator's
// event comes before those of its arguments, so the order of the calls is the order of reading.
// The cursor and node count are shared by the whole recursion; depth, font and style are passed by
// value.
constexpr std::size_t MAX_SOURCE_BYTES = 16384;
constexpr std::size_t MAX_EVENTS = 8192;
constexpr std::size_t MAX_NODES = 2048;
// Counted in levels of recursion: a braced group or an argument adds one and a table cell adds
// two.
constexpr int MAX_DEPTH = 32;

constexpr std::string_view NESTED_TOO_DEEPLY = "Formula nested too deeply";

// The event list and a shared cursor over it, with the node budget.
struct Builder {
    // Refers to the list owned by parse_tex. Nothing may add or remove events during the build, as
    // build_element keeps pointers into it across recursive calls.
    std::vector<tex::Event>& events;
    std::size_t cursor = 0;
    // Includes groups later replaced by their single element, so it can exceed the size of the
    // finished tree.
    std::size_t nodes = 0;

    bool at_end() const { return cursor >= events.size(); }
    // Precondition: at_end() is false.
    tex::Event& peek() { return events[cursor]; }
};

// Font and style in force.
struct Settings {
    // When unset, build_element adds no Styled wrapper.
    std::optional<MathStyle> style;
    // Copied into the atoms, as the tree has no node for a font change.
    std::optional<MathAlphabet> font;

    // A later setting of the same kind replaces the earlier one, while font and style leave each
    // other alone. Other kinds are ignored.
    void apply(const tex::Setting& s) {
        if (s.kind == tex::SettingKind::Font)
            font = s.font;
        else if (s.kind == tex::SettingKind::Style)
            style = s.style;
    }
};

// Counts first and compares after: the 2048th node passes and the 2049th fails.
Result<void> count_node(Builder& b) {
    if (++b.nodes > MAX_NODES)
        return fail("Formula too complex (node limit exceeded)");
    return {};
}

// Depth 32 still passes and 33 fails.
Result<void> check_depth(int depth) {
    if (depth > MAX_DEPTH)
        return fail(std::string(NESTED_TOO_DEEPLY));
    return {};
}

// The result is never null, so a null pointer in Radical or Scripts can mean an absent part.
std::unique_ptr<MathNode> boxed(MathNode node) { return std::make_unique<MathNode>(std::move(node)); }

// Serves for a missing argument. It is not counted here; build_element counts it where it enters
// the tree.
MathNode empty_row() { return MathNode{MathNode::Row{}}; }

bool is_empty_row(const MathNode& node) {
    const auto* row = std::get_if<MathNode::Row>(&node.value);
    return row && row->children.empty();
}

std::string encoded(char32_t ch) { return utf8::encode(ch); }

// Declared ahead because groups and elements build each other.
Result<MathNode> build_element(Builder& b, int depth, Settings settings);
Result<MathNode> build_group(Builder& b, int depth, Settings settings, bool cell, bool* closed);

// Copies the content into an Atom, so the tree does not depend on the event list. A negation is
// kept as a flag and the text stays as it is. A Content alternative without a branch below would
// still compile and give an Ord atom with empty text.
Result<MathNode> atom_from_content(Builder& b, const tex::Content& content, std::optional<MathAlphabet> font,
                                   bool negated) {
    if (auto r = count_node(b); !r)
        return std::unexpected(std::move(r.error()));
    MathNode::Atom atom;
    atom.font = font;
    atom.negated = negated;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, tex::Text>) {
                atom.text = c.text;
                atom.atom_class = AtomClass::Text;
            } else if constexpr (std::is_same_v<T, tex::Number>) {
                atom.text = c.text;
                atom.atom_class = AtomClass::Number;
            } else if constexpr (std::is_same_v<T, tex::Function>) {
                atom.text = c.text;
                atom.atom_class = AtomClass::Function;
            } else if constexpr (std::is_same_v<T, tex::Ordinary>) {
                atom.text = encoded(c.ch);
                atom.atom_class = AtomClass::Ord;
                atom.stretchy = c.stretchy;
            } else if constexpr (std::is_same_v<T, tex::LargeOp>) {
                atom.text = encoded(c.ch);
                atom.atom_class = AtomClass::Op;
                atom.small = c.small;
            } else if constexpr (std::is_same_v<T, tex::BinaryOp>) {
                atom.text = encoded(c.ch);
                atom.atom_class = AtomClass::Bin;
                atom.small = c.small;
            } else if constexpr (std::is_same_v<T, tex::Relation>) {
                atom.text = encoded(c.first);
                // A zero second character means the relation has just one. Two characters share
                // one atom and so count as a single relation.
                if (c.second != 0)
                    atom.text += encoded(c.second);
                atom.atom_class = AtomClass::Rel;
                atom.small = c.small;
            } else if constexpr (std::is_same_v<T, tex::Delimiter>) {
                atom.text = encoded(c.ch);
                // Types other than Open and Close, such as a middle bar, become Inner.
                atom.atom_class = c.type == tex::DelimiterType::Open    ? AtomClass::Open
                                  : c.type == tex::DelimiterType::Close ? AtomClass::Close
                                                                        : AtomClass::Inner;
                // Size 0 is a real size, so the test is for presence and not for the value.
                atom.stretchy = c.size.has_value();
                atom.delimiter_size = c.size;
            } else if constexpr (std::is_same_v<T, tex::Punctuation>) {
                atom.text = encoded(c.ch);
                atom.atom_class = AtomClass::Punct;
            }
        },
        content);
    return MathNode{std::move(atom)};
}

// Rows and cells of an environment, up to its group end.
Result<std::vector<std::vector<MathNode>>> build_rows(Builder& b, int depth, std::optional<MathAlphabet> font) {
    if (auto r = check_depth(depth); !r)
        return std::unexpected(std::move(r.error()));
    // Rules ahead of the first row do not reach the tree. Left in place, this control would end
    // the first cell at once and add an empty one.
    if (!b.at_end())
        if (const auto* rc = std::get_if<tex::RowControl>(&b.peek());
            rc && rc->kind == tex::RowControlKind::RulesBefore)
            ++b.cursor;
    std::vector<std::vector<MathNode>> rows;
    std::vector<MathNode> row;
    while (true) {
        bool closed = false;
        // Each cell starts again from the outer font, so a font or style set in one cell does not
        // reach the next.
        auto cell = build_group(b, depth + 1, Settings{std::nullopt, font}, true, &closed);
        if (!cell)
            return std::unexpected(std::move(cell.error()));
        row.push_back(std::move(*cell));
        if (closed)
            break;
        // A cell that is not closed has stopped at a row control, so this get finds one.
        // build_group left it in place, and it is consumed here.
        const auto control = std::get<tex::RowControl>(b.peek());
        ++b.cursor;
        if (control.kind == tex::RowControlKind::NewRow) {
            rows.push_back(std::move(row));
            row.clear();
        }
    }
    rows.push_back(std::move(row));
    // a trailing line break adds no row
    if (rows.size() > 1 && rows.back().size() == 1 && is_empty_row(rows.back().front()))
        rows.pop_back();
    return rows;
}

Result<MathNode> build_opened_group(Builder& b, int depth, const tex::GroupStart& start,
                                    std::optional<MathAlphabet> font) {
    if (auto r = check_depth(depth); !r)
        return std::unexpected(std::move(r.error()));
    // The style is left out because build_element wraps the finished group in Styled; passing it
    // on would wrap the contents again.
    const Settings inner{std::nullopt, font};
    using tex::GroupKind;
    if (start.kind == GroupKind::Normal)
        return build_group(b, depth + 1, inner, false, nullptr);
    if (start.kind == GroupKind::LeftRight) {
        auto body = build_group(b, depth + 1, inner, false, nullptr);
        if (!body)
            return body;
        // The fence is counted on top of the group that build_group counted for its body.
        if (auto r = count_node(b); !r)
            return std::unexpected(std::move(r.error()));
        return MathNode{MathNode::Fenced{start.left, start.right, boxed(std::move(*body))}};
    }
    MathNode::Table table;
    switch (start.kind) {
    case GroupKind::Array:
        table.kind = TableKind::Array;
        // A separator is not a column; keeping it would shift the alignments against the cells.
        for (const tex::ArrayColumn& c : start.columns)
            if (!c.separator)
                table.alignments.push_back(c.alignment);
        break;
    case GroupKind::Matrix:
    case GroupKind::SubArray:
        table.kind = TableKind::Matrix;
        // One entry serves the whole table, not one per column.
        table.alignments = {start.alignment};
        break;
    case GroupKind::Cases:
        table.kind = start.cases_left ? TableKind::CasesLeft : TableKind::CasesRight;
        table.alignments = {ColumnAlignment::Left};
        break;
    case GroupKind::Equation:
    case GroupKind::Gather:
    case GroupKind::Gathered:
    case GroupKind::Multline:
        table.kind = TableKind::Gather;
        table.alignments = {ColumnAlignment::Centre};
        break;
    default:  // align, aligned, alignat, alignedat, split
        // Alignments stay empty for this kind, so code that reads them must not assume a first
        // entry.
        table.kind = TableKind::Align;
        break;
    }
    auto rows = build_rows(b, depth + 1, font);
    if (!rows)
        return std::unexpected(std::move(rows.error()));
    table.rows = std::move(*rows);
    if (auto r = count_node(b); !r)
        return std::unexpected(std::move(r.error()));
    return MathNode{std::move(table)};
}

// The elements up to the end of a group (consumed) or of the list; a cell also stops, without
// consuming it, at a row control. `closed` tells which of them ended it.
Result<MathNode> build_group(Builder& b, int depth, Settings settings, bool cell, bool* closed) {
    if (auto r = check_depth(depth); !r)
        return std::unexpected(std::move(r.error()));
    std::vector<MathNode> elements;
    // Stays true when the list runs out, so the loop in build_rows also ends for an environment
    // without an end.
    bool ended = true;
    while (!b.at_end()) {
        const tex::Event& e = b.peek();
        if (std::holds_alternative<tex::GroupEnd>(e)) {
            ++b.cursor;
            break;
        }
        if (cell && std::holds_alternative<tex::RowControl>(e)) {
            ended = false;
            break;
        }
        // The settings are this call's own copy: a change holds for the elements that follow and
        // ends with the group.
        if (const auto* s = std::get_if<tex::Setting>(&e)) {
            settings.apply(*s);
            ++b.cursor;
            continue;
        }
        auto element = build_element(b, depth, settings);
        if (!element)
            return element;
        elements.push_back(std::move(*element));
    }
    if (closed)
        *closed = ended;
    // Counted even when the single element takes the group's place: {x} as a whole formula costs
    // three nodes, one atom and two groups.
    if (auto r = count_node(b); !r)
        return std::unexpected(std::move(r.error()));
    // Makes {x} give the same tree as x. An empty group becomes a Row without children.
    if (elements.size() == 1)
        return std::move(elements.front());
    return MathNode{MathNode::Row{std::move(elements)}};
}

Result<MathNode> build_element(Builder& b, int depth, Settings settings) {
    if (auto r = check_depth(depth); !r)
        return std::unexpected(std::move(r.error()));
    // build_group has already applied the settings ahead of its elements, so this loop matters
    // mainly for arguments. A change found here affects this one element.
    while (!b.at_end())
        if (const auto* s = std::get_if<tex::Setting>(&b.peek())) {
            settings.apply(*s);
            ++b.cursor;
        } else {
            break;
        }
    if (b.at_end()) {  // an argument missing at the very end
        if (auto r = count_node(b); !r)
            return std::unexpected(std::move(r.error()));
        return empty_row();
    }
    const std::optional<MathAlphabet> font = settings.font;
    const Settings inner{std::nullopt, font};
    // Consumed before any child is built, so that the children read the events after it. The
    // reference stays valid because the list does not change during the build.
    tex::Event& event = b.events[b.cursor++];
    // Arguments inherit the font but not the style, which the wrapper at the end applies to the
    // whole construct.
    const auto child = [&]() { return build_element(b, depth + 1, inner); };
    Result<MathNode> built = empty_row();

    if (const auto* content = std::get_if<tex::Content>(&event)) {
        built = atom_from_content(b, *content, font, false);
    } else if (const auto* start = std::get_if<tex::GroupStart>(&event)) {
        built = build_opened_group(b, depth, *start, font);
    } else if (std::holds_alternative<tex::GroupEnd>(event) || std::holds_alternative<tex::RowControl>(event)) {
        if (auto r = count_node(b); !r)  // a missing argument
            return std::unexpected(std::move(r.error()));
    } else if (const auto* construct = std::get_if<tex::Construct>(&event)) {
        switch (construct->kind) {
        case tex::ConstructKind::Negation: {
            // of negations in a row only the last can apply
            while (!b.at_end()) {
                const auto* next = std::get_if<tex::Construct>(&b.peek());
                if (!next || next->kind != tex::ConstructKind::Negation)
                    break;
                ++b.cursor;
            }
            if (!b.at_end())
                if (const auto* next = std::get_if<tex::Content>(&b.peek())) {
                    ++b.cursor;
                    built = atom_from_content(b, *next, font, true);
                    // Leaves the switch, so the negated atom still gets its Styled wrapper below.
                    break;
                }
            // Returned directly because the inner call has already applied the style; going on
            // would wrap the node twice.
            return build_element(b, depth, settings);  // the negation is dropped
        }
        case tex::ConstructKind::SquareRoot: {
            auto radicand = child();
            if (!radicand)
                return radicand;
            if (auto r = count_node(b); !r)
                return std::unexpected(std::move(r.error()));
            built = MathNode{MathNode::Radical{boxed(std::move(*radicand)), nullptr}};
            break;
        }
        case tex::ConstructKind::Root: {
            // The radicand comes before the index in the events, the reverse of \sqrt[3]{x}, and
            // the two calls must keep that order.
            auto radicand = child();
            if (!radicand)
                return radicand;
            auto index = child();
            if (!index)
                return index;
            if (auto r = count_node(b); !r)
                return std::unexpected(std::move(r.error()));
            built = MathNode{MathNode::Radical{boxed(std::move(*radicand)), boxed(std::move(*index))}};
            break;
        }
        case tex::ConstructKind::Fraction: {
            const std::optional<tex::Dimension> thickness = construct->thickness;
            auto numerator = child();
            if (!numerator)
                return numerator;
            auto denominator = child();
            if (!denominator)
                return denominator;
            if (auto r = count_node(b); !r)
                return std::unexpected(std::move(r.error()));
            // An absent thickness and an explicit 0 both store 0, so explicit_thickness is needed
            // to tell them apart. A thickness of 0.4 pt is stored as 0.04.
            built = MathNode{MathNode::Fraction{boxed(std::move(*numerator)), boxed(std::move(*denominator)),
                                                thickness.has_value(),
                                                thickness ? dimension_to_em(*thickness) : 0.0f}};
            break;
        }
        }
    } else if (const auto* script = std::get_if<tex::Script>(&event)) {
        // The events follow as base, subscript, superscript. A lone superscript skips the second
        // call and a lone subscript the third.
        const tex::Script s = *script;
        auto base = child();
        if (!base)
            return base;
        MathNode::Scripts scripts;
        scripts.base = boxed(std::move(*base));
        if (s.type != tex::ScriptType::Superscript) {
            auto sub = child();
            if (!sub)
                return sub;
            scripts.subscript = boxed(std::move(*sub));
        }
        if (s.type != tex::ScriptType::Subscript) {
            auto sup = child();
            if (!sup)
                return sup;
            scripts.superscript = boxed(std::move(*sup));
        }
        scripts.placement = s.position == tex::ScriptPosition::Right        ? ScriptPlacement::Right
                            : s.position == tex::ScriptPosition::AboveBelow ? ScriptPlacement::AboveBelow
                                                                            : ScriptPlacement::Movable;
        if (auto r = count_node(b); !r)
            return std::unexpected(std::move(r.error()));
        built = MathNode{std::move(scripts)};
    } else if (const auto* space = std::get_if<tex::Space>(&event)) {
        if (auto r = count_node(b); !r)
            return std::unexpected(std::move(r.error()));
        built = MathNode{MathNode::Space{space->width ? dimension_to_em(*space->width) : 0.0f}};
    } else if (const auto* error = std::get_if<tex::ParseError>(&event)) {
        return fail(error->text);  // parse_tex stops at errors; kept for a stream used alone
    }
    if (!built)
        return built;
    // Each element under a style change gets its own wrapper: \displaystyle a b becomes a Row of
    // two Styled nodes. A wrapper costs one more node.
    if (settings.style) {
        if (auto r = count_node(b); !r)
            return std::unexpected(std::move(r.error()));
        return MathNode{MathNode::Styled{boxed(std::move(*built)), *settings.style}};
    }
    return built;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// One inch is 72 big points and so 7.2 em; 9 mu give 0.5 em and 2 ex give 0.9 em.
float dimension_to_em(tex::Dimension d) {
    using tex::Unit;
    float em = d.value;
    switch (d.unit) {
    case Unit::Em: break;
    case Unit::Mu: em = d.value / 18; break;
    case Unit::Ex: em = d.value * 0.45f; break;
    case Unit::Pt:
    case Unit::Bp: em = d.value / 10; break;
    case Unit::Pc: em = d.value * 1.2f; break;
    case Unit::In: em = d.value * 7.2f; break;
    case Unit::Cm: em = d.value * 2.835f; break;
    case Unit::Mm: em = d.value * 0.2835f; break;
    case Unit::Dd: em = d.value * 0.107f; break;
    case Unit::Cc: em = d.value * 1.28f; break;
    // 65536 sp make a point, and ten points make the em.
    case Unit::Sp: em = d.value / 655360; break;
    }
    // Tested first because clamp would pass a NaN through. Infinities need no test, as the clamp
    // turns them into -10 or 10.
    if (std::isnan(em))
        return 0;
    return std::clamp(em, -10.0f, 10.0f);
}

Result<MathNode> parse_tex(std::string_view source) {
    // Measured before trimming, so leading blanks count too.
    if (source.size() > MAX_SOURCE_BYTES)
        return fail(fmt::format("Formula exceeds {}-byte safety limit", MAX_SOURCE_BYTES));
    // Used for the pre-scan alone; the reader below gets the whole source.
    std::string_view trimmed = source;
    while (!trimmed.empty() && is_blank(trimmed.front()))
        trimmed.remove_prefix(1);
    if (auto r = prescan_tex(trimmed); !r)
        return std::unexpected(std::move(r.error()));
    std::vector<tex::Event> events;
    // Room for one event past the limit, because the 8193rd is stored before the check refuses it.
    // A source of 100 bytes reserves 116.
    events.reserve(std::min(source.size() + 16, MAX_EVENTS + 1));  // about one event a byte
    tex::EventStream stream(source);
    while (std::optional<tex::Event> e = stream.next()) {
        if (auto* error = std::get_if<tex::ParseError>(&*e))
            return fail(std::move(error->text));
        events.push_back(std::move(*e));
        if (events.size() > MAX_EVENTS)
            return fail("Formula too complex (token limit exceeded)");
    }
    Builder b{events};
    // With cell false, a row control outside an environment does not end the group; build_element
    // consumes it and gives an empty row.
    return build_group(b, 0, Settings{}, false, nullptr);
}

}  // namespace morv
