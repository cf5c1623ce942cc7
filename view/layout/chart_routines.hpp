// The two numeric routines of chart layout: the tick labels of the value axis and where a data
// point of a series sits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morv {

// The label texts of ticks first..last: (base + step × i) × factor as chart numbers; none when
// last < first.
std::vector<std::string> chart_tick_texts(double base, double step, double factor, int first, int last);

struct ChartPoint {
    float x = 0, y = 0;
};
// Point k of a series: x = x0 + (k + 0.5) × step, y = bottom − (bottom − top) × t with
// t = ((value / unit) − minimum) / range clamped to 0..1 (0 when not a number).
ChartPoint chart_point_position(std::size_t k, float x0, float step, float bottom, float top, double value, double unit,
                                double minimum, double range);

}  // namespace morv
