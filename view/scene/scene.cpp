// Scene building: bakes, fragments, clipping, paint order and Focus Mode.
#include "view/scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "base/check.hpp"
#include "view/scene/overlays.hpp"
#include "view/scene/page_sheets.hpp"
#include "view/scene/reuse.hpp"
#include "view/scene/text_paint.hpp"

namespace morv {

namespace {

// A block up to this much taller than the visible height is baked whole: with 800 visible, that is
// any height up to 1120.
constexpr float WHOLE_BAKE_SLACK = 320;
// A taller block is baked this far beyond its visible range on both sides, so that a short scroll
// still finds its range covered: 1000 to 1800 visible bakes 840 to 1960.
constexpr float BAKE_MARGIN = 160;

// Relies on the glyph kinds holding the values 1 to 3 in gpu::InstanceKind; push_clipped_instance
// cuts these kinds by moving their texture offset.
bool is_glyph(std::uint16_t kind) { return kind >= 1 && kind <= 3; }

// Makes a scale usable as an exact map key in SideBakes, with no tolerance between nearly equal
// scales.
std::uint32_t float_bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

struct Visible {
    Placement placement;
    float top, bottom;  // block-local
};

// Whether the frame draws Classic pages: the view is in Classic Page mode and pages are placed.
bool classic_frame(const EditorView& view) {
    return view.layout_mode() == LayoutMode::Classic && !view.classic().placed.empty();
}

// The placements of a frame: the flow's, or in Classic Page mode one clipped page piece per
// usable page slice.
std::vector<Placement> frame_placements(const EditorView& view) { return view.visible_blocks(); }

// Visible placements with their visible block-local ranges; clipped ones left empty are dropped.
std::vector<Visible> visible_fragments(const EditorView& view) {
    std::vector<Visible> out;
    for (const Placement& p : frame_placements(view)) {
        // From viewport coordinates to block-local ones: a block at top -200 with scale 2 in a
        // viewport 600 high shows 100 to 400. An unclipped range may run past the block's ends;
        // bake() clamps it.
        float top = static_cast<float>(-p.top / p.scale);
        float bottom = static_cast<float>((view.viewport().height - p.top) / p.scale);
        if (p.clipped) {
            top = std::max(top, p.y_from);
            bottom = std::min(bottom, p.y_to - 0.01f);
            // Negated so that a NaN bound drops the fragment too.
            if (!(bottom > top))
                continue;
        }
        out.push_back(Visible{p, top, bottom});
    }
    return out;
}

}  // namespace

// Moves a baked instance to its fragment's place and cuts it to the vertical clips. A Rect is
// shortened, a glyph is shortened together with its texture offset, and any other kind is drawn
// whole or not at all. Glyphs also obey glyph_top and glyph_bottom, even in an unclipped fragment.
void push_clipped_instance(const FragmentPlacement& fragment, std::vector<gpu::Instance>& out, gpu::Instance instance) {
    instance.pos[0] += fragment.origin_x;
    instance.pos[1] += fragment.origin_y;
    const auto kind = instance.kind;
    const bool glyph = is_glyph(kind);
    if (!fragment.placement.clipped && !glyph) {
        out.push_back(instance);
        return;
    }
    float clip_top = fragment.placement.clipped ? fragment.clip_top : -std::numeric_limits<float>::infinity();
    float clip_bottom = fragment.placement.clipped ? fragment.clip_bottom : std::numeric_limits<float>::infinity();
    if (glyph) {
        clip_top = std::max(clip_top, fragment.glyph_top);
        clip_bottom = std::min(clip_bottom, fragment.glyph_bottom);
    }
    const float y = instance.pos[1], bottom = y + instance.size[1];
    const float y1 = std::max(y, clip_top), bottom1 = std::min(bottom, clip_bottom);
    if (bottom1 <= y1)
        return;
    if (kind == static_cast<std::uint16_t>(gpu::InstanceKind::Rect)) {
        // The radius belongs to the whole rectangle, so a cut one becomes square, at its uncut end
        // as well; otherwise the cut edge would show rounded corners.
        if (y1 != y || bottom1 != bottom)
            instance.radius = 0;
        instance.pos[1] = y1;
        instance.size[1] = bottom1 - y1;
        out.push_back(instance);
        return;
    }
    if (glyph) {
        if (y1 == y && bottom1 == bottom) {
            out.push_back(instance);
            return;
        }
        // Rows removed at the top must be skipped in the atlas too. A glyph at y = 10, 20 high,
        // with uv[1] = 100 and a clip at 15 becomes y = 15, 15 high, with uv[1] = 105. A cut at
        // the bottom leaves uv[1] as it is.
        const float cut = std::max(y1 - y, 0.f);
        instance.uv[1] = static_cast<std::uint16_t>(std::min(65535.f, instance.uv[1] + cut));
        instance.pos[1] = y1;
        instance.size[1] = bottom1 - y1;
        out.push_back(instance);
        return;
    }
    if (y >= clip_top && bottom <= clip_bottom)
        out.push_back(instance);
}

namespace {

struct Frame {
    EditorView& view;
    const Document& document;
    const Selection& selection;
    const SceneFrame& scene;
    Palette palette;
    float s = 1;
    double residue = 0;
    float p = 1;  // page scale; 1 outside Classic pages
};

// Brings the bake of one fragment's block up to date; an atlas that is full ends it.
AtlasPush bake(Frame& f, CachedBlockLayout& layout, float scale, float top, float bottom, GlyphAtlas& atlas,
               AtlasUpload& upload, AtlasFonts& fonts) {
    if (!layout.baked)
        layout.baked = std::make_shared<BakedBlock>();
    BakedBlock& b = *layout.baked;
    top = std::clamp(top, 0.f, layout.height);
    bottom = std::clamp(bottom, 0.f, layout.height);
    const float k = scale * f.s;
    // A bake is kept while its glyph places in the atlas, its colours and its pixel scale still
    // hold and it covers the wanted range; a wider bake than needed is fine.
    if (b.valid && b.atlas_generation == atlas.generation() && b.paint_revision == f.view.paint_revision() &&
        b.scale == k && b.baked_top <= top && b.baked_bottom >= bottom)
        return std::nullopt;
    const float visible_height = static_cast<float>(f.view.viewport().height / scale);
    const bool whole = layout.height <= visible_height + WHOLE_BAKE_SLACK;
    const float from = whole ? 0.f : std::max(top - BAKE_MARGIN, 0.f);
    const float to = whole ? layout.height : std::min(bottom + BAKE_MARGIN, layout.height);
    // Invalidated before painting, so that a return on a full atlas leaves half-filled layers that
    // neither this test nor SceneReuse accepts, since a stamp of 0 is never copied.
    b.valid = false;
    b.stamp = 0;
    b.layers.clear();
    PaintContext paint{f.palette, k, atlas, upload, fonts};
    const std::uint64_t unstaged = atlas.unstaged();
    if (auto full = paint_block_layout(b.layers, b.decoration_index, layout, from, to, whole, paint))
        return full;
    b.atlas_generation = atlas.generation();
    b.paint_revision = f.view.paint_revision();
    b.scale = k;
    b.baked_top = from;
    b.baked_bottom = to;
    // A glyph that could not be staged this frame is drawn by the next bake.
    b.valid = atlas.unstaged() == unstaged;
    // An incomplete bake is still drawn in this frame but keeps stamp 0, so its runs are not
    // carried into the next one.
    if (b.valid)
        b.stamp = next_bake_stamp();
    f.view.next_scene_generation();
    return std::nullopt;
}

FragmentPlacement place(const Frame& f, const Placement& p) {
    FragmentPlacement out;
    out.placement = p;
    const double left = std::round(static_cast<double>(f.view.viewport().x) * f.s);
    // p.top is relative to the viewport, whose own pixel position was rounded. Adding the lost
    // fraction puts the block on the pixel its window position rounds to: with the viewport at
    // 15.45 and the block 4.2 below it, round(4.2 + 0.45) = 5, which is 20 - 15.
    out.origin_y = static_cast<float>(std::round(p.top * f.s + f.residue));
    out.origin_x = static_cast<float>(std::round(static_cast<double>(p.x) * f.s) - left);
    if (p.clipped) {
        const float k = p.scale * f.s;
        // Rounded inwards, so that no pixel row lying partly outside the slice is drawn: 10.2 to
        // 50.8 becomes 11 to 50.
        out.clip_top = std::ceil(out.origin_y + p.y_from * k);
        out.clip_bottom = std::floor(out.origin_y + p.y_to * k);
    }
    if (p.kind == 1) {
        // A page piece never draws outside its page's content box.
        const pagination::PageSetup& setup = f.view.classic().page;
        const double paper = pagination::paper_dimensions(setup.paper).height;
        // The same page stacking as in paint_page_sheets, in page units; if the two differ,
        // content is clipped away from its sheet.
        const double page_top = static_cast<double>(p.page) * (paper + setup.page_gap) + 68;
        const double scroll = f.view.scroll();
        const double content_top = ((page_top + setup.margin_top) * f.p - scroll) * f.s + f.residue;
        const double content_bottom = ((page_top + paper - setup.margin_bottom) * f.p - scroll) * f.s + f.residue;
        // The slice and the content box are intersected: the tighter limit wins at each end.
        out.clip_top = std::max(out.clip_top, static_cast<float>(std::ceil(content_top)));
        out.clip_bottom = std::min(out.clip_bottom, static_cast<float>(std::floor(content_bottom)));
    }
    return out;
}

// Bakes of blocks drawn at a second scale in this frame, by display index and scale bits.
using SideBakes = std::map<std::pair<std::uint64_t, std::uint32_t>, std::shared_ptr<BakedBlock>>;

// Whether the run [first, end) of one block at one scale needs a bake of its own: its scale is
// not the page scale and the block is also listed at another scale.
bool drawn_at_two_scales(const std::vector<Visible>& visible, std::size_t first, std::size_t end, float page_scale) {
    const Placement& run = visible[first].placement;
    // A run at the page scale uses the layout's own bake, so of two scales just the other one pays
    // for a separate bake.
    if (run.scale == page_scale)
        return false;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const Placement& other = visible[i].placement;
        if ((i < first || i >= end) && other.index == run.index && other.scale != run.scale)
            return true;
    }
    return false;
}

}  // namespace

// Works in three steps: bake the visible blocks, place their fragments, then append the layers
// from back to front with the overlays between them. On a full atlas it returns at once and leaves
// the list unfinished. It does not call reuse->finish. `previous` must not point into `instances`,
// which is cleared and refilled while runs are copied from `previous`.
AtlasPush build_scene(std::vector<gpu::Instance>& instances, GlyphAtlas& atlas, AtlasUpload& upload, AtlasFonts& fonts,
                      EditorView& view, const Document& document, const Selection& selection, const SceneFrame& frame,
                      SceneReuse* reuse, std::span<const gpu::Instance> previous) {
    instances.clear();
    if (reuse)
        reuse->start(previous);
    const bool classic = classic_frame(view);
    Frame f{view, document, selection, frame, scene_palette(view.theme(), view.custom_palette()), view.dpr(), 0,
            classic ? view.classic().page_scale : 1.f};
    const Rect& viewport = view.viewport();
    // An unusable size or scale gives an empty list and counts as success; the negated comparisons
    // catch NaN as well.
    if (!(viewport.width > 0) || !(viewport.height > 0) || !std::isfinite(f.s) || !(f.s > 0) || frame.width == 0 ||
        frame.height == 0)
        return std::nullopt;
    f.residue = static_cast<double>(viewport.y) * f.s - std::round(static_cast<double>(viewport.y) * f.s);

    // Bake every visible block once per scale it appears at.
    const std::vector<Visible> visible = visible_fragments(view);
    SideBakes side_bakes;
    for (std::size_t i = 0; i < visible.size();) {
        std::size_t j = i + 1;
        float top = visible[i].top, bottom = visible[i].bottom;
        // Neighbouring fragments of one block at one scale share a bake over the union of their
        // ranges. Slices showing 0 to 300 and 300 to 500 ask for 0 to 500 once, instead of each
        // replacing the other's bake.
        while (j < visible.size() && visible[j].placement.index == visible[i].placement.index &&
               visible[j].placement.scale == visible[i].placement.scale) {
            top = std::min(top, visible[j].top);
            bottom = std::max(bottom, visible[j].bottom);
            ++j;
        }
        const Placement& run = visible[i].placement;
        CachedBlockLayout* layout = view.layout_for_scene(view.block_id_at(document, run.index));
        if (!layout)
            fatal("settled visible block");
        if (drawn_at_two_scales(visible, i, j, f.p)) {
            // The layout's own bake stays at the other scale; this one is kept for the frame.
            std::shared_ptr<BakedBlock>& side = side_bakes[{run.index, float_bits(run.scale)}];
            if (!side)
                side = std::make_shared<BakedBlock>();
            // bake() works on layout->baked, so the side bake is swapped in for the call. It is
            // swapped back before the result is looked at, so the layout gets its own bake back on
            // a full atlas too.
            std::swap(side, layout->baked);
            auto full = bake(f, *layout, run.scale, top, bottom, atlas, upload, fonts);
            std::swap(side, layout->baked);
            if (full)
                return full;
        } else if (auto full = bake(f, *layout, run.scale, top, bottom, atlas, upload, fonts)) {
            return full;
        }
        i = j;
    }

    // Three parallel lists with one entry per visible fragment. They are filled after the baking
    // loop, because bake() may create the BakedBlock that the raw pointers refer to; the layouts
    // and side_bakes own those.
    std::vector<FragmentPlacement> fragments;
    std::vector<LocalRange> ranges;
    std::vector<const BakedBlock*> bakes;
    for (const Visible& v : visible) {
        FragmentPlacement fragment = place(f, v.placement);
        const CachedBlockLayout* layout = view.layout_of(view.block_id_at(document, v.placement.index));
        const double k = static_cast<double>(v.placement.scale) * f.s;
        // Without a finite height and scale the glyph limits keep their defaults. Otherwise the
        // lower one is rounded up to keep a partial last row: origin 40, k = 1.5 and height 33
        // give 89.5, so 90.
        if (std::isfinite(layout->height) && std::isfinite(k)) {
            fragment.glyph_top = fragment.origin_y;
            fragment.glyph_bottom = static_cast<float>(std::ceil(fragment.origin_y + k * layout->height));
        }
        fragments.push_back(fragment);
        ranges.push_back(LocalRange{v.top, v.bottom});
        // A bake made for this scale goes before the layout's own, which was painted for another
        // scale.
        const auto side = side_bakes.find({v.placement.index, float_bits(v.placement.scale)});
        bakes.push_back(side != side_bakes.end() ? side->second.get() : layout->baked.get());
    }

    const bool figures = !frame.figure_indices.empty();
    auto has_figure = [&](std::size_t index) {
        return std::find(frame.figure_indices.begin(), frame.figure_indices.end(), index) != frame.figure_indices.end();
    };
    // Focus Mode dims every block but the caret's.
    const auto focus_index = view.display_index_of(selection.focus);
    // If the caret's block has no display index nothing is dimmed, which also guards the
    // dereference of focus_index in copy_layer.
    const bool dimming = view.focus_mode() && focus_index.has_value();
    // One fragment's layer: the previous frame's run again when nothing that decides it changed.
    auto copy_layer = [&](std::size_t i, std::uint32_t layer_id, const std::vector<gpu::Instance>& layer) {
        const FragmentPlacement& at = fragments[i];
        const bool dim = dimming && at.placement.index != *focus_index;
        const SceneRunKey key{bakes[i]->stamp, layer_id, at.placement.clipped != 0, dim, f.palette.paper,
                              at.origin_x, at.origin_y, at.clip_top, at.clip_bottom, at.glyph_top, at.glyph_bottom};
        const auto begin = static_cast<std::uint32_t>(instances.size());
        // When there is no run to copy, each instance is dimmed and clipped as a copy, so the bake
        // itself stays undimmed and unplaced for later frames.
        if (!reuse || !reuse->copy(key, instances))
            for (gpu::Instance instance : layer) {
                if (dim)
                    dim_outside_focus(instance, f.palette.paper);
                push_clipped_instance(at, instances, instance);
            }
        // Copied runs are recorded as well as redrawn ones, at their place in this frame's list;
        // otherwise an unchanged run could be reused for one frame only.
        if (reuse)
            reuse->record(key, begin, static_cast<std::uint32_t>(instances.size()));
    };

    if (classic) {
        // The matte canvas, the sheets of the placed pages and their numbers, under the content.
        const ClassicState& state = view.classic();
        std::vector<SheetPage> pages;
        pages.reserve(state.placed.size());
        for (const classic::PlacedPage& page : state.placed)
            pages.push_back(SheetPage{page.index, page.label ? &*page.label : nullptr});
        const SheetFrame sheets{f.s, f.p, state.pan, viewport, view.side_inset(), view.scroll(), state.page, figures};
        PaintContext paint{f.palette, f.s, atlas, upload, fonts};
        if (auto full = paint_page_sheets(instances, sheets, pages, f.palette, paint))
            return full;
    } else {
        instances.push_back(canvas_instance(viewport, f.s, f.palette.paper, figures));
    }
    // The overlays hold spans over fragments and ranges, so neither vector may grow from here on.
    SceneOverlays overlays{view, document, selection, frame, f.palette, f.s, fragments, ranges};
    overlays.focus_mark(instances);
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        const std::size_t index = fragments[i].placement.index;
        if (!has_figure(index)) {
            copy_layer(i, 0, bakes[i]->layers.base_layer);
            continue;
        }
        // An image block's own frame gives way to its figure; a note keeps its shapes, which
        // leave holes where the pictures of its images lie.
        const CachedBlockLayout* layout = view.layout_of(view.block_id_at(document, index));
        if (!layout || layout->note_images.empty())
            continue;
        // Changed in a copy, because the bake must keep its plain Rect kinds for frames without a
        // figure.
        std::vector<gpu::Instance> backdrop = bakes[i]->layers.base_layer;
        for (gpu::Instance& instance : backdrop)
            if (instance.kind == static_cast<std::uint16_t>(gpu::InstanceKind::Rect))
                instance.kind = static_cast<std::uint16_t>(gpu::InstanceKind::BackdropRect);
        // Layer 4 keeps these runs apart from the plain backgrounds of the same bake. Under layer
        // 0 the keys could be equal, and a figure coming or going would bring back the wrong kind
        // of rectangle.
        copy_layer(i, 4, backdrop);
    }
    overlays.between_base_and_fill(instances);
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        copy_layer(i, 1, bakes[i]->layers.fill_layer);
        copy_layer(i, 2, bakes[i]->layers.stroke_layer);
    }
    overlays.between_fill_and_glyphs(instances);
    // Glyphs get a pass of their own, so that text lies above the fills and strokes of
    // neighbouring fragments and above the overlays drawn before it.
    for (std::size_t i = 0; i < fragments.size(); ++i)
        copy_layer(i, 3, bakes[i]->layers.glyph_layer);
    overlays.over_glyphs(instances);
    return std::nullopt;
}

}  // namespace morv
