// A formula as a tree: `parse_tex` turns the TeX source of one formula into a `MathNode` or a
// short error text meant for the user.
//
// Hostile formulas stay cheap: the source is refused past 16384 bytes before anything runs, a
// pre-scan over the raw text refuses macro definitions, more than 2048 control words and a
// nesting estimate above 32, the reader's events are capped at 8192, and the tree builder stops
// at 2048 nodes and a depth of 32. No partial tree is returned and nothing is printed.
//
// parse_tex keeps no state and may run on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "view/math/codes.hpp"
#include "view/math/tex/events.hpp"

namespace morv {

struct MathNode {
    // A horizontal sequence: a group, a cell, or a whole formula of other than one element.
    struct Row {
        std::vector<MathNode> children;
    };
    // One symbol, number, name or text run.
    struct Atom {
        std::string text;  // UTF-8
        AtomClass atom_class = AtomClass::Ord;
        std::optional<MathAlphabet> font;
        bool stretchy = false;  // a wide accent, bar or stretchy arrow; a delimiter given a size
        bool small = false;
        bool negated = false;   // from \not
        std::optional<std::uint8_t> delimiter_size;  // big to Bigg: 0 to 3
    };
    struct Space {
        float width = 0;  // em
    };
    struct Fraction {
        std::unique_ptr<MathNode> numerator;
        std::unique_ptr<MathNode> denominator;
        bool explicit_thickness = false;
        float thickness = 0;  // em; 0 draws no bar
    };
    struct Radical {
        std::unique_ptr<MathNode> radicand;
        std::unique_ptr<MathNode> index;  // null for a square root
    };
    struct Scripts {
        std::unique_ptr<MathNode> base;
        std::unique_ptr<MathNode> subscript;    // may be null
        std::unique_ptr<MathNode> superscript;  // may be null
        ScriptPlacement placement = ScriptPlacement::Right;
    };
    // A \left ... \right pair; a missing delimiter is written ".".
    struct Fenced {
        std::optional<char32_t> left;
        std::optional<char32_t> right;
        std::unique_ptr<MathNode> body;
    };
    struct Table {
        std::vector<std::vector<MathNode>> rows;
        std::vector<ColumnAlignment> alignments;
        TableKind kind = TableKind::Matrix;
    };
    // An element under an explicit style change.
    struct Styled {
        std::unique_ptr<MathNode> body;
        MathStyle style = MathStyle::Text;
    };

    std::variant<Row, Atom, Space, Fraction, Radical, Scripts, Fenced, Table, Styled> value;
};

// The tree of `source` (UTF-8, without its dollar delimiters). A top level of exactly one
// element is that element; otherwise a Row of them, so an empty or blank source is an empty Row.
Result<MathNode> parse_tex(std::string_view source);

// Steps of parse_tex, open for their own tests.

// The limits and refusals on the raw text: macro definitions, the command count, the nesting
// estimate.
Result<void> prescan_tex(std::string_view source);

// A dimension in em (1 em = 10 pt), clamped to -10 ... 10.
float dimension_to_em(tex::Dimension dimension);

}  // namespace morv
