// The count of checks that a native self-test stage keeps, with the message of every failure.
//
// A stage records each check once, with its outcome and the message it would show on failure;
// nothing is ever taken back. The stage passes when it recorded at least one check and none
// failed: a stage that checked nothing has not shown anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

class CheckTally {
public:
    // Counts one check; keeps `message` only when it failed.
    void record_check(bool passed, std::string message);
    // The same for a borrowed text, copied only for a failure.
    void record_check_str(bool passed, std::string_view message);

    std::uint64_t checks() const { return checks_; }
    const std::vector<std::string>& failures() const { return failures_; }
    std::uint64_t passed_count() const { return checks_ - failures_.size(); }
    bool passed() const { return checks_ > 0 && failures_.empty(); }

    // "  FAIL: {}\n" for every failure, in the order recorded.
    void print_failures(std::FILE* out) const;

private:
    std::uint64_t checks_ = 0;
    std::vector<std::string> failures_;  // never more than checks_
};

}  // namespace morv
