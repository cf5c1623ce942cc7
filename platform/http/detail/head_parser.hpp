// Reads the header lines of a response as the transfer hands them over, one line at a time:
// the status line, then fields, then the blank line. Interim 1xx responses are skipped.
#pragma once

#include "platform/http/http.hpp"

#include <cstddef>
#include <string_view>

namespace morv::http::detail {

class HeadParser {
public:
    enum class Step {
        More,      // keep feeding
        Complete,  // the final response's head is read: head()
        Invalid,   // no status line first, or more than MAX_HEADER_BYTES
    };

    // One line with its line break, as received; lines after Complete are trailers and ignored.
    Step feed(std::string_view line);
    const ResponseHead& head() const { return head_; }

private:
    ResponseHead head_;
    std::size_t bytes_ = 0;
    bool in_response_ = false;
    bool complete_ = false;
};

}  // namespace morv::http::detail
