// Which info strings name a chart, the reader that does not read bodies yet, and chart numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/chart.hpp"

namespace morv {
namespace {

TEST(ChartServices, InfoStringsThatNameAChart) {
    for (const char* yes : {"chart", "chart type=line", "chart:line", "chart\tx", "chart "})
        EXPECT_TRUE(chart::is_chart(yes)) << yes;
    for (const char* no : {"Chart", "charts", "chartx", "", " chart", "char", "CHART"})
        EXPECT_FALSE(chart::is_chart(no)) << no;
}

TEST(ChartServices, NoBodyYieldsAChartYet) {
    EXPECT_FALSE(chart::parse("chart", "title: Sales\ndata: [1, 2, 3]"));
    EXPECT_FALSE(chart::parse("chart", ""));
}

TEST(ChartServices, NumbersShowAboutFourSignificantDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},           {-0.0, "0"},        {inf, "0"},          {-inf, "0"},
        {std::nan(""), "0"}, {1234.56, "1235"},  {12.5, "12.5"},      {0.5, "0.5"},
        {-7.25, "-7.25"},    {2, "2"},           {0.25, "0.25"},      {6, "6"},
        {0.001234, "0.001234"}, {0.0012345678, "0.001235"}, {999999, "999999"},
        {0.00012, "1.2e-4"}, {2500000, "2.5e6"}, {1e300, "1e300"},    {-1e300, "-1e300"},
        {1e6, "1e6"},        {-0.0004, "-4e-4"}, {123.456, "123.5"},  {0.001, "0.001"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_chart_number(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace morv
