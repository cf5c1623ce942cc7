// Scene building: bakes, fragments, clipping, paint order and Focus Mode.
#include "view/scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/check.hpp"
#include "view/scene/overlays.hpp"
#include "view/scene/page_sheets.hpp"
#include "view/scene/text_paint.hpp"

namespace morv {

namespace {

constexpr float WHOLE_BAKE_SLACK = 320;
constexpr float BAKE_MARGIN = 160;

bool is_glyph(std::uint16_t kind) { return kind >= 1 && kind <= 3; }

std::uint32_t float_bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

struct Visible {
    Placement placement;
    float top, bottom;  // block-local
};

// Visible placements with their visible block-local ranges; clipped ones left empty are dropped.
std::vector<Visible> visible_fragments(const EditorView& view) {
    std::vector<Visible> out;
    for (const Placement& p : view.visible_blocks()) {
        float top = static_cast<float>(-p.top / p.scale);
        float bottom = static_cast<float>((view.viewport().height - p.top) / p.scale);
        if (p.clipped) {
            top = std::max(top, p.y_from);
            bottom = std::min(bottom, p.y_to - 0.01f);
            if (!(bottom > top))
                continue;
        }
        out.push_back(Visible{p, top, bottom});
    }
    return out;
}

}  // namespace

void push_clipped_instance(const FragmentPlacement& fragment, std::vector<gpu::Instance>& out, gpu::Instance instance) {
    instance.pos[0] += fragment.origin_x;
    instance.pos[1] += fragment.origin_y;
    if (!fragment.placement.clipped) {
        out.push_back(instance);
        return;
    }
    const float y = instance.pos[1], bottom = y + instance.size[1];
    const float y1 = std::max(y, fragment.clip_top), bottom1 = std::min(bottom, fragment.clip_bottom);
    if (bottom1 <= y1)
        return;
    const auto kind = instance.kind;
    if (kind == static_cast<std::uint16_t>(gpu::InstanceKind::Rect)) {
        if (y1 != y || bottom1 != bottom)
            instance.radius = 0;
        instance.pos[1] = y1;
        instance.size[1] = bottom1 - y1;
        out.push_back(instance);
        return;
    }
    if (is_glyph(kind)) {
        const float cut = std::max(y1 - y, 0.f);
        instance.uv[1] = static_cast<std::uint16_t>(std::min(65535.f, instance.uv[1] + cut));
        instance.pos[1] = y1;
        instance.size[1] = bottom1 - y1;
        out.push_back(instance);
        return;
    }
    if (y >= fragment.clip_top && bottom <= fragment.clip_bottom)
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
    if (b.valid && b.atlas_generation == atlas.generation() && b.paint_revision == f.view.paint_revision() &&
        b.scale == k && b.baked_top <= top && b.baked_bottom >= bottom)
        return std::nullopt;
    const float visible_height = static_cast<float>(f.view.viewport().height / scale);
    const bool whole = layout.height <= visible_height + WHOLE_BAKE_SLACK;
    const float from = whole ? 0.f : std::max(top - BAKE_MARGIN, 0.f);
    const float to = whole ? layout.height : std::min(bottom + BAKE_MARGIN, layout.height);
    b.valid = false;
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
    f.view.next_scene_generation();
    return std::nullopt;
}

FragmentPlacement place(const Frame& f, const Placement& p) {
    FragmentPlacement out;
    out.placement = p;
    const double left = std::round(static_cast<double>(f.view.viewport().x) * f.s);
    out.origin_y = static_cast<float>(std::round(p.top * f.s + f.residue));
    out.origin_x = static_cast<float>(std::round(static_cast<double>(p.x) * f.s) - left);
    if (p.clipped) {
        const float k = p.scale * f.s;
        out.clip_top = std::ceil(out.origin_y + p.y_from * k);
        out.clip_bottom = std::floor(out.origin_y + p.y_to * k);
    }
    return out;
}

}  // namespace

AtlasPush build_scene(std::vector<gpu::Instance>& instances, GlyphAtlas& atlas, AtlasUpload& upload, AtlasFonts& fonts,
                      EditorView& view, const Document& document, const Selection& selection, const SceneFrame& frame) {
    instances.clear();
    Frame f{view, document, selection, frame, scene_palette(view.theme(), view.custom_palette()), view.dpr(), 0};
    const Rect& viewport = view.viewport();
    if (!(viewport.width > 0) || !(viewport.height > 0) || !std::isfinite(f.s) || !(f.s > 0) || frame.width == 0 ||
        frame.height == 0)
        return std::nullopt;
    f.residue = static_cast<double>(viewport.y) * f.s - std::round(static_cast<double>(viewport.y) * f.s);

    // Bake every visible block once per scale it appears at.
    const std::vector<Visible> visible = visible_fragments(view);
    for (std::size_t i = 0; i < visible.size();) {
        std::size_t j = i + 1;
        float top = visible[i].top, bottom = visible[i].bottom;
        while (j < visible.size() && visible[j].placement.index == visible[i].placement.index &&
               visible[j].placement.scale == visible[i].placement.scale) {
            top = std::min(top, visible[j].top);
            bottom = std::max(bottom, visible[j].bottom);
            ++j;
        }
        CachedBlockLayout* layout = view.layout_for_scene(view.block_id_at(document, visible[i].placement.index));
        if (!layout)
            fatal("settled visible block");
        if (auto full = bake(f, *layout, visible[i].placement.scale, top, bottom, atlas, upload, fonts))
            return full;
        i = j;
    }

    std::vector<FragmentPlacement> fragments;
    std::vector<LocalRange> ranges;
    std::vector<const BakedBlock*> bakes;
    for (const Visible& v : visible) {
        fragments.push_back(place(f, v.placement));
        ranges.push_back(LocalRange{v.top, v.bottom});
        bakes.push_back(view.layout_of(view.block_id_at(document, v.placement.index))->baked.get());
    }

    const bool figures = !frame.figure_indices.empty();
    auto has_figure = [&](std::size_t index) {
        return std::find(frame.figure_indices.begin(), frame.figure_indices.end(), index) != frame.figure_indices.end();
    };
    // Focus Mode dims every block but the caret's.
    const auto focus_index = view.display_index_of(selection.focus);
    const bool dimming = view.focus_mode() && focus_index.has_value();
    auto copy_layer = [&](std::size_t i, const std::vector<gpu::Instance>& layer) {
        const bool dim = dimming && fragments[i].placement.index != *focus_index;
        for (gpu::Instance instance : layer) {
            if (dim)
                dim_outside_focus(instance, f.palette.paper);
            push_clipped_instance(fragments[i], instances, instance);
        }
    };

    instances.push_back(canvas_instance(viewport, f.s, f.palette.paper, figures));
    SceneOverlays overlays{view, document, selection, frame, f.palette, f.s, fragments, ranges};
    overlays.focus_mark(instances);
    for (std::size_t i = 0; i < fragments.size(); ++i)
        if (!has_figure(fragments[i].placement.index))
            copy_layer(i, bakes[i]->layers.base_layer);
    overlays.between_base_and_fill(instances);
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        copy_layer(i, bakes[i]->layers.fill_layer);
        copy_layer(i, bakes[i]->layers.stroke_layer);
    }
    overlays.between_fill_and_glyphs(instances);
    for (std::size_t i = 0; i < fragments.size(); ++i)
        copy_layer(i, bakes[i]->layers.glyph_layer);
    overlays.over_glyphs(instances);
    return std::nullopt;
}

}  // namespace morv
