// The selection pill through the GPU renderer off screen at display scale 2 (validation layer
// on): the compact pill over a table cell, the expanded pill over a paragraph and the compact
// pill with its style menu open, in each built-in theme, written as PNG files (pill/ in the
// test's working folder) for a person to look at and read back by Tesseract.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/testing/overlay_frames.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float W = 900, H = 700, S = 2;

// A part of the frame (with a margin), doubled and read as one line: a small button label next
// to its chevron reads reliably only so.
std::string read_part(const std::filesystem::path& png, const Rect& part) {
    const std::filesystem::path crop = png.parent_path() / ("crop_" + png.filename().string());
    const int x = std::max(int(part.x * S) - 8, 0), y = std::max(int(part.y * S) - 8, 0);
    const std::string geometry = std::to_string(int(part.width * S) + 16) + "x" + std::to_string(int(part.height * S) + 16) +
                                 "+" + std::to_string(x) + "+" + std::to_string(y);
    testing::command_output("convert '" + png.string() + "' -crop " + geometry + " +repage -resize 200% '" +
                            crop.string() + "'");
    const std::string read = testing::read_picture(crop, "--psm 7");
    std::filesystem::remove(crop);
    return read;
}

struct Shot {
    const char* name;
    bool expanded;
    bool menu;
    std::size_t block;
    SubTarget sub;
    std::vector<const char*> words;       // read on the whole frame
    std::vector<const char*> label_words;  // read on the Style button's label alone
};

TEST(PillPictures, CompactExpandedAndMenuInEachTheme) {
    const Shot shots[] = {
        {"compact", false, false, 2, SubTarget::table_cell(1, 0), {"north"}, {"style"}},
        {"expanded", true, false, 4, SubTarget::body(), {"harvest"}, {}},
        {"style_menu", false, true, 4, SubTarget::body(), {"paragraph", "heading 1", "block quote", "code block"}, {}},
    };
    for (auto [theme, theme_name] : {std::pair{Theme::PaperLight, "paper_light"}, {Theme::WarmSepia, "warm_sepia"},
                                     {Theme::QuietDark, "quiet_dark"}}) {
        for (const Shot& shot : shots) {
            SCOPED_TRACE(std::string(theme_name) + " " + shot.name);
            EditorEngine engine{parse_markdown("# Report\n\nIntro words.\n\n| Region | Sales |\n|---|---|\n"
                                               "| North | 12 |\n\nMore.\n\nThe harvest figures came in late.\n")};
            const BlockId block = engine.document().blocks()[shot.block].id;
            engine.dispatch(EditCommand::SetSelection{Selection{TextPoint{block, shot.sub, 0, Affinity::Downstream},
                                                                TextPoint{block, shot.sub, 5, Affinity::Downstream},
                                                                std::nullopt, std::nullopt}});
            morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), engine.document(), Rect{0, 0, W, H}, S,
                                           gpu::GpuFormat::Rgba8Unorm, 0};
            rig.view.set_theme(theme);
            rig.view.settle(engine.document());
            rig.selection = engine.selection();
            VirtualClock clock;
            Chrome chrome{false, clock};
            chrome.sync_theme_palette(std::uint8_t(theme) + 1, std::nullopt);
            chrome.set_title("report.md", false);
            chrome.set_pill_expanded(shot.expanded);
            if (shot.menu)
                chrome.open_pill_menu(0);
            clock.advance(1s);
            chrome.update(rig.view, engine, snapshot::editor(engine), {clock.now(), W, H, 0, false, true});
            ASSERT_TRUE(chrome.widgets.link_box) << "the pill is drawn";

            const auto png = testing::save_overlay_picture(rig, chrome.frame_overlay, "pill",
                                                           std::string(theme_name) + "_" + shot.name + ".png");
            ASSERT_TRUE(png);
            const std::string read = testing::read_picture(*png);
            for (const char* word : shot.words)
                EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
            if (shot.label_words.empty())
                continue;
            std::optional<Rect> button;
            for (const HitRegion& r : chrome.hit_regions)
                if (r.target.kind == HitKind::StyleMenuToggle)
                    button = r.rect;
            ASSERT_TRUE(button);
            const std::string label = read_part(*png, {button->x, button->y, button->width - 12, button->height});
            for (const char* word : shot.label_words)
                EXPECT_NE(label.find(word), std::string::npos) << word << " in the button:\n" << label;
        }
    }
}

}  // namespace
}  // namespace morv::ui
