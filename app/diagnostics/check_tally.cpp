// Counting a native stage's checks.
#include "app/diagnostics/check_tally.hpp"

#include <fmt/format.h>

namespace morv {

// Raises the check count on every record and stores a message only for a failure, so the failure
// list never outgrows the count and subtracting one from the other cannot wrap.
void CheckTally::record_check(bool passed, std::string message) {
    ++checks_;
    if (!passed)
        failures_.push_back(std::move(message));
}

void CheckTally::record_check_str(bool passed, std::string_view message) {
    ++checks_;
    if (!passed)
        failures_.emplace_back(message);
}

void CheckTally::print_failures(std::FILE* out) const {
    for (const std::string& failure : failures_)
        fmt::print(out, "  FAIL: {}\n", failure);
}

}  // namespace morv
