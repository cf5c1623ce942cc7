// The interface layer through the GPU renderer off screen at display scale 2 (validation layer
// on): a window with the changed-on-disk banner, both toasts, a tooltip, the hover card and the
// spelling menu open over a document, in each built-in theme, written as PNG files (overlay/
// in the test's working folder) for a person to look at and read back by Tesseract.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/editor/testing/view_fixture.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float W = 900, H = 600, S = 2;

std::string read_png(const std::filesystem::path& png) {
    std::string out;
    if (FILE* pipe = popen(("OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' - 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        pclose(pipe);
    }
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST(OverlayPictures, BannerToastsTooltipCardAndSpellingMenuInEachTheme) {
    for (auto [theme, name] : {std::pair{Theme::PaperLight, "paper_light"}, {Theme::WarmSepia, "warm_sepia"},
                               {Theme::QuietDark, "quiet_dark"}}) {
        SCOPED_TRACE(name);
        EditorEngine engine{morv::testing::paragraphs(6, "The quick brown fox jumps over the lazy dgo.")};
        morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), engine.document(), Rect{0, 0, W, H}, S,
                                       gpu::GpuFormat::Rgba8Unorm, 0};
        rig.view.set_theme(theme);
        rig.view.set_spelling_enabled(true);
        VirtualClock clock;
        Chrome chrome{false, clock};
        chrome.set_title("Quarterly report with a rather long name.md", true);
        chrome.set_conflict_banner(true);
        chrome.set_status_message("Exported to report.pdf");
        chrome.set_notice("Spelling dictionary loaded");
        const EditorSnapshot snap = snapshot::editor(engine);
        SpellMenu menu;
        menu.target.doc_version = snap.revision;
        menu.suggestions = {"dog", "ego", "dug"};
        menu.anchor = {420, 150, 30, 20};
        menu.can_learn = true;
        menu.highlighted = 0;
        chrome.panels().menu = menu;
        chrome.bump();

        auto frame = [&] {
            return ChromeFrameInputs{clock.now(), W, H, 0, false, true};
        };
        chrome.update(rig.view, engine, snap, frame());
        // Rest on the spelling button until its tooltip shows.
        const HitRegion* button = nullptr;
        for (const HitRegion& r : chrome.hit_regions)
            if (r.target.kind == HitKind::RunCommand && r.target.command.kind() == CommandKind::ToggleSpellcheck)
                button = &r;
        ASSERT_NE(button, nullptr);
        const Rect b = button->rect;
        chrome.tick_fade(clock.now(), b.x + b.width / 2, b.y + b.height / 2);
        clock.advance(1s);
        chrome.is_animating(clock.now());
        ASSERT_TRUE(chrome.tooltip_for());
        chrome.update(rig.view, engine, snap, frame());
        ASSERT_TRUE(chrome.widgets.spell_menu);

        // The hover card gives way to the open menu in the chrome's own update, so it is drawn
        // onto the same frame here.
        Painter p{std::nullopt, std::nullopt, chrome.frame_overlay, chrome.hit_regions, rig.view.text_layout(),
                  chrome.label_cache, builtin_chrome_colors(theme), std::nullopt};
        OverlayFrame f{W, H, W, BANNER_HEIGHT, std::nullopt, 0, 0};
        draw_hover_card(p, f, "2", "Footnote: the figures come from the spring survey of all regional offices.",
                        {120, 330, 12, 16});

        auto shot = rig.frame(&chrome.frame_overlay, true, false);
        ASSERT_TRUE(shot) << shot.error().text;
        gpu::expect_no_validation_messages();
        const std::filesystem::path dir = std::filesystem::absolute("overlay");
        std::filesystem::create_directories(dir);
        const std::filesystem::path png = dir / (std::string(name) + ".png");
        auto ok = gpu::save_png(png, rig.target.width, rig.target.height, shot->pixels);
        ASSERT_TRUE(ok) << ok.error().text;
        std::printf("picture: %s\n", png.c_str());
        const std::string read = read_png(png);
        for (const char* word : {"changed on disk", "ignore word", "add to dictionary", "exported to report.pdf",
                                 "spelling dictionary loaded", "click to hide", "regional offices"})
            EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
    }
}

// A short title ends on a glyph whose ink reaches past its advance; it is drawn whole at either
// display scale.
TEST(OverlayPictures, AShortTitleDrawsEveryLetter) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        EditorEngine engine{morv::testing::paragraphs(2, "Plain words.")};
        morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), engine.document(), Rect{0, 0, W, H}, scale,
                                       gpu::GpuFormat::Rgba8Unorm, 0};
        VirtualClock clock;
        Chrome chrome{false, clock};
        chrome.set_title("check.md", false);
        const EditorSnapshot snap = snapshot::editor(engine);
        chrome.update(rig.view, engine, snap, ChromeFrameInputs{clock.now(), W, H, 0, false, true});
        auto shot = rig.frame(&chrome.frame_overlay, true, false);
        ASSERT_TRUE(shot) << shot.error().text;
        const std::filesystem::path dir = std::filesystem::absolute("overlay");
        std::filesystem::create_directories(dir);
        const std::filesystem::path png = dir / "short_title.png";
        ASSERT_TRUE(gpu::save_png(png, rig.target.width, rig.target.height, shot->pixels));
        const std::string read = read_png(png);
        EXPECT_NE(read.find("check"), std::string::npos) << read;
    }
}

}  // namespace
}  // namespace morv::ui
