// The reader's vocabulary of symbols: control words that stand for one character of a known
// class, operator names, and the classes of characters typed as they are.
#pragma once

#include <string_view>

#include "view/math/tex/detail/node.hpp"

namespace morv::tex::detail {

enum class SymbolKind : unsigned char { Ord, LargeOp, Bin, Rel, Open, Close, Punct };

struct Symbol {
    SymbolKind kind = SymbolKind::Ord;
    char32_t ch = 0;
    char32_t second = 0;  // a relation of two characters
    bool small = false;
    bool limits = false;  // a large operator whose scripts become limits in display style
};

// \name as a symbol; null when it is no symbol.
const Symbol* find_symbol(std::string_view name);

struct OperatorName {
    std::string_view text;
    bool limits = false;
};

// \sin, \lim ...; null when it is no operator name.
const OperatorName* find_operator_name(std::string_view name);

// The class of a character typed directly (digits excepted: they make numbers).
Symbol classify_char(char32_t ch);

// The content event of a symbol.
Node symbol_node(const Symbol& symbol);

// Whether a character may stand after \left, \middle, \right and \big.
bool is_delimiter(char32_t ch);

// The type of a sized delimiter given without l, r or m.
bool is_opening(char32_t ch);
bool is_closing(char32_t ch);

}  // namespace morv::tex::detail
