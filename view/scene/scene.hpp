// Scene building: one settled editor view becomes the quad instances of one frame.
//
// A block's own drawing (decorations, text, formula) is baked once into four instance lists kept
// with its layout and reused frame after frame; each frame only translates, clips and copies the
// baked instances of the visible blocks, and adds the editing overlays, which are never cached.
// A block drawn exactly as in the frame before is copied from that frame's list (reuse.hpp).
// A bake is rebuilt when the atlas generation, the view's paint revision or the scale changes,
// or when the visible range leaves the baked range (long blocks are baked around what is seen,
// with a margin of 160 points).
//
// In Classic Page mode, once pages are placed, the blocks come from the page slices instead of
// the flow: a block split over two pages is still baked once and copied onto each page, every
// copy cut to its slice and to its page's content box.
//
// The paint order of a frame: the canvas (in Classic Page mode the matte canvas, the page sheets
// and their numbers); the focus mark of a selected atomic block; pass 1 (the blocks'
// backgrounds); the flash, the selection, search hits and the formula frame; pass 2 (fills and
// strokes); the cell-range outline, the column guide and composition boxes; pass 3 (glyphs);
// composition underlines, the caret and the scroll bar.
#pragma once

#include <limits>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/document.hpp"
#include "core/selection/selection.hpp"
#include "platform/gpu/instance.hpp"
#include "view/atlas/atlas.hpp"
#include "view/editor/editor_view.hpp"
#include "view/scene/bake.hpp"

namespace morv {

// What the renderer passes for one frame.
struct SceneFrame {
    // The viewport in physical pixels, rounded from the view's viewport times the display scale.
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    // The caret and the focus marks of atomic blocks are drawn (the window has focus).
    bool show_focus = true;
    // Display indices of the image blocks whose decoded picture is drawn as a figure this frame.
    std::vector<std::size_t> figure_indices;
};

// Where one visible fragment lands: its placement, the band a clipped fragment may draw into
// (physical pixels from the viewport top), the band of its whole block that its glyphs never
// leave, and the pixel origin of block-local (0, 0).
struct FragmentPlacement {
    Placement placement;
    float clip_top = 0, clip_bottom = 0;
    float glyph_top = -std::numeric_limits<float>::infinity();
    float glyph_bottom = std::numeric_limits<float>::infinity();
    float origin_x = 0, origin_y = 0;
};

// Appends a baked or fragment-relative instance, moved to the fragment and cut to its band: a
// rectangle or glyph is cut (a cut rectangle loses its radius, a cut glyph starts lower in the
// atlas), anything else is kept only whole. Glyphs are also cut to the block's own band, so
// stacked combining marks never paint over the blocks around theirs.
void push_clipped_instance(const FragmentPlacement& fragment, std::vector<gpu::Instance>& out, gpu::Instance instance);

class SceneReuse;

// Fills `instances` (cleared first) with the frame of a settled view. On an atlas that is full
// the answer says which; the caller makes room and builds the frame again. With `reuse`, the
// runs of blocks that draw exactly as in the frame built before (whose list is `previous`) are
// copied from it and noted there (reuse.hpp); the caller finishes the reuse once the frame is
// built.
AtlasPush build_scene(std::vector<gpu::Instance>& instances, GlyphAtlas& atlas, AtlasUpload& upload, AtlasFonts& fonts,
                      EditorView& view, const Document& document, const Selection& selection, const SceneFrame& frame,
                      SceneReuse* reuse = nullptr, std::span<const gpu::Instance> previous = {});

// The rectangle of a selected atomic block: a rounded box around a figure, an image, an embed or
// a formula, or the rule of a thematic break; in window points.
struct BlockExtent {
    enum class Kind : std::uint8_t { Box, Rule };
    Kind kind = Kind::Box;
    float radius = 0;
    Rect rect;
};
std::optional<BlockExtent> scene_block_extent(const EditorView& view, const Document& document, const Selection& selection);

}  // namespace morv
