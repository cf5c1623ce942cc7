// The one-byte codes of a parsed formula, shared by the TeX reader's events, the formula tree and
// everything that walks it (layout, Office Math).
#pragma once

#include <cstdint>

namespace morv {

enum class AtomClass : std::uint8_t {
    Ord = 0,
    Op = 1,  // a large operator
    Bin = 2,
    Rel = 3,
    Open = 4,
    Close = 5,
    Punct = 6,
    Inner = 7,  // also a fence delimiter such as a middle bar
    Text = 8,
    Number = 9,
    Function = 10,  // an operator name such as sin
};

enum class MathStyle : std::uint8_t { Display = 0, Text = 1, Script = 2, ScriptScript = 3 };

// The font a font command selects.
enum class MathAlphabet : std::uint8_t {
    BoldScript = 0,
    BoldItalic = 1,
    Bold = 2,
    BoldSymbol = 3,  // bold italic for letters, bold for the rest
    Fraktur = 4,
    Script = 5,
    Monospace = 6,
    SansSerif = 7,
    DoubleStruck = 8,
    DoubleStruckItalic = 9,  // what \mathbbit selects; drawn like DoubleStruck
    Italic = 10,
    BoldFraktur = 11,
    SansSerifBoldItalic = 12,
    SansSerifItalic = 13,
    BoldSansSerif = 14,
    Upright = 15,
};

enum class ScriptPlacement : std::uint8_t {
    Right = 0,       // ordinary scripts
    AboveBelow = 1,  // limits, accents, over- and underlines
    Movable = 2,     // limits in display style, scripts otherwise
};

// 3 is never produced.
enum class TableKind : std::uint8_t { CasesRight = 0, CasesLeft = 1, Matrix = 2, Align = 4, Array = 5, Gather = 6 };

enum class ColumnAlignment : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

}  // namespace morv
