// The drawer through the GPU renderer off screen at display scale 2 (validation layer on): its
// Window and Outline tabs and both lists in each built-in theme, written as PNG files (drawer/
// in the test's working folder) for a person to look at and read back by Tesseract.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>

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

// Paints the drawer over a document for each pairing of three themes and four views, saves every
// frame as a PNG and checks that the expected words can be read from it. This registration runs
// before main, so the GPU environment is set up before the test asks for its device; GoogleTest
// owns the object, and the variable exists only to make the call happen. Each picture builds its
// own engine, renderer rig, clock and chrome, so no open list, scroll or theme carries over to the
// next.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

// Window size in points; at scale 2 the picture is 1800 by 1400 pixels.
constexpr float W = 900, H = 700, S = 2;

std::string read_png(const std::filesystem::path& png) {
    // Tesseract writes the text to standard output and its diagnostics are dropped, so they cannot
    // match a word. The limit keeps it to one thread.
    std::string out = testing::command_output("OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' - 2>/dev/null");
    // The cast matters for bytes above 127, which recognised text can contain: tolower is
    // undefined for negative values.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The words are matched as substrings of lowercased text, so they must be written in lower case
// here.
struct Shot {
    const char* name;
    std::function<void(Chrome&, const Document&)> open;
    std::vector<const char*> words;
};

TEST(DrawerPictures, TabsAndListsInEachTheme) {
    const Shot shots[] = {
        {"window", [](Chrome& c, const Document& d) { show_drawer_tab(c.drawer, DrawerTab::Window, d); },
         {"outline", "words", "characters", "reading time", "settings"}},
        {"outline", [](Chrome& c, const Document& d) { show_drawer_tab(c.drawer, DrawerTab::Outline, d); },
         {"outline", "harvest figures", "regional offices", "untitled heading"}},
        {"font_list",
         [](Chrome& c, const Document& d) {
             show_drawer_tab(c.drawer, DrawerTab::Window, d);
             c.drawer.font_list_open = true;
         },
         {"outline", "sans", "serif", "bundled", "inter"}},
        {"theme_list",
         [](Chrome& c, const Document& d) {
             show_drawer_tab(c.drawer, DrawerTab::Window, d);
             c.drawer.theme_list_open = true;
         },
         {"outline", "built-in", "paper light", "warm sepia", "quiet dark", "starter"}},
    };
    for (auto [theme, theme_name] : {std::pair{Theme::PaperLight, "paper_light"}, {Theme::WarmSepia, "warm_sepia"},
                                     {Theme::QuietDark, "quiet_dark"}}) {
        for (const Shot& shot : shots) {
            // Names the theme and view in every failure below, since all twelve pictures share one
            // test.
            SCOPED_TRACE(std::string(theme_name) + " " + shot.name);
            // The third heading is blank on purpose: the outline view must show it as "untitled
            // heading".
            EditorEngine engine{parse_markdown("# Harvest figures\n\nThe spring survey covered every office.\n\n"
                                               "## Regional offices\n\nNumbers by region.\n\n###    \n\nend\n")};
            morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), engine.document(), Rect{0, 0, W, H}, S,
                                           gpu::GpuFormat::Rgba8Unorm, 0};
            rig.view.set_theme(theme);
            VirtualClock clock;
            Chrome chrome{false, clock};
            // The view and the chrome take their theme separately, so both are set; the chrome's
            // number is one above the Theme value.
            chrome.sync_theme_palette(std::uint8_t(theme) + 1, std::nullopt);
            chrome.set_title("report.md", false);
            shot.open(chrome, engine.document());
            clock.advance(1s);
            chrome.update(rig.view, engine, snapshot::editor(engine), {clock.now(), W, H, 0, false, true});

            auto frame = rig.frame(&chrome.frame_overlay, true, false);
            ASSERT_TRUE(frame) << frame.error().text;
            // Checked after every frame, so a validation message is reported against the picture
            // that caused it.
            gpu::expect_no_validation_messages();
            const std::filesystem::path dir = std::filesystem::absolute("drawer");
            std::filesystem::create_directories(dir);
            // Theme and view together keep the names apart, as in paper_light_font_list.png.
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
