// The reader's own tree: each node is emitted as its event, then its children in order, then a
// group end when it closes a group. It exists because the stream puts some things first that
// the source puts later (a script before its base, the right delimiter in the group start).
#pragma once

#include <vector>

#include "view/math/tex/events.hpp"

namespace morv::tex::detail {

struct Node {
    Event event;
    std::vector<Node> children;
    bool closes = false;
};

inline Node leaf(Event event) { return Node{std::move(event), {}, false}; }

inline Node group(GroupStart start, std::vector<Node> children) {
    return Node{std::move(start), std::move(children), true};
}

inline Node group(std::vector<Node> children) { return group(GroupStart{}, std::move(children)); }

}  // namespace morv::tex::detail
