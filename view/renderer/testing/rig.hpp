// Test support: a document, its view and a renderer drawing into an offscreen target on a
// device with the validation layer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gpu/offscreen.hpp"
#include "view/editor/testing/view_fixture.hpp"
#include "view/overlay.hpp"
#include "view/renderer/capture.hpp"
#include "view/renderer/renderer.hpp"

namespace morv::testing {

struct RendererRig {
    gpu::GpuDevice device;
    Document doc;
    EditorView view;
    Selection selection;
    std::optional<GpuRenderer> renderer;
    gpu::OffscreenTarget target;

    RendererRig(gpu::GpuDevice& d, Document document, Rect viewport, float dpr,
                gpu::GpuFormat format = gpu::GpuFormat::Rgba8Unorm, std::uint32_t margin = 16)
        : device(d), doc(std::move(document)), view(view_of(doc)) {
        view.set_geometry(doc, viewport, dpr);
        selection = Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
        auto pipeline = GpuRenderer::create_pipeline(device, format);
        EXPECT_TRUE(pipeline) << pipeline.error().text;
        auto made = GpuRenderer::with_pipeline(device, *pipeline);
        EXPECT_TRUE(made) << made.error().text;
        renderer.emplace(std::move(*made));
        const auto size = target_size_for(view).value_or(TargetSize{64, 64});
        auto t = gpu::create_offscreen_target(device, size.width + margin, size.height + margin, format);
        EXPECT_TRUE(t) << t.error().text;
        target = std::move(*t);
    }

    Result<OffscreenFrame> frame(const Overlay* overlay = nullptr, bool read_back = true, bool focused = true) {
        return render_offscreen(device, *renderer, target, view, doc, selection, focused, overlay, read_back);
    }

    // The RGBA bytes of pixel (x, y) of the last read-back frame.
    static const std::uint8_t* pixel(const OffscreenFrame& f, const gpu::OffscreenTarget& t, std::uint32_t x,
                                     std::uint32_t y) {
        return &f.pixels[(std::size_t(y) * t.width + x) * 4];
    }
};

inline std::shared_ptr<const UiLabel> label(EditorView& view, std::string_view text, float size = 13) {
    LabelStyle style;
    style.size = size;
    style.line_height = size * 1.25f;
    return std::make_shared<const UiLabel>(shape_label(view.text_layout(), text, style));
}

// A small interface: a panel with its shadow and a label, in the top right of a viewport
// `width` points wide.
inline Overlay sample_overlay(EditorView& view, float width, const Palette& palette) {
    Overlay overlay;
    const float x = width - 300, y = 24;
    overlay.push(Prim{Prim::Shadow{x, y + 4, 260, 96, 12, 18, Color{0, 0, 0, 60}}});
    overlay.push(Prim{Prim::Rect{x, y, 260, 96, 12, palette.surface}});
    overlay.push(Prim{Prim::Text{label(view, "Panel label", 15), std::nullopt, x + 20, y + 20, palette.ink}});
    overlay.push(Prim{Prim::Line{x + 20, y + 60, x + 240, y + 60, 1, palette.accent}});
    return overlay;
}

}  // namespace morv::testing
