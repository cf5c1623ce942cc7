// The drawer's Format tab through the GPU renderer off screen at display scale 2 (validation
// layer on): the cards of a paragraph, a table and a chart in each built-in theme, written as
// PNG files (drawer_format/ in the test's working folder) for a person to look at and read back
// by Tesseract.
#include <gtest/gtest.h>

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

// GoogleTest takes ownership of the environment, so nothing here deletes it. It has to be
// registered before the tests run, which initialising a namespace-scope variable does; the
// variable itself is never read.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

// Width and height are in points and S is the number of pixels to a point.
constexpr float W = 900, H = 900, S = 2;

// One picture: where the caret goes and the words that must be readable. `block` counts the
// document's blocks from 0. The words are in lower case, although the card draws "AT THE CARET" in
// capitals, so the text read back has to be lower case too.
struct Shot {
    const char* name;
    std::size_t block;
    SubTarget sub;
    std::vector<const char*> words;
};

TEST(FormatTabPictures, ParagraphTableAndChartInEachTheme) {
    // Block 0 is the "# Report" heading, so the paragraph, table and chart are 1, 2 and 3. A
    // change to the Markdown below has to keep these indexes in step.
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
            // A selection names its block by id, not by index, so the id is looked up in the
            // parsed document first.
            const BlockId block = engine.document().blocks()[shot.block].id;
            engine.dispatch(
                EditCommand::SetSelection{Selection::caret(TextPoint{block, shot.sub, 0, Affinity::Downstream})});
            morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), engine.document(), Rect{0, 0, W, H}, S,
                                           gpu::GpuFormat::Rgba8Unorm, 0};
            // The view and the chrome are each given the theme; setting one is not relied on to
            // reach the other.
            rig.view.set_theme(theme);
            VirtualClock clock;
            Chrome chrome{false, clock};
            chrome.sync_theme_palette(std::uint8_t(theme) + 1, std::nullopt);
            chrome.set_title("report.md", false);
            show_drawer_tab(chrome.drawer, DrawerTab::Format, engine.document());
            // The virtual clock moves only when told to, so the frame is drawn a full second after
            // the tab was shown.
            clock.advance(1s);
            chrome.update(rig.view, engine, snapshot::editor(engine), {clock.now(), W, H, 0, false, true});

            const auto png = testing::save_overlay_picture(rig, chrome.frame_overlay, "drawer_format",
                                                           std::string(theme_name) + "_" + shot.name + ".png");
            // The path is dereferenced next, so a failed save has to end the test here, and with
            // it the pictures still to come.
            ASSERT_TRUE(png);
            const std::string read = testing::read_picture(*png);
            // A missing word does not stop the loop, so one run reports every word that could not
            // be read, each with the full text.
            for (const char* word : shot.words)
                EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
        }
    }
}

}  // namespace
}  // namespace morv::ui
