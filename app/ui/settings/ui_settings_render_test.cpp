// The settings window through the GPU renderer off screen at display scale 2 (validation layer
// on): each of its four pages in each built-in theme, written as PNG files (settings/ in the
// test's working folder) for a person to look at and read back by Tesseract.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/settings/settings.hpp"
#include "app/ui/testing/overlay_frames.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;

// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// for its initializer, which registers the environment before the tests start to run.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float W = 900, H = 700, S = 2;

// Returns Tesseract's text in lower case, so the words searched for in it must be lower case too.
// The single quotes keep a folder name with spaces in one argument, and "-" sends the text to
// standard output.
std::string read_png(const std::filesystem::path& png) {
    std::string out = testing::command_output("OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' - 2>/dev/null");
    // The cast matters for bytes above 127: where char is signed they are negative, and
    // std::tolower is undefined for such values.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

TEST(SettingsPictures, EveryPageInEachTheme) {
    struct Shot {
        SettingsPage page;
        const char* name;
        // Words expected on this page, beyond those added below for all four pages.
        std::vector<const char*> words;
    } const shots[] = {
        {SettingsPage::General, "general", {"window behavior", "hot exit", "separate windows"}},
        {SettingsPage::Appearance, "appearance", {"text scale", "starter themes", "paper light"}},
        {SettingsPage::EditorCanvas, "editor_canvas", {"layout", "default paper size", "classic page"}},
        {SettingsPage::FilesAssets, "files_assets", {"image assets", "custom folder", "remote image cache"}},
    };
    // Three themes by four pages give twelve pictures. The engine, rig and chrome are made anew
    // for each, so no scroll or theme carries over.
    for (auto [theme, theme_name] : {std::pair{Theme::PaperLight, "paper_light"}, {Theme::WarmSepia, "warm_sepia"},
                                     {Theme::QuietDark, "quiet_dark"}}) {
        for (const Shot& shot : shots) {
            SCOPED_TRACE(std::string(theme_name) + " " + shot.name);
            EditorEngine engine{parse_markdown("# Notes\n\nA paragraph under the settings window.\n")};
            morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), engine.document(), Rect{0, 0, W, H}, S,
                                           gpu::GpuFormat::Rgba8Unorm, 0};
            rig.view.set_theme(theme);
            VirtualClock clock;
            Chrome chrome{false, clock};
            // The document view and the chrome take their theme separately. The chrome gets the
            // enum value plus one.
            chrome.sync_theme_palette(std::uint8_t(theme) + 1, std::nullopt);
            chrome.set_title("notes.md", false);
            ASSERT_TRUE(toggle_settings(chrome, Preferences{}));
            chrome.settings->page = shot.page;
            set_settings_cache_status(chrome, "3 files · 1.2 MB");
            // Moves virtual time, so the frame is built one second after opening without any real
            // waiting.
            clock.advance(1s);
            chrome.update(rig.view, engine, snapshot::editor(engine), {clock.now(), W, H, 0, false, true});

            auto frame = rig.frame(&chrome.frame_overlay, true, false);
            ASSERT_TRUE(frame) << frame.error().text;
            gpu::expect_no_validation_messages();
            const std::filesystem::path dir = std::filesystem::absolute("settings");
            std::filesystem::create_directories(dir);
            const std::filesystem::path png = dir / (std::string(theme_name) + "_" + shot.name + ".png");
            auto ok = gpu::save_png(png, rig.target.width, rig.target.height, frame->pixels);
            ASSERT_TRUE(ok) << ok.error().text;
            std::printf("picture: %s\n", png.c_str());
            const std::string read = read_png(png);
            // A copy, because the shot is used again for the next theme.
            std::vector<const char*> words = shot.words;
            for (const char* always : {"settings", "general", "appearance", "editor & canvas", "files & assets",
                                       "saved instantly"})
                words.push_back(always);
            // EXPECT rather than ASSERT, so one run reports all the missing words of a picture and
            // still goes on to the next one.
            for (const char* word : words)
                EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
        }
    }
}

}  // namespace
}  // namespace morv::ui
