/*
 * Parses the whole source on construction, then hands the tree out one event per call, walking it
 * with an explicit stack of frames. A failed parse leaves a single error event instead.
 */
#include "view/math/tex/reader.hpp"

#include "view/math/tex/detail/parser.hpp"

namespace morv::tex {

EventStream::EventStream(std::string_view source) {
    detail::Parser parser(source);
    auto roots = parser.parse();
    if (roots)
        roots_ = std::move(*roots);
    else
        error_ = std::move(roots.error().text);
    // Frames point into the tree, so its node lists must not change while the stream is read.
    stack_.push_back(Frame{&roots_, 0, false});
}

std::optional<Event> EventStream::next() {
    if (emitted_ >= MAX_EVENTS)
        return std::nullopt;
    if (error_) {
        Event e = ParseError{std::move(*error_)};
        error_.reset();
        stack_.clear();
        ++emitted_;
        return e;
    }
    // Depth-first over the tree without recursion: a node's event, its children, its group end.
    while (!stack_.empty()) {
        Frame& top = stack_.back();
        if (top.next < top.nodes->size()) {
            detail::Node& node = (*top.nodes)[top.next++];
            Event e = std::move(node.event);
            // Pushing may move the frames and leave top dangling, so its index was advanced first.
            if (!node.children.empty() || node.closes)
                stack_.push_back(Frame{&node.children, 0, node.closes});
            ++emitted_;
            return e;
        }
        const bool closes = top.closes;
        stack_.pop_back();
        if (closes) {
            ++emitted_;
            return GroupEnd{};
        }
    }
    return std::nullopt;
}

}  // namespace morv::tex
