// The drawer's Format tab through the GPU renderer off screen at display scale 2 (validation
// layer on): the cards of a paragraph, a table and a chart in each built-in theme, written as
// PNG files (drawer_format/ in the test's working folder) for a person to look at and read back
// by Tesseract.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>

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

constexpr float W = 900, H = 900, S = 2;

std::string read_png(const std::filesystem::path& png) {
    std::string out = testing::command_output("OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' - 2>/dev/null");
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Shot {
    const char* name;
    std::size_t block;
    SubTarget sub;
    std::vector<const char*> words;
};

TEST(FormatTabPictures, ParagraphTableAndChartInEachTheme) {
    const Shot shots[] = {
        {"paragraph", 1, SubTarget::body(), {"at the caret", "paragraph", "inline marks", "lists"}},
        {"table", 2, SubTarget::table_cell(1, 0), {"at the caret", "table", "delete table", "auto-fit"}},
        {"chart", 3, SubTarget::body(), {"at the caret", "chart", "3 data points", "edit source"}},
    };
    for (auto [theme, theme_name] : {std::pair{Theme::PaperLight, "paper_light"}, {Theme::WarmSepia, "warm_sepia"},
                                     {Theme::QuietDark, "quiet_dark"}}) {
        for (const Shot& shot : shots) {
            SCOPED_TRACE(std::string(theme_name) + " " + shot.name);
            EditorEngine engine{parse_markdown("# Report\n\nIntro words.\n\n| Region | Sales |\n|---|---|\n"
                                               "| North | 12 |\n\n```chart\ndata: [3, 5, 8]\n```\n")};
            const BlockId block = engine.document().blocks()[shot.block].id;
            engine.dispatch(
                EditCommand::SetSelection{Selection::caret(TextPoint{block, shot.sub, 0, Affinity::Downstream})});
            morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), engine.document(), Rect{0, 0, W, H}, S,
                                           gpu::GpuFormat::Rgba8Unorm, 0};
            rig.view.set_theme(theme);
            VirtualClock clock;
            Chrome chrome{false, clock};
            chrome.sync_theme_palette(std::uint8_t(theme) + 1, std::nullopt);
            chrome.set_title("report.md", false);
            show_drawer_tab(chrome.drawer, DrawerTab::Format, engine.document());
            clock.advance(1s);
            chrome.update(rig.view, engine, snapshot::editor(engine), {clock.now(), W, H, 0, false, true});

            auto frame = rig.frame(&chrome.frame_overlay, true, false);
            ASSERT_TRUE(frame) << frame.error().text;
            gpu::expect_no_validation_messages();
            const std::filesystem::path dir = std::filesystem::absolute("drawer_format");
            std::filesystem::create_directories(dir);
            const std::filesystem::path png = dir / (std::string(theme_name) + "_" + shot.name + ".png");
            auto ok = gpu::save_png(png, rig.target.width, rig.target.height, frame->pixels);
            ASSERT_TRUE(ok) << ok.error().text;
            std::printf("picture: %s\n", png.c_str());
            const std::string read = read_png(png);
            for (const char* word : shot.words)
                EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
        }
    }
}

}  // namespace
}  // namespace morv::ui
