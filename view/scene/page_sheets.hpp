// Classic Page sheets: the matte canvas, and per placed page two soft shadows, the page edge,
// the paper and its page number, drawn before any block content.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu/instance.hpp"
#include "platform/text/layout.hpp"
#include "view/pagination/page_setup.hpp"
#include "view/rect.hpp"
#include "view/scene/text_paint.hpp"

namespace morv {

// One placed page as the sheets read it: its page index and its page-number label, if shown.
struct SheetPage {
    std::uint64_t index = 0;
    const text::Layout* label = nullptr;  // a shaped one-line text; none draws no number
};

// What the sheets read of the view and the frame.
struct SheetFrame {
    float dpr = 1;          // display scale s
    float page_scale = 1;   // p
    float pan = 0;          // horizontal pan of the Classic Page state, points
    Rect viewport;          // window points
    float side_inset = 0;   // negative counts as 0
    double scroll = 0;      // the view's scroll offset
    pagination::PageSetup setup;
    bool figures = false;   // the frame has ready figures: backdrop kinds leave their holes
};

// The viewport's top-left pixel: its window position times the display scale, rounded.
struct PixelOrigin {
    double x = 0, y = 0;
};
PixelOrigin pixel_origin(const Rect& viewport, float dpr);

// The canvas: one rectangle over the whole viewport in pixels, Rect (BackdropRect with figures).
gpu::Instance canvas_instance(const Rect& viewport, float dpr, Color color, bool figures);

// The two shadow colours, from the paper's luma (21 R + 72 G + 7 B) >> 9: black ones on dark
// paper (luma < 25), warm faint ones otherwise.
struct SheetShadows {
    Color outer, contact;
};
SheetShadows sheet_shadows(Color paper);

// Appends the matte canvas, the sheets of `pages` in order, then their page numbers (glyphs at
// the scale p × s, through `paint`'s atlas; `paint.k` is not read). With a display or page scale
// that is not a positive number nothing is drawn. Stops at the first atlas full.
AtlasPush paint_page_sheets(std::vector<gpu::Instance>& out, const SheetFrame& frame, std::span<const SheetPage> pages,
                            const Palette& palette, PaintContext& paint);

}  // namespace morv
