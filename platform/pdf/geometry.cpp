// Rectangles and paths in drawing units.
#include <cmath>

#include "platform/pdf/pdf.hpp"

namespace morv::pdf {

// Two finite numbers can add up to infinity, so the far corner is tested as well. Zero width or
// height passes.
bool Rect::usable() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width >= 0 &&
           height >= 0 && std::isfinite(x + width) && std::isfinite(y + height);
}

Path Path::rectangle(Rect r) {
    Path p;
    if (!r.usable())
        return p;  // empty: skipped wherever it is used
    // A rectangle is stored as two opposite corners, not as a corner and a size. Verbs take their
    // points in order: two for Rectangle, one for Move or Line, three for Cubic and none for
    // Close.
    p.verbs_.push_back(Verb::Rectangle);
    p.points_.push_back({r.x, r.y});
    p.points_.push_back({r.x + r.width, r.y + r.height});
    return p;
}

Path& Path::move_to(Point p) {
    verbs_.push_back(Verb::Move);
    points_.push_back(p);
    return *this;
}

Path& Path::line_to(Point p) {
    verbs_.push_back(Verb::Line);
    points_.push_back(p);
    return *this;
}

Path& Path::cubic_to(Point c1, Point c2, Point end) {
    verbs_.push_back(Verb::Cubic);
    points_.push_back(c1);
    points_.push_back(c2);
    points_.push_back(end);
    return *this;
}

Path& Path::close() {
    verbs_.push_back(Verb::Close);
    return *this;
}

// Building a path checks no points, so this does it afterwards; an empty path passes.
bool Path::finite() const {
    for (Point p : points_)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

}  // namespace morv::pdf
