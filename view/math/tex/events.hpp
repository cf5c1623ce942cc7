// The events of the TeX math reader: a formula as a flat stream in prefix order. A construct or
// script event comes before the elements it applies to, a group start before the group's
// elements and its group end; a left-right group's start already carries both delimiters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "view/math/codes.hpp"

namespace morv::tex {

enum class Unit : std::uint8_t { Em, Mu, Ex, Pt, Pc, In, Bp, Cm, Mm, Dd, Cc, Sp };

struct Dimension {
    float value = 0;
    Unit unit = Unit::Em;

    friend bool operator==(const Dimension&, const Dimension&) = default;
};

// Content: one symbol, number, name or text run.
struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
struct Number {
    std::string text;
    friend bool operator==(const Number&, const Number&) = default;
};
struct Function {
    std::string text;
    friend bool operator==(const Function&, const Function&) = default;
};
struct Ordinary {
    char32_t ch = 0;
    bool stretchy = false;  // wide accents, bars, stretchy arrows
    friend bool operator==(const Ordinary&, const Ordinary&) = default;
};
struct LargeOp {
    char32_t ch = 0;
    bool small = false;
    friend bool operator==(const LargeOp&, const LargeOp&) = default;
};
struct BinaryOp {
    char32_t ch = 0;
    bool small = false;
    friend bool operator==(const BinaryOp&, const BinaryOp&) = default;
};
struct Relation {
    char32_t first = 0;
    char32_t second = 0;  // 0 for a relation of one character
    bool small = false;
    friend bool operator==(const Relation&, const Relation&) = default;
};
enum class DelimiterType : std::uint8_t { Open, Fence, Close };
struct Delimiter {
    char32_t ch = 0;
    std::optional<std::uint8_t> size;  // big, Big, bigg, Bigg: 0 to 3
    DelimiterType type = DelimiterType::Open;
    friend bool operator==(const Delimiter&, const Delimiter&) = default;
};
struct Punctuation {
    char32_t ch = 0;
    friend bool operator==(const Punctuation&, const Punctuation&) = default;
};
using Content = std::variant<Text, Number, Function, Ordinary, LargeOp, BinaryOp, Relation, Delimiter, Punctuation>;

enum class GroupKind : std::uint8_t {
    Normal,  // braces
    LeftRight,
    Array,
    Matrix,
    Cases,
    Equation,
    Align,
    Aligned,
    SubArray,
    Alignat,
    Alignedat,
    Gather,
    Gathered,
    Multline,
    Split,
};

// One entry of an array's column specification: a column with its alignment, or a separator.
struct ArrayColumn {
    bool separator = false;
    ColumnAlignment alignment = ColumnAlignment::Centre;
    friend bool operator==(const ArrayColumn&, const ArrayColumn&) = default;
};

struct GroupStart {
    GroupKind kind = GroupKind::Normal;
    std::optional<char32_t> left;              // LeftRight; none for "."
    std::optional<char32_t> right;             // LeftRight
    std::vector<ArrayColumn> columns;          // Array
    ColumnAlignment alignment = ColumnAlignment::Centre;  // Matrix, SubArray
    bool cases_left = true;                    // Cases: brace on the left
    friend bool operator==(const GroupStart&, const GroupStart&) = default;
};

struct GroupEnd {
    friend bool operator==(const GroupEnd&, const GroupEnd&) = default;
};

enum class ConstructKind : std::uint8_t {
    SquareRoot,  // one element follows
    Root,        // radicand, then index
    Fraction,    // numerator, then denominator
    Negation,    // applies to the next event
};
struct Construct {
    ConstructKind kind = ConstructKind::Fraction;
    std::optional<Dimension> thickness;  // Fraction: an explicit bar thickness
    friend bool operator==(const Construct&, const Construct&) = default;
};

enum class ScriptType : std::uint8_t { Subscript, Superscript, Both };
enum class ScriptPosition : std::uint8_t { Right, AboveBelow, Movable };
// The base follows, then the subscript, then the superscript.
struct Script {
    ScriptType type = ScriptType::Superscript;
    ScriptPosition position = ScriptPosition::Right;
    friend bool operator==(const Script&, const Script&) = default;
};

struct Space {
    std::optional<Dimension> width;
    friend bool operator==(const Space&, const Space&) = default;
};

enum class SettingKind : std::uint8_t { Font, Color, Style };
// Applies to the rest of the enclosing group.
struct Setting {
    SettingKind kind = SettingKind::Font;
    std::optional<MathAlphabet> font;  // Font; none restores the default
    std::string color;                 // Color
    MathStyle style = MathStyle::Text; // Style
    friend bool operator==(const Setting&, const Setting&) = default;
};

enum class RowControlKind : std::uint8_t { NextCell, NewRow, RulesBefore };
struct RowControl {
    RowControlKind kind = RowControlKind::NextCell;
    std::optional<Dimension> spacing;  // NewRow: \\[spacing]
    std::uint16_t rules = 0;           // NewRow: horizontal rules after the break
    friend bool operator==(const RowControl&, const RowControl&) = default;
};

// Ends the stream; the text is meant for the user.
struct ParseError {
    std::string text;
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

using Event = std::variant<Content, GroupStart, GroupEnd, Construct, Script, Space, Setting, RowControl, ParseError>;

}  // namespace morv::tex
