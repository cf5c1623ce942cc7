/*
 * Divides a table's width among its columns and converts between widths, edges and padding.
 * table_column_widths starts either from the user's proportions or from text estimates, which it
 * bounds and then hands to grow or shrink. Both paths end in snap_widths, which counts in whole
 * half points so that rounding neither loses nor adds width. The helpers pass plain vectors along
 * and share no state.
 */
#include "view/tables.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <numeric>

#include "base/check.hpp"
#include "base/error.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

// Body rows past this many never widen a column, so a long table costs what a short one does.
constexpr std::size_t MAX_BODY_ROWS = 128;

// Half points beyond this are no width a screen or page could show; the cap keeps the
// whole-half-point arithmetic of snapping inside 64-bit integers for any input.
constexpr double MAX_HALF_POINTS = 1e12;

// Width of one character in ems, guessed by class. The switch comes before the range tests, so 'M'
// and 'W' get 0.86 and 'I' gets 0.32 instead of the 0.66 of other capitals.
float em_of(char32_t c) {
    switch (c) {
    case ' ': case 'f': case 'r': case 't':
        return 0.36f;
    case '!': case '\'': case '(': case ')': case ',': case '.': case '1': case ':': case ';':
    case 'I': case 'i': case 'j': case 'l': case '|':
        return 0.32f;
    case '%': case '@': case 'M': case 'W': case 'm': case 'w':
        return 0.86f;
    default:
        break;
    }
    if (c >= 'A' && c <= 'Z')
        return 0.66f;
    if (c < 128)
        return 0.56f;
    const auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
    if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) ||
        in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) ||
        in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1FAFF) ||
        in(0x20000, 0x3FFFD))
        return 1.0f;
    return 0.6f;
}

// The widest line of one cell, in points.
float cell_width(std::span<const layout::CellRun> runs, bool header_row, float scale) {
    // line carries over from one run to the next, because a line may mix runs with different
    // factors; only a line feed or the end of the cell closes it.
    float widest = 0;
    float line = 0;
    for (const layout::CellRun& run : runs) {
        const float bold = header_row || run.bold ? 1.08f : 1.0f;
        const float code = run.code ? 0.945f : 1.0f;
        // Points per em. A header cell counts as bold whatever its runs say: "ab" there at scale 1
        // measures 14 × 1.08 × 1.12, about 16.9 points.
        const float factor = 14 * scale * bold * code;
        float em = 0;
        for (std::size_t i = 0; i < run.text.size();) {
            const utf8::Decoded cp = utf8::decode(run.text, i);
            i += cp.size;
            if (cp.cp == '\n') {
                line += factor * em;
                widest = std::fmax(widest, line);
                line = 0;
                em = 0;
            } else {
                em += em_of(cp.cp);
            }
        }
        line += factor * em;
        // The extras for code and atoms are added once per run, to its last line, and also when
        // the run has no text.
        if (run.code)
            line += 8 * scale;
        if (run.atom)
            line += 42 * scale;
    }
    return std::fmax(widest, line);
}

// Natural content width of each of the first n columns: the header row, then at most the first
// 128 body rows.
std::vector<float> natural_widths(const layout::TableCellSource& table, std::size_t n, float scale) {
    std::vector<float> natural(n, 0.0f);
    std::vector<layout::CellRun> runs;
    const std::size_t rows = 1 + std::min(table.body_row_count(), MAX_BODY_ROWS);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t cells = std::min(table.cell_count(row), n);
        for (std::size_t col = 0; col < cells; ++col) {
            // cell_runs appends, so without this the previous cell's runs would be measured again.
            runs.clear();
            table.cell_runs(row, col, runs);
            natural[col] = std::fmax(natural[col], cell_width(runs, row == 0, scale));
        }
    }
    return natural;
}

// Hands out the spare width by weight, the starting width to the power 1.5, so wide columns gain
// more than in proportion: 100 and 400 weigh 1000 and 8000, and 90 spare points split into 10 and
// 80 if the maximum allows. A column that would pass max_w stops there, and the next round shares
// what it left. Such a round fills at least one column, so n rounds are enough.
void grow(std::vector<float>& widths, float avail, float max_w) {
    const std::size_t n = widths.size();
    float spare = avail - std::accumulate(widths.begin(), widths.end(), 0.0f);
    std::vector<float> weight(n);
    // The floor of 0.001 keeps each weight above zero, so the division by weights below is defined
    // even for columns of width 0.
    for (std::size_t i = 0; i < n; ++i)
        weight[i] = std::pow(std::fmax(widths[i], 0.001f), 1.5f);
    std::vector<bool> growable(n);
    for (std::size_t round = 0; round < n; ++round) {
        float weights = 0;
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            growable[i] = widths[i] < max_w - 0.25f;
            if (growable[i]) {
                weights += weight[i];
                any = true;
            }
        }
        if (spare <= 0.25f || !any)
            break;
        float gained = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!growable[i])
                continue;
            const float gain = std::fmin(spare * weight[i] / weights, max_w - widths[i]);
            widths[i] += gain;
            gained += gain;
        }
        spare -= gained;
    }
    if (spare > 0.25f) {
        // Every column has reached the maximum: share the rest in proportion, past the maximum.
        const float sum = std::accumulate(widths.begin(), widths.end(), 0.0f);
        // A single column ends up here: with 100 available at scale 1 it grows to the maximum of
        // 65, then receives the other 35.
        if (sum > 0)
            for (float& w : widths)
                w += spare * w / sum;
    }
}

// Looks for a factor t that gives each column t × sqrt(d), at most d and at least min_w. Wide
// columns give up more than narrow ones: 400 and 100 squeezed into 300 become 200 and 100, at t =
// 10.
void shrink(std::vector<float>& widths, float avail, float min_w) {
    float hi = 0;
    for (float d : widths)
        hi = std::fmax(hi, std::sqrt(std::fmax(d, 0.0f)));
    const auto width_at = [&](float t, float d) { return std::fmax(std::fmin(t * std::sqrt(d), d), min_w); };
    float lo = 0;
    // The sum never falls as t rises, so bisection works; at the starting hi each column has its
    // full width. lo only takes values whose sum fits, which is why it is used at the end. If even
    // the minimum widths do not fit, lo stays 0 and each column gets min_w.
    for (int step = 0; step < 64; ++step) {
        const float mid = (lo + hi) / 2;
        float sum = 0;
        for (float d : widths)
            sum += width_at(mid, d);
        if (sum > avail)
            hi = mid;
        else
            lo = mid;
    }
    for (float& d : widths)
        d = width_at(lo, d);
}

// trunc(2x + 0.0001) for x >= 0, as a whole number of half points.
std::int64_t half_points(double x) {
    // The 0.0001 rescues values that rounding left just under a half point: 49.99998 gives 100
    // half points, not 99.
    const double h = std::trunc(2 * std::fmax(x, 0.0) + 0.0001);
    return static_cast<std::int64_t>(std::fmin(h, MAX_HALF_POINTS));
}

// A total order on floats, so that NaN cannot break the sort of leftover half points.
bool float_before(double a, double b) { return std::strong_order(a, b) < 0; }

}  // namespace

// Gives each column the same base, then shares the rest by how far each width exceeds it. Widths
// 10 and 20 with total 25.5 and minimum 5 give base 10, rest 31 and shares 7.75 and 23.25; the
// leftover half point goes to the larger fraction, so the result is 9 and 16.5.
std::vector<float> snap_widths(std::span<const float> widths, float total, float minimum) {
    const std::size_t count = widths.size();
    if (count == 0)
        return {};
    const auto n = static_cast<std::int64_t>(count);
    const std::int64_t all = half_points(std::isfinite(total) ? total : 0.0);
    // The minimum gives way when it does not fit, so rest is never negative: three columns in 50
    // points with minimum 20 get a base of 33 half points, not 40.
    const std::int64_t base = std::min(half_points(std::isfinite(minimum) ? minimum : 0.0), all / n);
    const std::int64_t rest = all - base * n;

    std::vector<double> excess(count);
    double excess_sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        excess[i] = std::isfinite(widths[i]) ? std::fmax(2.0 * widths[i] - static_cast<double>(base), 0.0) : 0.0;
        excess_sum += excess[i];
    }
    std::vector<double> share(count);
    for (std::size_t i = 0; i < count; ++i)
        share[i] = excess_sum > 0 ? excess[i] * static_cast<double>(rest) / excess_sum
                                  : static_cast<double>(rest) / static_cast<double>(n);

    std::vector<std::int64_t> whole(count);
    std::int64_t given = 0;
    for (std::size_t i = 0; i < count; ++i) {
        whole[i] = static_cast<std::int64_t>(std::trunc(share[i] + 0.0001));
        given += whole[i];
    }
    std::int64_t left = rest - given;
    // The 0.0001 above can round several shares up and hand out too much. given is then above
    // zero, so the widest column, the last among equals, has a half point to give back.
    while (left < 0) {
        std::size_t widest = 0;
        for (std::size_t i = 1; i < count; ++i)
            if (whole[i] >= whole[widest])
                widest = i;
        --whole[widest];
        ++left;
    }
    if (left > 0) {
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Largest fraction first, then largest excess, then lowest index, so that equal columns
        // are served from the left.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const double fa = share[a] - static_cast<double>(whole[a]);
            const double fb = share[b] - static_cast<double>(whole[b]);
            if (float_before(fb, fa) || float_before(fa, fb))
                return float_before(fb, fa);
            if (float_before(excess[b], excess[a]) || float_before(excess[a], excess[b]))
                return float_before(excess[b], excess[a]);
            return a < b;
        });
        for (std::size_t k = 0; left > 0; ++k, --left)
            ++whole[order[k % count]];
    }

    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(static_cast<double>(base + whole[i]) / 2);
    return out;
}

// Twice the padding leaves at least 2 points of a column that has them: 10 wide with padding 10
// gets 4. Columns of 2 or less get 0.
std::vector<float> cell_padding(std::span<const float> widths, float cell_pad_x) {
    check(!(cell_pad_x < 0), "cell padding is not negative");
    std::vector<float> out;
    out.reserve(widths.size());
    for (float w : widths)
        out.push_back(std::fmin(cell_pad_x, std::fmax((w - 2) / 2, 0.0f)));
    return out;
}

std::vector<float> column_widths_from_edges(std::span<const float> edges) {
    check(edges.size() >= 2, "table grid has column edges");
    std::vector<float> out;
    // For an empty span the subtraction would wrap around, so the check has to come first.
    out.reserve(edges.size() - 1);
    for (std::size_t i = 1; i < edges.size(); ++i)
        out.push_back(edges[i] - edges[i - 1]);
    return out;
}

// The leading 0 is not included: widths 40 and 60 give 40 and 100. column_widths_from_edges needs
// that 0 in front to get the widths back.
std::vector<float> column_edges(std::span<const float> widths) {
    std::vector<float> out;
    out.reserve(widths.size());
    float sum = 0;
    for (float w : widths)
        out.push_back(sum += w);
    return out;
}

namespace layout {

std::vector<float> table_column_widths(const TableCellSource& table,
                                       std::optional<std::span<const float>> user_widths,
                                       float width, float scale) {
    const std::size_t n = std::max<std::size_t>(table.alignment_count(), 1);
    const float count = static_cast<float>(n);
    const float avail = std::fmax(width - 1, 0.0f);
    // Capping the minimum at an equal share lets all minimum widths fit together: at width 201
    // with four columns it is 50, not 56.
    const float min_w = std::fmax(std::fmin(56 * scale, avail / count), 0.0f);
    const float max_w = std::fmax(0.65f * avail, min_w);

    if (user_widths && user_widths->size() == n &&
        std::ranges::all_of(*user_widths, [](float u) { return std::isfinite(u) && u > 0; })) {
        // Dragged widths 100 and 300 at width 201 and scale 1 become 50 and 150 here; snapping
        // then enforces the minimum of 56 and returns 56 and 144.
        const float target = std::trunc(2 * avail + 0.0001f) / 2;
        const float sum = std::accumulate(user_widths->begin(), user_widths->end(), 0.0f);
        std::vector<float> widths;
        widths.reserve(n);
        for (float u : *user_widths)
            widths.push_back(target * u / sum);
        return snap_widths(widths, avail, min_w);
    }

    std::vector<float> widths = natural_widths(table, n, scale);
    const float knee = 240 * scale;
    for (float& d : widths) {
        d = 2 * 10 * scale + 1 + std::ceil(d);
        // Past the knee the width follows the square root of the surplus: at scale 1, 480 stays
        // 480 and 1200 becomes 720.
        if (d > knee)
            d = knee + std::sqrt(knee * (d - knee));
        d = std::fmin(std::fmax(d, min_w), max_w);
    }
    if (std::accumulate(widths.begin(), widths.end(), 0.0f) <= avail)
        grow(widths, avail, max_w);
    else
        shrink(widths, avail, min_w);
    return snap_widths(widths, avail, min_w);
}

}  // namespace layout
}  // namespace morv
