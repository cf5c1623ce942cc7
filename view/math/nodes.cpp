/*
 * Unwraps rows of exactly one child down to an atom: single_char decides whether that chain ends
 * in a single character, and single_atom relies on its answer to walk the same chain.
 */
#include "view/math/nodes.hpp"

#include "base/utf8.hpp"

namespace morv {

std::optional<char32_t> single_char(const MathNode& node) {
    if (auto* atom = std::get_if<MathNode::Atom>(&node.value)) {
        if (atom->text.empty())
            return std::nullopt;
        utf8::Decoded d = utf8::decode(atom->text, 0);
        if (d.size != atom->text.size())
            return std::nullopt;
        return d.cp;
    }
    if (auto* row = std::get_if<MathNode::Row>(&node.value))
        if (row->children.size() == 1)
            return single_char(row->children[0]);
    return std::nullopt;
}

const MathNode::Atom* single_atom(const MathNode* node) {
    if (node == nullptr || !single_char(*node))
        return nullptr;
    // children[0] exists at each step, since single_char accepts only rows of size 1.
    while (auto* row = std::get_if<MathNode::Row>(&node->value))
        node = &row->children[0];
    return std::get_if<MathNode::Atom>(&node->value);
}

}  // namespace morv
