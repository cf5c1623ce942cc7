// Test helpers: formula trees and reader events as short S-expressions, so that a test can
// state a whole tree in one line.
#pragma once

#include <string>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "view/math/ast.hpp"
#include "view/math/tex/events.hpp"

namespace morv::testing {

// Turns formula trees and reader events into short strings that tests can compare. The describe
// overloads visit the variant they are given and recurse into children, so a nested formula
// becomes nested parentheses, while an event becomes a flat phrase. Optional parts are printed
// when present and otherwise leave no trace or a fixed mark such as a dot. Enum values index local
// name arrays directly, so the order of names has to match the order of the enumerators.
inline const char* class_name(AtomClass c) {
    constexpr const char* NAMES[] = {"ord", "op", "bin", "rel", "open", "close", "punct", "inner", "text", "number", "function"};
    return NAMES[static_cast<int>(c)];
}

// The index is not checked, so a new alphabet needs its name inserted at the matching position;
// otherwise later names shift or the read runs past the array.
inline const char* alphabet_name(MathAlphabet a) {
    constexpr const char* NAMES[] = {"bold-script", "bold-italic", "bold", "bold-symbol", "fraktur", "script",
                                     "monospace", "sans-serif", "double-struck", "double-struck-italic", "italic",
                                     "bold-fraktur", "sans-serif-bold-italic", "sans-serif-italic",
                                     "bold-sans-serif", "upright"};
    return NAMES[static_cast<int>(a)];
}

// Shared by styled nodes and the style setting events, so both spell a style the same way.
inline const char* style_name(MathStyle s) {
    constexpr const char* NAMES[] = {"display", "text", "script", "scriptscript"};
    return NAMES[static_cast<int>(s)];
}

// Nothing is escaped: a quotation mark inside the text appears as it is.
inline std::string quote_text(std::string_view text) { return "\"" + std::string(text) + "\""; }

// An absent delimiter is a bare dot, which stays distinct from a real full stop because that one
// is printed in quotes.
inline std::string delimiter_text(std::optional<char32_t> d) { return d ? quote_text(utf8::encode(*d)) : "."; }

// Declared ahead because describe_all and describe call each other.
inline std::string describe(const MathNode& node);

// A space goes before every item, so callers can append the result straight after a tag; an empty
// list adds nothing and an empty row reads (row).
inline std::string describe_all(const std::vector<MathNode>& nodes) {
    std::string out;
    for (const MathNode& n : nodes)
        out += " " + describe(n);
    return out;
}

// (row ...), (ord "x" flags), (space 0.167), (frac n d [thickness]), (sqrt x), (root x i),
// (sub|sup|subsup[@above|@movable] base scripts), (fenced l r body), (table kind [aligns] (row ..)),
// (styled style body).
inline std::string describe(const MathNode& node) {
    // The branches are chosen at compile time for each alternative, which lets them use fields
    // that the other node types do not have.
    return std::visit(
        [](const auto& n) -> std::string {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, MathNode::Row>) {
                return "(row" + describe_all(n.children) + ")";
            } else if constexpr (std::is_same_v<T, MathNode::Atom>) {
                // The extras follow in a fixed order: font, stretchy, small, negated, size. A bold
                // stretchy x reads (ord "x" bold stretchy), and expected strings in tests have to
                // keep that order.
                std::string out = fmt::format("({} {}", class_name(n.atom_class), quote_text(n.text));
                if (n.font)
                    out += fmt::format(" {}", alphabet_name(*n.font));
                if (n.stretchy)
                    out += " stretchy";
                if (n.small)
                    out += " small";
                if (n.negated)
                    out += " negated";
                if (n.delimiter_size)
                    out += fmt::format(" size={}", *n.delimiter_size);
                return out + ")";
            } else if constexpr (std::is_same_v<T, MathNode::Space>) {
                // Four significant digits, so a width of 1/6 prints as 0.1667 and rounding noise
                // does not reach the comparison.
                return fmt::format("(space {:.4g})", n.width);
            } else if constexpr (std::is_same_v<T, MathNode::Fraction>) {
                std::string out = "(frac " + describe(*n.numerator) + " " + describe(*n.denominator);
                // Printed for an explicitly given thickness, zero included, so a fraction with the
                // default rule can be told from one that asks for thickness=0.
                if (n.explicit_thickness)
                    out += fmt::format(" thickness={:.4g}", n.thickness);
                return out + ")";
            } else if constexpr (std::is_same_v<T, MathNode::Radical>) {
                // The radicand comes before the index, so a cube root of x ends in the 3.
                if (n.index)
                    return "(root " + describe(*n.radicand) + " " + describe(*n.index) + ")";
                return "(sqrt " + describe(*n.radicand) + ")";
            } else if constexpr (std::is_same_v<T, MathNode::Scripts>) {
                // With both scripts the subscript is printed first: x with subscript 1 and
                // superscript 2 gives (subsup (ord "x") (number "1") (number "2")) when the digits
                // are number atoms. A placement other than the two tested below adds no suffix.
                std::string out = n.subscript && n.superscript ? "(subsup" : n.subscript ? "(sub" : "(sup";
                if (n.placement == ScriptPlacement::AboveBelow)
                    out += "@above";
                else if (n.placement == ScriptPlacement::Movable)
                    out += "@movable";
                out += " " + describe(*n.base);
                if (n.subscript)
                    out += " " + describe(*n.subscript);
                if (n.superscript)
                    out += " " + describe(*n.superscript);
                return out + ")";
            } else if constexpr (std::is_same_v<T, MathNode::Fenced>) {
                return "(fenced " + delimiter_text(n.left) + " " + delimiter_text(n.right) + " " + describe(*n.body) + ")";
            } else if constexpr (std::is_same_v<T, MathNode::Table>) {
                // The "?" occupies index 3 so that align, array and gather stay at 4, 5 and 6.
                constexpr const char* KINDS[] = {"cases-right", "cases-left", "matrix", "?", "align", "array", "gather"};
                std::string out = fmt::format("(table {} [", KINDS[static_cast<int>(n.kind)]);
                for (ColumnAlignment a : n.alignments)
                    out += "lcr"[static_cast<int>(a)];
                out += "]";
                for (const auto& row : n.rows)
                    out += " (row" + describe_all(row) + ")";
                return out + ")";
            } else {
                // Takes whatever alternative is not named above, and needs a style and a body: a
                // new node type without them fails to compile here until it gets its own branch.
                return fmt::format("(styled {} {})", style_name(n.style), describe(*n.body));
            }
        },
        node.value);
}

// A failed parse becomes a string too, so a test can compare success and failure in the same way.
inline std::string describe(const Result<MathNode>& result) {
    return result ? describe(*result) : "error: " + result.error().text;
}

}  // namespace morv::testing

namespace morv::testing {

inline std::string unit_name(tex::Unit u) {
    constexpr const char* NAMES[] = {"em", "mu", "ex", "pt", "pc", "in", "bp", "cm", "mm", "dd", "cc", "sp"};
    return NAMES[static_cast<int>(u)];
}

// The number has no trailing zeros and no space before the unit: 1.50 em reads 1.5em.
inline std::string describe(const tex::Dimension& d) { return fmt::format("{:g}{}", d.value, unit_name(d.unit)); }

// "ord x", "script sup right", "start left-right ( )", "end", "frac 0pt", "next-cell" ...
inline std::string describe(const tex::Event& event) {
    using namespace tex;
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Content>) {
                // Content is itself a variant, so a second visit names what it holds and the word
                // content is never printed. A relation's second character is added when it is
                // nonzero, a delimiter that neither opens nor closes reads fence, and what remains
                // is punctuation.
                return std::visit(
                    [](const auto& c) -> std::string {
                        using C = std::decay_t<decltype(c)>;
                        if constexpr (std::is_same_v<C, Text>)
                            return "text " + c.text;
                        else if constexpr (std::is_same_v<C, Number>)
                            return "number " + c.text;
                        else if constexpr (std::is_same_v<C, Function>)
                            return "function " + c.text;
                        else if constexpr (std::is_same_v<C, Ordinary>)
                            return "ord " + utf8::encode(c.ch) + (c.stretchy ? " stretchy" : "");
                        else if constexpr (std::is_same_v<C, LargeOp>)
                            return "op " + utf8::encode(c.ch) + (c.small ? " small" : "");
                        else if constexpr (std::is_same_v<C, BinaryOp>)
                            return "bin " + utf8::encode(c.ch) + (c.small ? " small" : "");
                        else if constexpr (std::is_same_v<C, Relation>)
                            return "rel " + utf8::encode(c.first) + (c.second ? utf8::encode(c.second) : "") +
                                   (c.small ? " small" : "");
                        else if constexpr (std::is_same_v<C, Delimiter>)
                            return std::string(c.type == DelimiterType::Open    ? "open "
                                               : c.type == DelimiterType::Close ? "close "
                                                                                : "fence ") +
                                   utf8::encode(c.ch) + (c.size ? fmt::format(" size={}", *c.size) : "");
                        else
                            return "punct " + utf8::encode(c.ch);
                    },
                    e);
            } else if constexpr (std::is_same_v<T, GroupStart>) {
                // Indexed by the group kind; the kinds not tested below print just their name.
                constexpr const char* KINDS[] = {"normal", "left-right", "array", "matrix", "cases", "equation",
                                                 "align", "aligned", "subarray", "alignat", "alignedat", "gather",
                                                 "gathered", "multline", "split"};
                std::string out = fmt::format("start {}", KINDS[static_cast<int>(e.kind)]);
                // Delimiters are unquoted here, unlike in the tree form: an opening parenthesis
                // with no right partner reads start left-right ( .
                if (e.kind == GroupKind::LeftRight)
                    out += " " + (e.left ? utf8::encode(*e.left) : ".") + " " + (e.right ? utf8::encode(*e.right) : ".");
                if (e.kind == GroupKind::Array) {
                    out += " ";
                    // Separators are entries of the column list, so they print where they stand:
                    // left, separator, right gives l|r.
                    for (const ArrayColumn& c : e.columns)
                        out += c.separator ? '|' : "lcr"[static_cast<int>(c.alignment)];
                }
                // Starting from a std::string makes the + append the letter; on a bare literal it
                // would offset the pointer.
                if (e.kind == GroupKind::Matrix || e.kind == GroupKind::SubArray)
                    out += std::string(" ") + "lcr"[static_cast<int>(e.alignment)];
                if (e.kind == GroupKind::Cases)
                    out += e.cases_left ? " left" : " right";
                return out;
            } else if constexpr (std::is_same_v<T, GroupEnd>) {
                // The end does not say which group it closes; that follows from the nesting of the
                // starts before it.
                return "end";
            } else if constexpr (std::is_same_v<T, Construct>) {
                constexpr const char* KINDS[] = {"sqrt", "root", "frac", "not"};
                // The right operand is a std::string in both cases, which is what lets + join it
                // to the plain character pointer.
                return KINDS[static_cast<int>(e.kind)] + (e.thickness ? " " + describe(*e.thickness) : "");
            } else if constexpr (std::is_same_v<T, Script>) {
                constexpr const char* TYPES[] = {"sub", "sup", "both"};
                constexpr const char* POSITIONS[] = {"right", "above-below", "movable"};
                return fmt::format("script {} {}", TYPES[static_cast<int>(e.type)], POSITIONS[static_cast<int>(e.position)]);
            } else if constexpr (std::is_same_v<T, Space>) {
                // A space event without a width is the bare word, with no default filled in.
                return "space" + (e.width ? " " + describe(*e.width) : "");
            } else if constexpr (std::is_same_v<T, Setting>) {
                // A font setting without a font prints font none, so it can be told apart from a
                // switch to some alphabet.
                if (e.kind == SettingKind::Font)
                    return std::string("font ") + (e.font ? alphabet_name(*e.font) : "none");
                if (e.kind == SettingKind::Color)
                    return "color " + e.color;
                return std::string("style ") + style_name(e.style);
            } else if constexpr (std::is_same_v<T, RowControl>) {
                if (e.kind == RowControlKind::NextCell)
                    return "next-cell";
                if (e.kind == RowControlKind::RulesBefore)
                    return "rules";
                // Spacing and rule count appear when set, so a plain row break is just new-row,
                // and one with 2pt and one rule reads new-row 2pt rules=1.
                return "new-row" + (e.spacing ? " " + describe(*e.spacing) : "") +
                       (e.rules ? fmt::format(" rules={}", e.rules) : "");
            } else {
                // The last alternative carries its message in text and gets the same prefix as a
                // failed Result above.
                return "error: " + e.text;
            }
        },
        event);
}

}  // namespace morv::testing
