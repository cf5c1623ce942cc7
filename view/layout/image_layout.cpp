// Image blocks: the picture's box, scaled down to the column and to three quarters of its width
// (at most 520 points), with its caption; or, for a remote image that is not shown and for one
// that could not be read, a 90-point placeholder with an icon, a title, a detail line and, for
// remote images, a load button or a note.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "view/images/image_state.hpp"
#include "view/layout/block_builders.hpp"
#include "view/layout/white_space.hpp"

namespace morv::block_layout {
namespace {

// The 18 is the line height, which placeholder() and image() repeat as round(18 * s) when they
// reserve room. A change here has to be made there too.
constexpr TextStyle CAPTION_STYLE{13, 18, 400, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Interface};
constexpr TextStyle TITLE_STYLE{13, 18, 590, color_role::INK, FontChoice::HelveticaNeue, FontRole::Interface};
constexpr TextStyle BUTTON_STYLE{13, 18, 590, color_role::ACCENT, FontChoice::HelveticaNeue, FontRole::Interface};
// The fixed offsets in icon() depend on this value: its 20-point outline starts at y 35, so its
// middle falls at 45, half of this height.
constexpr float PLACEHOLDER_HEIGHT = 90;

struct Size {
    float w, h;
};

// Gives the box that image() centres in the column. Remote and Missing share the placeholder size
// across the full width.
Size box_size(const ImageStatus& status, float width) {
    using S = ImageStatus::Kind;
    switch (status.kind) {
    case S::Ready: {
        // In double: pixel sizes up to u32 max keep a finite, positive factor.
        const double pw = status.width, ph = status.height;
        // The outer fmin with 1 keeps small pictures at their own size. For a 1600 by 1200 picture
        // in an 800-point column the factors are 0.5 for width and 520 / 1200 = 0.433 for height,
        // so the box is about 693 by 520.
        const double k = std::fmin(std::fmin(width / pw, std::fmin(0.75 * width, 520.0) / ph), 1.0);
        return {float(k * pw), float(k * ph)};
    }
    // Until the pixel size is known a full-width box holds the place: 75 points high in a
    // 100-point column, and 112 from a width of about 150 on.
    case S::Unknown: return {width, std::min(0.75f * width, 112.f)};
    case S::Remote:
    case S::Missing: break;
    }
    return {width, PLACEHOLDER_HEIGHT};
}

Decoration shape(float x, float y, float w, float h, float radius, ColorRole color, bool above) {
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

// A straight stroke along one diagonal of the given box. `rising` picks the diagonal that climbs
// to the right, since y grows downwards.
Decoration segment(float x, float y, float w, float h, float stroke, bool rising) {
    Decoration d = shape(x, y, w, h, 0, color_role::MUTED, true);
    d.shape = DecorationShape::Segment;
    d.stroke = stroke;
    d.rising = rising;
    return d;
}

// The last non-empty segment of a path split at slashes and backslashes.
std::string_view last_segment(std::string_view source) {
    // Trailing separators are cut off one at a time, so "a/b/" first becomes "a/b" and then yields
    // "b". Each pass shortens the text, and one made of nothing but separators ends as the empty
    // result.
    while (!source.empty()) {
        const std::size_t cut = source.find_last_of("/\\");
        if (cut == std::string_view::npos)
            return source;
        if (cut + 1 < source.size())
            return source.substr(cut + 1);
        source = source.substr(0, cut);
    }
    return {};
}

// Outlines are made from two filled shapes, a muted one and a shade-coloured one inset by a point,
// which leaves a thin rim. The order of the pushes therefore matters.
void icon(CachedBlockLayout& out, bool remote) {
    using namespace color_role;
    out.decorations.push_back(shape(18, 35, 20, 20, remote ? 10 : 4, MUTED, true));
    out.decorations.push_back(shape(19, 36, 18, 18, remote ? 9 : 3, SHADE, true));
    if (remote) {
        out.decorations.push_back(shape(24, 36, 8, 18, 4, MUTED, true));
        out.decorations.push_back(shape(25, 36, 6, 18, 3, SHADE, true));
        out.decorations.push_back(shape(19, 44.5f, 18, 1, 0, MUTED, true));
    } else {
        // The first two strokes meet at (26, 45) and form a peak; the third is a longer slash
        // across its right side.
        out.decorations.push_back(segment(22, 45, 4, 4, 1, true));
        out.decorations.push_back(segment(26, 45, 4, 4, 1, false));
        out.decorations.push_back(segment(27, 41, 7, 9, 1.1f, true));
    }
}

// Fills the fixed-height box with a text column starting at x 50: two lines for a missing image,
// three for a remote one. The alternative text serves as the title here, which is why image() adds
// no caption to a placeholder.
void placeholder(TextLayout& layout, const BlockKind::Image& kind, bool remote, CachedBlockLayout& out,
                 const ShapeContext& context, float width) {
    const float s = layout.metrics.scale;
    const float line = std::round(18 * s);
    // 63 is the 50 points left of the text plus 13 on the right. The floor of 1 keeps the shaping
    // width positive in very narrow columns.
    const float text_width = std::max(width - 63, 1.f);
    // Centres the lines vertically: at scale 1 a remote image starts at (90 - 54) / 2 = 18 and a
    // missing one at 27.
    const float y0 = (PLACEHOLDER_HEIGHT - (remote ? 3 : 2) * line) / 2;

    std::string title;
    if (!is_blank(kind.alt))
        title = kind.alt;
    else if (remote)
        title = "Remote image";
    else {
        const std::string_view segment = last_segment(kind.src);
        title = segment.empty() ? "Image" : std::string(segment);
    }
    Label first = layout.shape_line_label(title, TITLE_STYLE, text_width);
    first.x = 50;
    first.y = y0;
    // Taken before the move on the next line, after which `first` must not be read.
    const float second_y = y0 + first.height();
    out.labels.push_back(std::move(first));

    // Stays null without an image store or without an entry for this source. A remote image then
    // shows its source and the "not embedded" note, with no button.
    const LoadState* state = nullptr;
    if (context.images)
        if (const ImageState::Entry* entry = context.images->entry(kind.src))
            state = &entry->state;
    const auto* failed = state ? std::get_if<LoadState::RemoteFailed>(&state->value) : nullptr;
    std::string detail = !remote ? fmt::format("Image not found: {}", kind.src) : failed ? failed->message : kind.src;
    Label second = layout.shape_line_label(detail, CAPTION_STYLE, text_width);
    second.x = 50;
    second.y = second_y;
    out.labels.push_back(std::move(second));

    if (remote) {
        const float third_y = y0 + 2 * line;
        const bool offered = state && std::holds_alternative<LoadState::RemoteOffered>(state->value);
        // A failed load gets the same button as an offered one, under another caption, so it can
        // be tried again.
        if (offered || failed) {
            Label button = layout.shape_line_label(offered ? "Load image" : "Retry", BUTTON_STYLE,
                                                   std::max(width - 63 - 12, 1.f));
            button.x = 56;
            button.y = third_y;
            // The rectangle adds 6 points on either side of the text, which is why the button
            // starts at 56 and was shaped 12 points narrower. An 80-point label gives a 92-point
            // rectangle from x 50. It serves both as the drawn background and as image_action, so
            // the two cannot drift apart.
            const Rect action{50, third_y - 1, button.width() + 12, button.height() + 2};
            out.decorations.push_back(shape(action.x, action.y, action.width, action.height, 4,
                                            color_role::ACCENT_WASH, true));
            out.image_action = action;
            out.labels.push_back(std::move(button));
        } else {
            const bool loading = state && std::holds_alternative<LoadState::RemoteLoading>(state->value);
            Label note = layout.shape_line_label(loading ? "Loading image…" : "Remote image not embedded",
                                                 CAPTION_STYLE, text_width);
            note.x = 50;
            note.y = third_y;
            out.labels.push_back(std::move(note));
        }
    }
    icon(out, remote);
}

}  // namespace

// Returns the block's height including the gap after it. The box and its border are emitted for
// placeholders too, before the status is looked at.
float image(TextLayout& layout, const BlockKind::Image& kind, CachedBlockLayout& out, const ShapeContext& context,
            float width) {
    const LayoutMetrics& m = layout.metrics;
    const float s = m.scale;
    const Size box = box_size(context.image, width);
    const float x = (width - box.w) / 2;
    out.image_rect = Rect{x, 0, box.w, box.h};
    out.decorations.push_back(shape(x, 0, box.w, box.h, 6, color_role::BORDER, false));
    // The border is a tenth of the shorter side, at most one point, so the inner shape keeps a
    // positive size in tiny boxes: a 4-point side gets 0.4 and leaves 3.2.
    const float t = std::min(std::min(box.w, box.h) * 0.1f, 1.f);
    out.decorations.push_back(shape(x + t, t, box.w - 2 * t, box.h - 2 * t, 6 - t, color_role::SHADE, false));

    const ImageStatus::Kind status = context.image.kind;
    if (status == ImageStatus::Kind::Remote || status == ImageStatus::Kind::Missing) {
        placeholder(layout, kind, status == ImageStatus::Kind::Remote, out, context, width);
        return PLACEHOLDER_HEIGHT + m.block_gap;
    }
    float height = box.h + m.block_gap;
    if (!is_blank(kind.alt)) {
        Label caption = layout.shape_line_label(kind.alt, CAPTION_STYLE, width);
        caption.x = (width - caption.width()) / 2;
        caption.y = box.h + 6 * s;
        out.labels.push_back(std::move(caption));
        // Reserves one rounded caption line and the 6-point space above it, both scaled; at scale
        // 1 a captioned block is 24 points taller.
        height += 6 * s + std::round(18 * s);
    }
    return height;
}

}  // namespace morv::block_layout
