/*
 * Checks both ways of going wrong: an expected failure comes back as text inside a Result, while a
 * broken invariant ends the process, which the death tests watch through a child's standard error.
 */
#include "base/check.hpp"
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace morv {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9')
        return fail("not a digit");
    return c - '0';
}

TEST(Error, FailureCarriesText) {
    EXPECT_EQ(parse_digit('7').value(), 7);
    auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "not a digit");
}

TEST(ErrorDeathTest, FatalPrintsPrefixedMessage) {
    EXPECT_DEATH(fatal("selection points at a live block"), "^morv: selection points at a live block\n");
    EXPECT_DEATH(check(false, "live item"), "morv: live item");
    check(true, "never printed");
}

}  // namespace
}  // namespace morv
