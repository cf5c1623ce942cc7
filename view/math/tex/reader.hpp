// The TeX math reader: a formula's source as a stream of events (view/math/tex/events.hpp).
//
// It reads the whole source when it is made, so a syntax error is the stream's only event. It
// defines no macros (\def, \newcommand and their kin are errors wherever they stand), bounds its
// own recursion whatever the input, and ends the stream after MAX_EVENTS events, one more than
// any caller accepts, so that a caller can tell a formula at its budget from one past it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/math/tex/detail/node.hpp"
#include "view/math/tex/events.hpp"

namespace morv::tex {

inline constexpr std::size_t MAX_EVENTS = 8193;

class EventStream {
public:
    explicit EventStream(std::string_view source);

    // The next event; none once the stream has ended.
    std::optional<Event> next();

private:
    struct Frame {
        std::vector<detail::Node>* nodes;
        std::size_t next;
        bool closes;  // a group end follows the last of them
    };

    std::vector<detail::Node> roots_;
    std::optional<std::string> error_;
    std::vector<Frame> stack_;
    std::size_t emitted_ = 0;
};

}  // namespace morv::tex
