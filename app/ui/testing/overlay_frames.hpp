// Test support: interface overlays drawn through the GPU renderer off screen, over a blank
// document, read back and written as PNG files a person can look at.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/paint/painter.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv::ui::testing {

// A renderer over an empty document filling a viewport of `width` × `height` points, and a
// painter into an overlay with the theme's interface colours and the view's fonts.
struct OverlayFrames {
    morv::testing::RendererRig rig;
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache labels;
    Painter painter;

    OverlayFrames(float width, float height, float dpr, Theme theme)
        : rig(gpu::ValidatedGpu::device(), morv::testing::paragraphs(1), Rect{0, 0, width, height}, dpr,
              gpu::GpuFormat::Rgba8Unorm, 0),
          painter{std::nullopt, std::nullopt, overlay, regions, rig.view.text_layout(), labels,
                  builtin_chrome_colors(theme), std::nullopt} {
        rig.view.set_theme(theme);
    }

    // The frame of `prims` (the overlay's own when none), without the document's focus.
    std::vector<std::uint8_t> render(const Overlay* prims = nullptr) {
        auto f = rig.frame(prims ? prims : &overlay, true, false);
        EXPECT_TRUE(f) << f.error().text;
        if (!f)
            return {};
        EXPECT_EQ(f->outcome, FrameOutcome::Drawn);
        gpu::expect_no_validation_messages();
        return std::move(f->pixels);
    }

    // Writes the frame under `folder` (beside the test's working folder) and returns its path.
    std::filesystem::path save(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& pixels) {
        const std::filesystem::path dir = std::filesystem::absolute(folder);
        std::filesystem::create_directories(dir);
        const std::filesystem::path png = dir / name;
        auto ok = gpu::save_png(png, rig.target.width, rig.target.height, pixels);
        EXPECT_TRUE(ok) << ok.error().text;
        std::printf("picture: %s\n", png.c_str());
        return png;
    }

    const std::uint8_t* pixel(const std::vector<std::uint8_t>& pixels, int x, int y) const {
        return &pixels[(std::size_t(y) * rig.target.width + x) * 4];
    }
};

// The output of a shell command.
inline std::string command_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

// Tesseract's reading of a picture, lower-cased; `options` go to the tool as they are.
inline std::string read_picture(const std::filesystem::path& png, const std::string& options = "") {
    std::string out =
        command_output("OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' - " + options + " 2>/dev/null");
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The rig's document under `overlay`, drawn without focus and written as `folder`/`name` (beside
// the test's working folder); the PNG's path, or none when the frame failed.
inline std::optional<std::filesystem::path> save_overlay_picture(morv::testing::RendererRig& rig, const Overlay& overlay,
                                                                 const std::string& folder, const std::string& name) {
    auto frame = rig.frame(&overlay, true, false);
    EXPECT_TRUE(frame) << frame.error().text;
    if (!frame)
        return std::nullopt;
    gpu::expect_no_validation_messages();
    const std::filesystem::path dir = std::filesystem::absolute(folder);
    std::filesystem::create_directories(dir);
    const std::filesystem::path png = dir / name;
    auto ok = gpu::save_png(png, rig.target.width, rig.target.height, frame->pixels);
    EXPECT_TRUE(ok) << ok.error().text;
    if (!ok)
        return std::nullopt;
    std::printf("picture: %s\n", png.c_str());
    return png;
}

}  // namespace morv::ui::testing
