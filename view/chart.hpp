// Chart blocks: a fenced embed whose info string names a chart, read into a `Chart` that the
// block layout draws as a bar or line chart, and the text of the numbers a chart shows.
//
// Until the body reader arrives, `chart::parse` reads no data point from any body, so every chart
// block is shown as its source text; the layout and the estimate already take that path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

enum class ChartKind : unsigned char { Bar, Line };

// One data point.
struct Datum {
    std::string label;
    double value = 0;
    friend bool operator==(const Datum&, const Datum&) = default;
};

struct Chart {
    ChartKind kind = ChartKind::Bar;
    std::optional<std::string> title;
    std::vector<Datum> data;
    friend bool operator==(const Chart&, const Chart&) = default;
};

namespace chart {

// "chart" alone, or followed by a blank, a tab or a colon; case-sensitive.
bool is_chart(std::string_view info);

// The chart a block's body describes; none when it holds no data point.
std::optional<Chart> parse(std::string_view info, std::string_view body);

}  // namespace chart

// A label for a value: "0" for zero, infinities and NaN; between 0.001 and a million (in
// magnitude) about four significant digits in fixed notation, at most six decimals, trailing
// zeros and point removed; otherwise the shortest scientific form, as in 2.5e6 or 1.2e-4.
std::string format_chart_number(double value);

}  // namespace morv
