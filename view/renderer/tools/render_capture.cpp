// render_capture IN.md OUT.png [THEME]: the first screen of a Markdown file as the editor draws
// it (1100 × 800 points at display scale 2, the built-in fonts), rendered off screen and written
// as a PNG for a person to look at. THEME is paper_light (the default), warm_sepia or quiet_dark.
#include <cstdio>
#include <string_view>

#include "core/markdown/write.hpp"
#include "platform/gpu/offscreen.hpp"
#include "view/renderer/capture.hpp"

namespace morv {
namespace {

// Matches the whole name, case included; anything else gives nullopt, which main turns into a
// usage error before a file or the GPU is opened.
std::optional<Theme> theme_named(std::string_view name) {
    if (name == "paper_light")
        return Theme::PaperLight;
    if (name == "warm_sepia")
        return Theme::WarmSepia;
    if (name == "quiet_dark")
        return Theme::QuietDark;
    return std::nullopt;
}

// Each step hands its error straight back to main, and the output path is first used by the last
// step, so an earlier failure writes no picture.
Result<void> capture(const char* in, const char* out, Theme theme) {
    auto document = open_file(in);
    if (!document)
        return std::unexpected(document.error());
    EditorView view = EditorView::create(*document);
    view.set_theme(theme);
    // Has to come before target_size_for below, which takes the target's size from the view.
    view.set_geometry(*document, Rect{0, 0, 1100, 800}, 2);
    auto device = gpu::GpuDevice::open();
    if (!device)
        return std::unexpected(device.error());
    // The pipeline's colour format must agree with that of the target it draws into, created
    // further down.
    auto pipeline = GpuRenderer::create_pipeline(*device, gpu::GpuFormat::Rgba8Unorm);
    if (!pipeline)
        return std::unexpected(pipeline.error());
    auto renderer = GpuRenderer::with_pipeline(*device, *pipeline);
    if (!renderer)
        return std::unexpected(renderer.error());
    const auto size = target_size_for(view);
    if (!size)
        return fail("the viewport is empty");
    auto target = gpu::create_offscreen_target(*device, size->width, size->height);
    if (!target)
        return std::unexpected(target.error());
    const Selection selection =
        Selection::caret(TextPoint{document->blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
    // The false says the editor is not focused, and the nullptr that no overlay is drawn.
    auto frame = render_offscreen(*device, *renderer, *target, view, *document, selection, false, nullptr);
    if (!frame)
        return std::unexpected(frame.error());
    // A call that succeeds can still report a frame that was not drawn, so the outcome is checked
    // apart from the error before the pixels are saved.
    if (frame->outcome != FrameOutcome::Drawn)
        return fail("the frame could not be drawn: " + renderer->last_skip());
    return gpu::save_png(out, target->width, target->height, frame->pixels);
}

}  // namespace
}  // namespace morv

int main(int argc, char** argv) {
    // argc counts the program's name too: 3 is a call without THEME, 4 one with it.
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: render_capture IN.md OUT.png [paper_light|warm_sepia|quiet_dark]\n");
        return 2;
    }
    const auto theme = morv::theme_named(argc == 4 ? argv[3] : "paper_light");
    if (!theme) {
        // argv[3] exists here, because the default name is always known and only a given THEME can
        // fail.
        std::fprintf(stderr, "render_capture: unknown theme \"%s\"\n", argv[3]);
        return 2;
    }
    // Exit status 1 means the capture failed; 2 is kept for a wrong command line.
    if (auto ok = morv::capture(argv[1], argv[2], *theme); !ok) {
        std::fprintf(stderr, "render_capture: %s\n", ok.error().text.c_str());
        return 1;
    }
    return 0;
}
