// Test support: the scene painters over an in-memory atlas, and fields shaped with the built-in
// fonts, so bakes can be checked as instance values without a GPU.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.hpp"
#include "core/model/rich_text.hpp"
#include "view/atlas/atlas.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "view/layout/text_layout.hpp"
#include "view/scene/text_paint.hpp"

namespace morv::testing {


// An atlas with its in-memory textures, the fonts' bytes and a palette.
struct Painter {
    MemoryAtlasUpload upload;
    GlyphAtlas atlas;
    AtlasFonts fonts;
    Palette palette = base_palette(Theme::PaperLight);

    explicit Painter(std::uint32_t mask_side = 2048, std::uint32_t color_side = 1024, std::uint32_t max_side = 16384)
        : upload(mask_side, color_side), atlas(mask_side, color_side, max_side) {}

    PaintContext context(float k) { return {palette, k, atlas, upload, fonts}; }

    // One frame as the renderer runs it: on a full atlas, apply the policy and paint again from
    // an empty bake. Returns how many times it painted.
    template <class Paint>
    int frame(BakeLayers& bake, Paint paint) {
        atlas.begin_frame();
        for (int builds = 1;; ++builds) {
            bake.clear();
            AtlasPush full = paint();
            if (!full || builds >= 8)
                return builds;
            atlas.apply_full(*full, upload);
        }
    }
};

// A text layout front end over the built-in fonts.
inline TextLayout builtin_text_layout() { return TextLayout::from_fonts(builtin_fonts()); }

inline Field shape_field(TextLayout& layout, RichText text, float width, float x = 0, float y = 0,
                         const FootnoteIndex* notes = nullptr, const TextStyle& style = BODY_STYLE) {
    FieldContext context;
    context.width = width;
    context.notes = notes;
    return layout.shape_field(SubTarget::body(), text, style, context, x, y);
}

inline InlineRun run(std::string text, std::uint8_t marks = 0) {
    return InlineRun{std::move(text), MarkSet(marks), {}, {}};
}

inline RichText rich(std::vector<InlineRun> runs) {
    std::vector<InlineRun> out;
    for (auto& r : runs)
        push_run(out, std::move(r));
    return RichText::from_runs(std::move(out));
}

inline bool same_color(const gpu::Instance& i, Color c) {
    return i.color[0] == c.r && i.color[1] == c.g && i.color[2] == c.b && i.color[3] == c.a;
}

}  // namespace morv::testing
