// Chart blocks: a fenced embed whose info string names a chart, read into a `Chart` that the
// block layout draws as a bar or line chart, and the text of the numbers a chart shows.
//
// The body is a small forgiving text format read line by line; a "#" at the start of a line or
// after white space starts a comment (outside quotes), and lines that fit no form are ignored:
//
//     type: line                       the kind: bar (bars, column, columns) or line (lines)
//     title: "Sales"                   up to 64 characters, control characters blanked
//     data: [1.27, 1.40, 12.0]         bracketed values, labelled 1, 2, 3
//     data:                            a list of items, one a line:
//       - { label: North, value: 10 }    inline fields (label, name, key, category, x, q;
//       - label: South                   value, count, amount, y, v), or one field an item
//         value: 12                      and the others on indented lines below it
//       - 7                              a bare value
//     Apples: 12                       a labelled row
//     Region, Sales, 12                a pasted row, split at its last tab or else comma
//     42                               a bare value
//
// Values are decimal literals (a leading "+" and ".5" allowed; no thousands separators, units or
// percent signs) and finite; at most 24 points are kept, the rest dropped. A point without a
// usable label is labelled with its position, "1" to "24". Nothing is reported: a body without
// a point (JSON, prose, an empty body) gives no chart, and its block stays source text.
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

// The chart a block's body describes; none when it holds no data point. When the body names no
// kind, a word "type=VALUE" of the info string after "chart" may ("chart type=line"); else Bar.
std::optional<Chart> parse(std::string_view info, std::string_view body);

// `body` with its kind set to line (true) or bar: every line that reads as a kind line ("type",
// "kind" or "chart" as a key) becomes "type: bar" or "type: line" with the line's own indentation,
// comment and line ending; without such a line one is put in front. Other lines are kept byte for
// byte.
std::string with_type(std::string_view body, bool line);

}  // namespace chart

// A label for a value: "0" for zero, infinities and NaN; between 0.001 and a million (in
// magnitude) about four significant digits in fixed notation, at most six decimals, trailing
// zeros and point removed; otherwise the shortest scientific form, as in 2.5e6 or 1.2e-4.
std::string format_chart_number(double value);

}  // namespace morv
