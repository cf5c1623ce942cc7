// The interface's display list: filled rectangles, soft shadows, shaped labels, lines and
// formulas in window points, painted in order, with a revision that changes whenever the list
// does, so the renderer converts an unchanged overlay only once. Also the shaping of one line of
// interface text into a `UiLabel`.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/layout.hpp"
#include "view/layout/text_layout.hpp"
#include "view/math/layout.hpp"
#include "view/rect.hpp"
#include "view/theme.hpp"

namespace morv {

// One shaped line of interface text, with the queries the interface's widgets make of it.
struct UiLabel {
    text::Layout layout;
    std::size_t text_len = 0;  // bytes of the text it was shaped from

    float width() const { return layout.width(); }
    float height() const { return layout.height(); }
    float line_height() const;
    bool has_glyphs() const;
    // Points from the left edge to the caret before `offset`; offsets past the text count as its end.
    float caret_x(std::size_t offset) const;

    struct Hit {
        std::size_t offset = 0;  // the cluster boundary nearest the point
        bool after_end = false;  // the point lies right of the text
    };
    Hit hit(float x, float y) const;
};

// A face of 0 to 10 is that document font; any other value is the interface face, monospaced
// with `mono`.
inline constexpr std::uint8_t INTERFACE_FACE = 255;

struct LabelStyle {
    float size = 13;
    float weight = 400;
    float line_height = 16;
    std::uint8_t face = INTERFACE_FACE;
    bool mono = false;
    bool italic = false;
    friend bool operator==(const LabelStyle&, const LabelStyle&) = default;
};

// The families of a label's face.
const std::vector<text::FamilyName>& label_stack(std::uint8_t face, bool mono);

// Shapes one line with no width limit: the face's stack, "opsz" at the size (not clamped),
// ligatures off, drawn in ink (the primitive gives the colour).
UiLabel shape_label(TextLayout& layout, std::string_view text, const LabelStyle& style);

struct Prim {
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0, radius = 0;
        Color color;
    };
    struct Shadow {
        float x = 0, y = 0, width = 0, height = 0, radius = 0, blur = 0;
        Color color;
    };
    struct Text {
        std::shared_ptr<const UiLabel> label;
        std::optional<morv::Rect> clip;  // the renderer cuts only horizontally
        float x = 0, y = 0;              // where the label's origin lands
        Color color;
    };
    struct Line {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0;
        Color color;
    };
    // Rules and glyphs of colour index 0, 1 and 2 take those colours, higher indices the fourth.
    struct Formula {
        std::shared_ptr<const MathLayout> math;
        std::optional<morv::Rect> clip;
        float x = 0, y = 0, em = 0;
        std::array<Color, 4> colors;
    };

    std::variant<Rect, Shadow, Text, Line, Formula> value;
};

// One counter for every overlay of the process, starting at 1: no two overlays share a
// revision and a revision never comes back.
extern std::atomic<std::uint64_t> NEXT_REVISION;

class Overlay {
public:
    std::span<const Prim> prims() const { return prims_; }
    std::uint64_t revision() const { return revision_; }

    // Appends copies of `prims`; those from index `keep` on are blended toward `tone` by
    // `amount` (clamped to 0..1; NaN counts as 0). An empty list changes nothing.
    // Appends one primitive as given; the interface painters test visibility first.
    void push(Prim prim);
    void append_toned(std::span<const Prim> prims, std::size_t keep, Color tone, float amount);
    // Appends one formula when `em` is above 0 and the formula draws anything.
    void math(std::shared_ptr<const MathLayout> math, const std::array<Color, 4>& colors,
              std::optional<Rect> clip, float x, float y, float em);
    void clear();
    // Drops the primitives from index `n` on; nothing when there are no more than `n`.
    void truncate(std::size_t n);

private:
    void changed() { revision_ = NEXT_REVISION.fetch_add(1, std::memory_order_relaxed); }

    std::vector<Prim> prims_;
    std::uint64_t revision_ = 0;
};

}  // namespace morv
