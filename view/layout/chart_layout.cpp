// Charts: a framed card with the kind badge and the title at the top, a value axis with grid
// lines on "nice" steps (or four equal steps for values past 1e300), the zero line, bars or a
// line with dots, value labels for up to six points and category labels under the plot.
#include <algorithm>
#include <cfloat>
#include <compare>
#include <cmath>

#include "base/utf8.hpp"
#include "view/chart.hpp"
#include "view/layout/chart_routines.hpp"
#include "view/layout/block_builders.hpp"

namespace morv {
namespace {

constexpr TextStyle BADGE_STYLE{11, 16, 590, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Interface};
constexpr TextStyle TITLE_STYLE{13, 18, 590, color_role::INK, FontChoice::HelveticaNeue, FontRole::Interface};
constexpr TextStyle AXIS_STYLE{10.5f, 14, 400, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Code};
constexpr TextStyle VALUE_STYLE{10.5f, 14, 400, color_role::INK, FontChoice::HelveticaNeue, FontRole::Code};
constexpr TextStyle CATEGORY_STYLE{11, 14, 400, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Interface};
// The bound is strict: six points still get value labels, seven get none.
constexpr std::size_t VALUE_LABELS_BELOW = 7;

Decoration box(float x, float y, float w, float h, float radius, ColorRole color, bool above) {
    Decoration d;
    d.x = x;
    d.y = y;
    d.w = w;
    d.h = h;
    d.radius = radius;
    d.above_text = above;
    d.color = color;
    return d;
}

// The value axis: `count` steps of `step` from `start`, in units of `unit`.
struct Axis {
    double unit = 1, start = 0, step = 0.25, span = 1;
    int count = 4;

    // The place of a value on the axis, 0 at the lowest tick and 1 at the highest. With unit 1,
    // start -50 and span 150, the value 25 gives (25 + 50) / 150 = 0.5. NaN is tested first
    // because clamp would hand it on.
    double fraction(double value) const {
        const double f = (value / unit - start) / span;
        return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
    }
};

// Values that are not finite count as 0: the range ignores them and their points sit on zero.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0; }

// The range starts at 0..0, so zero is on the axis whatever the data. Values 3 and 47 give raw
// 11.75 and magnitude 10, hence step 20, start 0 and count 3, with ticks 0, 20, 40, 60. Empty data
// gives 0..1 in four steps of 0.25.
Axis value_axis(const std::vector<Datum>& data) {
    double lo = 0, hi = 0;
    for (const Datum& d : data) {
        const double v = finite_or_zero(d.value);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    Axis axis;
    const double largest = std::max(std::fabs(lo), std::fabs(hi));
    // Past 1e300 the difference hi - lo could overflow: -1.5e308 and 1.5e308 are 3e308 apart.
    // Dividing by the largest magnitude brings both ends into -1..1, and the ticks are multiplied
    // back by unit when they are shown.
    axis.unit = largest > 1e300 ? largest : 1;
    lo /= axis.unit;
    hi /= axis.unit;
    if (axis.unit == 1) {
        lo = std::clamp(lo, -1e300, 1e300);
        hi = std::clamp(hi, -1e300, 1e300);
        const double e = std::max({std::fabs(lo), std::fabs(hi), 1.0}) * 1e-9;
        // As zero is in the range, hi - lo is at least the largest magnitude, so it is this small
        // only when the values all lie within about 1e-9 of zero. Such flat data gets an axis one
        // unit high instead of a step near 0.
        const double top = hi - lo > e ? hi : lo + std::max(e, 1.0);
        const double raw = (top - lo) / 4;
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        double step = magnitude * 10;
        // Takes the smallest nice step that is not below raw. The factor just under 1 accepts a
        // candidate that rounding left a hair too small, which would otherwise jump to the next
        // step and leave the axis too coarse.
        for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
            if (magnitude * f >= raw * 0.999999999) {
                step = magnitude * f;
                break;
            }
        // Both ends snap outwards to multiples of step, so zero falls on a tick. With lo -12, top
        // 47 and step 20, start is -20, the end is 60 and count is 4.
        const double start = step * std::floor(lo / step);
        const double count = std::round((step * std::ceil(top / step) - start) / step);
        // If nice steps yield no usable axis, the range is quartered as it stands, and its ticks
        // need not be round numbers.
        if (std::isfinite(step) && step != 0 && std::isfinite(count) && count >= 1 && count <= 8) {
            axis.step = step;
            axis.start = start;
            axis.count = int(count);
        } else {
            axis.step = raw;
            axis.start = lo;
            axis.count = 4;
        }
    } else {
        axis.step = (hi - lo) / 4;
        axis.start = lo;
        axis.count = 4;
    }
    // Computed from the ticks and not from hi, so that the last tick sits at fraction 1. DBL_MIN
    // keeps fraction from dividing by zero.
    axis.span = std::max((axis.start + axis.count * axis.step) - axis.start, DBL_MIN);
    return axis;
}

// The first `n` code points of a text.
std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < n && at < text.size(); ++i)
        at += utf8::decode(text, at).size;
    return std::string(text.substr(0, at));
}

// Counts the same units that first_chars cuts by, so a title found too long is cut to exactly the
// number allowed.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n)
        at += utf8::decode(text, at).size;
    return n;
}

}  // namespace

std::vector<std::string> chart_tick_texts(double base, double step, double factor, int first, int last) {
    std::vector<std::string> out;
    // Each tick is worked out from base instead of by adding step to the tick before, so rounding
    // errors do not pile up.
    for (int i = first; i <= last; ++i)
        out.push_back(format_chart_number((base + step * i) * factor));
    return out;
}

ChartPoint chart_point_position(std::size_t k, float x0, float step, float bottom, float top, double value, double unit,
                                double minimum, double range) {
    const double f = ((value / unit) - minimum) / range;
    const double t = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
    // The half step centres a point in its slot: with x0 40 and step 50, points 0 and 1 stand at
    // 65 and 115. y grows downwards, so t = 1 gives top.
    return ChartPoint{x0 + (float(k) + 0.5f) * step, float(bottom - (bottom - top) * t)};
}

// Looks in labels_ first, then in the chart_labels_ cache, and shapes only after both miss.
// Wherever the label comes from, the caller sets its x and y.
Label TextLayout::chart_label(std::string_view text, const TextStyle& style) {
    LabelKey key = label_key(text, style, false, 0);
    if (std::optional<Label> hit = labels_.take(key))
        return std::move(*hit);
    if (policy_)
        return Label{shape_styled(text, style, std::nullopt), std::move(key), 0, 0};
    if (const auto it = chart_labels_.find(key); it != chart_labels_.end())
        return Label{it->second, std::move(key), 0, 0};
    text::Layout layout = shape_styled(text, style, std::nullopt);
    // A full cache is emptied as a whole before the new entry goes in, so it never holds more than
    // the limit. The price is only that labels are shaped again.
    if (chart_labels_.size() >= CHART_LABEL_LIMIT)
        chart_labels_.clear();
    // Key and layout are copied here because the label returned below takes the originals by move.
    chart_labels_.emplace(key, layout);
    return Label{std::move(layout), std::move(key), 0, 0};
}

Label TextLayout::fitted_category_label(const std::string& text, float fit) {
    Label whole = chart_label(text, CATEGORY_STYLE);
    if (whole.width() <= fit || text.empty())
        return whole;
    // The longest first characters that fit with "…" after them, found by halving: a label is
    // shaped a few times, not once per character. Only the empty label is sure to fit.
    std::vector<std::size_t> cuts;  // where each character after the first starts
    for (std::size_t at = utf8::decode(text, 0).size; at < text.size(); at += utf8::decode(text, at).size)
        cuts.push_back(at);
    // Keeps the first k characters and adds "…"; k = 0 is the empty label. cuts[k - 1] is the
    // start of character k + 1, so a cut never splits a code point.
    auto cut_label = [&](std::size_t k) {
        return k == 0 ? chart_label(std::string(), CATEGORY_STYLE)
                      : chart_label(text.substr(0, cuts[k - 1]) + "…", CATEGORY_STYLE);
    };
    // For ten characters cuts has nine entries and hi is 10, so the first try keeps 5 characters,
    // the next 7 or 2. The halving relies on more characters being wider. If not even one fits,
    // best stays empty and the empty label is used.
    std::size_t lo = 0, hi = cuts.size() + 1;  // lo fits (or is empty), hi does not
    std::optional<Label> best;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        Label candidate = cut_label(mid);
        if (candidate.width() <= fit) {
            lo = mid;
            best = std::move(candidate);
        } else {
            hi = mid;
        }
    }
    return best ? std::move(*best) : cut_label(0);
}

// Appends the chart's boxes and labels to out, in block coordinates, and returns the height used
// with the gap below it. The badge comes before the title, whose room ends at the badge, and the
// axis numbers come before the points, because their width sets plot_left.
float TextLayout::chart(const Chart& chart, CachedBlockLayout& out, float column_width) {
    const LayoutMetrics& m = metrics;
    const float s = m.scale;
    const float W = std::max(column_width, 120.f);
    const float H = m.chart_height;
    // Labels already in out keep their order; the sort at the end starts here.
    const std::size_t first_label = out.labels.size();
    out.is_chart = true;
    out.decorations.push_back(box(0, 0, W, H, 8 * s, color_role::BORDER, false));
    out.decorations.push_back(box(1, 1, W - 2, H - 2, 7, color_role::SURFACE, false));

    // The kind badge, top right.
    Label badge = chart_label(chart.kind == ChartKind::Line ? "LINE" : "BAR", BADGE_STYLE);
    const float bw = 2 * m.label_pad_x + badge.width();
    const float bh = 2 * m.label_pad_y + std::max(badge.height(), std::round(16 * s));
    const float bx = W - m.chart_pad - bw;
    out.decorations.push_back(box(bx, 13 * s, bw, bh, 4, color_role::PAPER, true));
    badge.x = bx + m.label_pad_x;
    badge.y = 13 * s + m.label_pad_y;
    out.labels.push_back(std::move(badge));

    // The title, cut by characters so that it stops short of the badge.
    if (chart.title) {
        // Estimates 7 * s per character. With bx 520, a pad of 20 and scale 1, room is floor(488 /
        // 7) = 69. The cap at 1e6 comes before the cast, since converting a float too large for
        // size_t is undefined; room below 1 or not finite counts as 1.
        const float room = std::floor((bx - m.chart_pad - 12 * s) / (7 * s));
        const std::size_t most = room >= 1 && std::isfinite(room) ? std::size_t(std::min(room, 1e6f)) : 1;
        std::string title = *chart.title;
        if (char_count(title) > most)
            title = first_chars(title, most - 1) + "…";
        Label label = chart_label(title, TITLE_STYLE);
        label.x = m.chart_pad;
        label.y = 13 * s + (bh - std::round(18 * s)) / 2;
        out.labels.push_back(std::move(label));
    }

    const float top = 13 * s + bh + 18 * s;
    const float bottom = H - 38 * s;
    const Axis axis = value_axis(chart.data);
    auto y_of = [&](double value) { return float(bottom - (bottom - top) * axis.fraction(value)); };

    // The value axis: its numbers decide how far right the plot starts.
    std::vector<Label> numbers;
    numbers.reserve(std::size_t(axis.count) + 1);
    float widest = 0;
    for (const std::string& text : chart_tick_texts(axis.start, axis.step, axis.unit, 0, axis.count)) {
        numbers.push_back(chart_label(text, AXIS_STYLE));
        widest = std::max(widest, numbers.back().width());
    }
    // Numbers take at most 30% of the card width, so long ones cannot squeeze out the plot. A
    // wider number stays right-aligned and begins left of the pad.
    const float plot_left = m.chart_pad + 8 * s + std::min(widest, 0.3f * W);
    const float plot_width = std::max(W - m.chart_pad - plot_left, 1.f);
    for (int i = 0; i <= axis.count; ++i) {
        const float y = std::round(y_of((axis.start + i * axis.step) * axis.unit));
        out.decorations.push_back(box(plot_left, y, plot_width, 1, 0, color_role::BORDER, true));
        Label& number = numbers[std::size_t(i)];
        number.x = plot_left - 8 * s - number.width();
        number.y = y + 0.5f - number.height() / 2;
        out.labels.push_back(std::move(number));
    }
    const float zero_y = std::round(y_of(0));
    out.decorations.push_back(box(plot_left, zero_y, plot_width, 1, 0, color_role::BORDER_STRONG, true));

    // The points.
    const std::size_t n = chart.data.size();
    // Without points the divisor is 1 and the loops below do nothing, which leaves the frame, the
    // grid and the zero line.
    const float slot = plot_width / float(std::max<std::size_t>(n, 1));
    std::vector<float> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ChartPoint p = chart_point_position(i, plot_left, slot, bottom, top, finite_or_zero(chart.data[i].value),
                                                  axis.unit, axis.start, axis.span);
        xs[i] = p.x;
        ys[i] = p.y;
    }
    if (chart.kind == ChartKind::Bar) {
        // Below a scale of 1/28 the upper bound would fall under the lower one; 2 points win.
        const float b = std::min(std::max(0.56f * slot, 2.f), std::max(56 * s, 2.f));
        const float base = zero_y + 0.5f;
        for (std::size_t i = 0; i < n; ++i) {
            const float y0 = std::min(ys[i], base);
            // A bar runs from the middle of the zero line up or down to its value. The minimum of
            // 1 keeps a bar for zero visible.
            const float h = std::max(std::fabs(ys[i] - base), 1.f);
            out.decorations.push_back(box(xs[i] - b / 2, y0, b, h, std::min(b / 2, 3.f), color_role::ACCENT, true));
        }
    } else {
        for (std::size_t i = 1; i < n; ++i) {
            // A segment is stored as the box around it, which does not tell which diagonal is
            // meant; rising does. y grows downwards, so a smaller y at the later point means the
            // line goes up.
            Decoration d = box(xs[i - 1], std::min(ys[i - 1], ys[i]), xs[i] - xs[i - 1], std::fabs(ys[i] - ys[i - 1]), 0,
                               color_role::ACCENT, true);
            d.shape = DecorationShape::Segment;
            d.stroke = 2 * s;
            d.rising = ys[i] < ys[i - 1];
            out.decorations.push_back(d);
        }
        for (std::size_t i = 0; i < n; ++i)
            out.decorations.push_back(box(xs[i] - 4 * s, ys[i] - 4 * s, 8 * s, 8 * s, 4 * s, color_role::ACCENT, true));
    }

    if (n < VALUE_LABELS_BELOW) {
        for (std::size_t i = 0; i < n; ++i) {
            const double value = finite_or_zero(chart.data[i].value);
            Label label = chart_label(format_chart_number(value), VALUE_STYLE);
            const float lh = label.height();
            // A negative value has its label under the point unless that would reach the category
            // labels. At scale 1 with bottom 200, a point at 170 gets it below, one at 190 above.
            float y = value < 0 && ys[i] + 18 * s < bottom ? ys[i] + 5 * s : ys[i] - 7 * s - lh;
            label.x = xs[i] - label.width() / 2;
            label.y = std::max(y, top - lh);
            out.labels.push_back(std::move(label));
        }
    }

    // Category labels, cut before the last character at which they fit their slot.
    const float fit = std::max(slot - 6 * s, 0.f);
    for (std::size_t i = 0; i < n; ++i) {
        Label label = fitted_category_label(chart.data[i].label, fit);
        // The outer max decides last, so a label too wide for the card begins at its left edge.
        label.x = std::max(std::min(xs[i] - label.width() / 2, W - label.width()), 0.f);
        label.y = bottom + 10 * s;
        out.labels.push_back(std::move(label));
    }

    // Orders the labels by y, then by x. strong_order ranks NaN too, where a plain < would break
    // the ordering that the sort requires. Labels at equal places keep the order in which they
    // were added.
    std::stable_sort(out.labels.begin() + std::ptrdiff_t(first_label), out.labels.end(),
                     [](const Label& a, const Label& b) {
                         if (const auto c = std::strong_order(a.y, b.y); c != 0)
                             return c < 0;
                         return std::strong_order(a.x, b.x) < 0;
                     });
    return H + m.block_gap;
}

}  // namespace morv
