// Questions about a formula tree that the formula layout and the Office Math writer ask alike.
#pragma once

#include <optional>

#include "view/math/ast.hpp"

namespace morv {

// The one character of an atom of one character, or of a row of exactly one such child.
std::optional<char32_t> single_char(const MathNode& node);

// The atom of one character that a node stands for: the atom itself, or inside rows of one
// child; null for anything else (and for null).
const MathNode::Atom* single_atom(const MathNode* node);

}  // namespace morv
