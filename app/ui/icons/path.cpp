// Path data to polylines: the subset the icon set is written in (M L H V C A Z, absolute and
// relative), curves and arcs flattened at a fixed resolution.
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "app/ui/icons/icons.hpp"

namespace morv::ui {
namespace {

// Turns path text and simple shapes into polylines. The parser reads one command at a time, moving
// a single cursor through the number and flag readers, and feeds points to a PathBuilder, which
// holds the pen position and the open polyline. Curves and arcs become short lines added to that
// same builder. Circles and rounded rectangles skip the parser and compute their points directly.
// Bad text raises no error: parsing stops and what was built so far is returned.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_number(char c) { return is_digit(c) || c == '+' || c == '-' || c == '.'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void skip_separators(std::string_view data, std::size_t& at) {
    while (at < data.size() && is_separator(data[at]))
        ++at;
}

bool read_flag(std::string_view data, std::size_t& at) {
    skip_separators(data, at);
    if (at >= data.size())
        return false;
    // Takes exactly one character, so flags may be packed against the next number: in "019" the
    // flags are 0 and 1 and the coordinate is 9, where the number reader would take all three
    // digits.
    return data[at++] == '1';
}

// Collects points into polylines that share one width. Output holds only polylines of two or more
// points; a move with nothing drawn after it leaves no trace.
class PathBuilder {
public:
    explicit PathBuilder(float width) : width_(width) {}

    void move_to(IconPoint p) {
        finish();
        current_.points.push_back(p);
        start_ = p;
        pen_ = p;
    }
    void line_to(IconPoint p) {
        current_.points.push_back(p);
        pen_ = p;
    }
    // Ends the outline on its first point, then opens a new polyline there, so drawing that
    // follows a Z without a move starts from the right place. If nothing follows, finish() drops
    // that lone point.
    void close() {
        current_.points.push_back(start_);
        finish();
        current_.points.push_back(start_);
        pen_ = start_;
    }
    IconPoint pen() const { return pen_; }

    std::vector<IconPolyline> take() {
        finish();
        return std::move(out_);
    }

private:
    void finish() {
        if (current_.points.size() >= 2) {
            current_.width = width_;
            out_.push_back(std::move(current_));
        }
        // Needed after the move above as well as for a dropped point: the next polyline must start
        // empty.
        current_ = {};
    }

    float width_;
    IconPolyline current_;
    std::vector<IconPolyline> out_;
    IconPoint start_, pen_;
};

// Weighs the four control points at t = 0.1 to 0.9; at 0.5 the weights are 0.125, 0.375, 0.375 and
// 0.125. The start is not pushed, being the pen already, and the end is pushed as given, free of
// rounding.
void cubic(PathBuilder& b, IconPoint p0, IconPoint c1, IconPoint c2, IconPoint end) {
    for (int i = 1; i <= 9; ++i) {
        const float t = float(i) / 10, u = 1 - t;
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        b.line_to({w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * end.x, w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * end.y});
    }
    b.line_to(end);
}

// Endpoint to centre form, then even steps along the sweep.
void arc(PathBuilder& b, IconPoint p0, float rx, float ry, float rotation, bool large, bool sweep, IconPoint end) {
    if (p0 == end)
        return;
    if (rx == 0 || ry == 0) {
        b.line_to(end);
        return;
    }
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const double phi = double(rotation) * std::numbers::pi / 180;
    const double cs = std::cos(phi), sn = std::sin(phi);
    const double dx = (double(p0.x) - end.x) / 2, dy = (double(p0.y) - end.y) / 2;
    // Half the chord, turned into the ellipse's own axes so that the rotation drops out until the
    // centre is turned back.
    const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    double rxd = rx, ryd = ry;
    const double lambda = x1 * x1 / (rxd * rxd) + y1 * y1 / (ryd * ryd);
    // Above 1 the radii are too short to span the ends, so both grow until they just do. Radius 1
    // between (0, 0) and (4, 0) gives lambda 4 and radius 2.
    if (lambda > 1) {
        rxd *= std::sqrt(lambda);
        ryd *= std::sqrt(lambda);
    }
    const double num = rxd * rxd * ryd * ryd - rxd * rxd * y1 * y1 - ryd * ryd * x1 * x1;
    const double den = rxd * rxd * y1 * y1 + ryd * ryd * x1 * x1;
    // Rounding can push the quotient slightly below zero when the ends are a full diameter apart;
    // the max keeps the root real.
    double k = den > 0 ? std::sqrt(std::max(num / den, 0.0)) : 0;
    // Two ellipses fit the ends, and the sign picks the centre. From (1, 0) to (0, 1) with radius
    // 1 and the small arc, sweep set gives centre (0, 0), sweep clear gives (1, 1).
    if (large == sweep)
        k = -k;
    const double cx1 = k * rxd * y1 / ryd, cy1 = -k * ryd * x1 / rxd;
    const double cx = cs * cx1 - sn * cy1 + (double(p0.x) + end.x) / 2;
    const double cy = sn * cx1 + cs * cy1 + (double(p0.y) + end.y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        // Signed angle from u to v, between -π and π, from their cross and dot products.
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1 - cx1) / rxd, uy = (y1 - cy1) / ryd;
    const double vx = (-x1 - cx1) / rxd, vy = (-y1 - cy1) / ryd;
    const double theta = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // Coordinates that overflowed to infinity leave no arc to follow.
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta)) {
        b.line_to(end);
        return;
    }
    // The sweep flag fixes the sign of the turn: -90° with sweep set becomes 270°.
    if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    else if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    // Steps of at most 18°, and at least two: a 100° arc takes 6.
    const int n = std::max(int(std::ceil(std::fabs(delta) / (std::numbers::pi / 10))), 2);
    for (int i = 1; i <= n; ++i) {
        // The given end point is used rather than a computed one, so the next command joins
        // without a gap.
        if (i == n) {
            b.line_to(end);
            break;
        }
        const double a = theta + delta * i / n;
        const double ex = rxd * std::cos(a), ey = ryd * std::sin(a);
        b.line_to({float(cs * ex - sn * ey + cx), float(sn * ex + cs * ey + cy)});
    }
}

}  // namespace

// Takes the longest run that can be one number, so a sign or a second point starts the next: "2-2"
// gives 2 and -2, ".6.5" gives .6 and .5. Where no number starts, only separators are skipped.
float icon_path_number(std::string_view data, std::size_t& cursor) {
    skip_separators(data, cursor);
    const std::size_t begin = cursor;
    if (cursor < data.size() && (data[cursor] == '+' || data[cursor] == '-'))
        ++cursor;
    bool digits = false, point = false;
    while (cursor < data.size()) {
        const char c = data[cursor];
        if (is_digit(c))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            break;
        ++cursor;
    }
    // An exponent counts only with digits behind it; in "1e" the cursor stays on the e.
    if (digits && cursor < data.size() && (data[cursor] == 'e' || data[cursor] == 'E')) {
        std::size_t at = cursor + 1;
        if (at < data.size() && (data[at] == '+' || data[at] == '-'))
            ++at;
        if (at < data.size() && is_digit(data[at])) {
            while (at < data.size() && is_digit(data[at]))
                ++at;
            cursor = at;
        }
    }
    std::string text(data.substr(begin, cursor - begin));
    // std::from_chars does not accept a leading plus.
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A lone sign or a value too large for a float, such as 1e99, gives 0, yet the cursor has
    // already moved past it.
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

std::vector<IconPolyline> parse_icon_path(std::string_view data, float width) {
    PathBuilder b(width);
    std::size_t at = 0;
    // Data that opens with numbers is read as a move.
    char command = 'M';
    auto num = [&] { return icon_path_number(data, at); };
    // Each pass that goes on consumes a letter or a number, so the loop ends.
    for (;;) {
        skip_separators(data, at);
        if (at >= data.size())
            break;
        const char c = data[at];
        // An e belongs to numbers and is no command; found here, it ends the data.
        if (is_letter(c) && c != 'e' && c != 'E') {
            command = c;
            ++at;
        } else if (starts_number(c)) {
            // Z takes no numbers: repeating it would never move the cursor.
            if ((command | 0x20) == 'z')
                break;
            // Further pairs after a move are lines: "M1 2 3 4" moves to (1, 2), then draws to (3,
            // 4).
            if (command == 'M')
                command = 'L';
            else if (command == 'm')
                command = 'l';
        } else {
            break;
        }
        const bool rel = command >= 'a';
        // Read once per command, so all three points of a relative curve are offsets from where it
        // began.
        const IconPoint pen = b.pen();
        const float ox = rel ? pen.x : 0, oy = rel ? pen.y : 0;
        switch (command | 0x20) {
        case 'm': {
            const float x = num(), y = num();
            b.move_to({ox + x, oy + y});
            break;
        }
        case 'l': {
            const float x = num(), y = num();
            b.line_to({ox + x, oy + y});
            break;
        }
        case 'h':
            b.line_to({ox + num(), pen.y});
            break;
        case 'v':
            b.line_to({pen.x, oy + num()});
            break;
        case 'c': {
            IconPoint pts[3];
            for (auto& q : pts) {
                const float x = num(), y = num();
                q = {ox + x, oy + y};
            }
            cubic(b, pen, pts[0], pts[1], pts[2]);
            break;
        }
        case 'a': {
            // Each reader advances the shared cursor, so the order matters. Declarators in one
            // declaration run left to right; arguments of a function call need not.
            const float rx = num(), ry = num(), rot = num();
            const bool large = read_flag(data, at), sweep = read_flag(data, at);
            const float x = num(), y = num();
            arc(b, pen, rx, ry, rot, large, sweep, {ox + x, oy + y});
            break;
        }
        case 'z':
            b.close();
            break;
        default:
            return b.take();  // Q, S, T and anything else end the data
        }
    }
    return b.take();
}

std::vector<IconPoint> arc_points(float cx, float cy, float r, int n, int first, int last) {
    std::vector<IconPoint> out;
    if (last < first)
        return out;
    out.reserve(std::size_t(last - first + 1));
    for (int i = first; i <= last; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        out.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
    }
    return out;
}

std::vector<IconPolyline> icon_polylines(const IconShape& shape) {
    using namespace icon_shape;
    if (auto* p = std::get_if<Path>(&shape))
        return parse_icon_path(p->data, ICON_STROKE);
    if (auto* p = std::get_if<PathWidth>(&shape))
        return parse_icon_path(p->data, p->width);
    // 28 steps give 29 points, the last back at the first, which closes the circle.
    if (auto* c = std::get_if<Circle>(&shape))
        return {{arc_points(c->cx, c->cy, c->r, 28, 0, 28), ICON_STROKE}};
    const auto& rr = std::get<RoundRect>(shape);
    // Limits the radius to half the shorter side: 10 × 4 with radius 3 uses 2.
    const float r = std::min({rr.radius, rr.width / 2, rr.height / 2});
    const IconPoint centres[4] = {{rr.x + rr.width - r, rr.y + r},
                                  {rr.x + rr.width - r, rr.y + rr.height - r},
                                  {rr.x + r, rr.y + rr.height - r},
                                  {rr.x + r, rr.y + r}};
    // Start of each corner's quarter in fractions of a turn, matching the centres' order from top
    // right through bottom right. Each corner adds five points 1/16 turn apart, and the straight
    // sides arise between one corner's last point and the next one's first.
    const float starts[4] = {-0.25f, 0, 0.25f, 0.5f};
    IconPolyline line{{}, ICON_STROKE};
    for (int corner = 0; corner < 4; ++corner)
        for (int k = 0; k < 5; ++k) {
            const double a = 2 * std::numbers::pi * (starts[corner] + k / 16.0);
            line.points.push_back(
                {float(centres[corner].x + r * std::cos(a)), float(centres[corner].y + r * std::sin(a))});
        }
    line.points.push_back(line.points.front());
    return {std::move(line)};
}

}  // namespace morv::ui
