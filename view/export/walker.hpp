// The export scene walker: one page of an ExportLayout painted as a stream of primitives into a
// sink, in page pixels (96 per inch, origin at the page's top left, y down). The PDF painter,
// the bounds sink and the raster sink all take this one walk, so they see the same primitives in
// the same order; the walker never reads anything back from a sink.
//
// A page is its paper rectangle, a clip to the content box, and per fragment a clip to the
// fragment's band holding, in order: the decorations under the text, the unit's image, the
// decorations over the text, the visible fields (text, then their link areas), the labels, the
// formula and a note's back-reference link. With page numbers on, the page's label follows,
// unclipped, centred in the bottom margin. Clips always balance, also on cancellation.
#pragma once

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "view/export/cancel.hpp"
#include "view/export/export_layout.hpp"
#include "view/layout/block_record.hpp"
#include "view/math/layout.hpp"
#include "view/scene/decorations.hpp"
#include "view/scene/sinks.hpp"

namespace morv {

// A borrowed sink of any type: what the walker calls for each primitive.
class ExportSinkRef {
public:
    template <PrimitiveSink Sink>
        requires(!std::same_as<std::remove_cv_t<Sink>, ExportSinkRef>)
    ExportSinkRef(Sink& sink)
        : object_(&sink), call_([](void* o, const ExportPrimitive& p) { (*static_cast<Sink*>(o))(p); }) {}

    void operator()(const ExportPrimitive& primitive) const { call_(object_, primitive); }

private:
    void* object_;
    void (*call_)(void*, const ExportPrimitive&);
};

// A vertical range in unit coordinates.
struct UnitRange {
    float top = 0, bottom = 0;
};

// The state of one page's walk: the sink with the palette and the current transform from unit
// coordinates to the page (set per fragment), the current clip in page pixels, and the last
// run's face and coordinates with their user-space values.
struct WalkContext {
    WalkContext(ExportSinkRef sink, const ExportLayout& layout)
        : sink(sink), painter{this->sink, layout.palette(), 0, 0, 1}, layout(layout) {}
    WalkContext(const WalkContext&) = delete;
    WalkContext& operator=(const WalkContext&) = delete;

    ExportSinkRef sink;
    ExportPainter<ExportSinkRef> painter;
    const ExportLayout& layout;
    float clip_x = 0, clip_y = 0, clip_w = 0, clip_h = 0;

    text::FontFace last_face;
    std::vector<std::int16_t> last_coords;
    std::vector<AxisValue> last_values;

    float page_x(float x) const { return painter.x + painter.scale * x; }
    float page_y(float y) const { return painter.y + painter.scale * y; }
    void send(const ExportPrimitive& p) { painter.sink(p); }
};

// A shaped text with what the walk needs beside its lines: the field's text source (link spans
// and images; none for labels) and its inline chips.
struct WalkText {
    const text::Layout& layout;
    const TextSource* source = nullptr;
    std::span<const InlineChip> chips = {};
};

// Paints page `page` of the layout. False, sending nothing, when the page index is past the last
// page or the cancel hook answers true before the page; false, after popping the clips pushed so
// far, when it answers true before a fragment.
bool paint_export_page(const ExportLayout& layout, std::size_t page, bool page_numbers, ExportSinkRef sink,
                       const ExportCancel& cancel = {});

// The lines of one shaped layout at (x, y) in unit coordinates that meet `range`: a line is
// painted when, in sixteenths of a pixel rounded half away from zero, its top lies above the
// range's bottom and its bottom below the range's top.
void walk_export_layout(WalkContext& context, const WalkText& text, float x, float y, UnitRange range);

// A laid-out formula with its box's top-left corner at (x, y) in unit coordinates, at size
// factor `fit`: its rules, then one glyph run per glyph in the math font.
void emit_math(WalkContext& context, const MathLayout& math, float x, float y, float fit);

// The link areas of [start, end) of a field's text over `range`: one per line the span meets,
// cut to the current clip.
void emit_link_spans(WalkContext& context, const Field& field, std::size_t start, std::size_t end, UnitRange range,
                     const LinkTarget& target);

// The user-space values of a run's normalised coordinates: for each axis with a non-zero
// coordinate, its minimum, default or maximum when the coordinate is theirs, else 24 bisection
// steps between the default and the bound on the coordinate's side, through the face's mapping.
std::vector<AxisValue> variation_user_values(const text::FontFace& face, std::span<const std::int16_t> coords);

}  // namespace morv
