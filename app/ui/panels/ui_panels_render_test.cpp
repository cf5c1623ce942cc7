// The panels through the GPU renderer off screen (validation layer on): the open command
// palette, the slash menu, the find bar, the table toolbar and the Insert Table picker, each
// over a document, written as PNG files (panels/ in the test's working folder) for a person to
// look at and read back by Tesseract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "app/ui/panels/table_picker/table_picker.hpp"
#include "app/ui/panels/table_toolbar/table_toolbar.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv::ui {
namespace {

// Registered during static initialisation, so the environment is in place before any test runs.
// GoogleTest takes ownership of the pointer, so nothing here deletes it; the attribute is there
// because the returned pointer is never read.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float W = 760, H = 520, S = 2;

// One off-screen picture: panels are painted through `p` into `overlay`, and save_and_read then
// renders that overlay over the document. `p` is built from `rig`, `overlay`, `regions` and
// `labels`, and members are initialised in declaration order, so it must stay declared after them.
struct Frame {
    morv::testing::RendererRig rig{gpu::ValidatedGpu::device(), morv::testing::paragraphs(1), Rect{0, 0, W, H}, S,
                                   gpu::GpuFormat::Rgba8Unorm, 0};
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache labels;
    Painter p{std::nullopt, std::nullopt, overlay, regions, rig.view.text_layout(), labels,
              builtin_chrome_colors(Theme::PaperLight), std::nullopt};

    // Renders the overlay, saves it and answers Tesseract's reading, lower-cased; of `crop` (in
    // points) alone when given, so that a dimmed window around a panel does not confuse the
    // reader's page layout.
    std::string save_and_read(const std::string& name, std::optional<Rect> crop = std::nullopt) {
        auto f = rig.frame(&overlay, true, false);
        EXPECT_TRUE(f) << f.error().text;
        // Without a frame there are no pixels to save. The empty answer also makes the callers'
        // word checks fail.
        if (!f)
            return {};
        gpu::expect_no_validation_messages();
        // The absolute path is what gets printed and passed to the commands below, so the picture
        // can be found from any folder.
        const std::filesystem::path dir = std::filesystem::absolute("panels");
        std::filesystem::create_directories(dir);
        const std::filesystem::path png = dir / name;
        auto ok = gpu::save_png(png, rig.target.width, rig.target.height, f->pixels);
        EXPECT_TRUE(ok) << ok.error().text;
        std::printf("picture: %s\n", png.c_str());
        std::filesystem::path read_png = png;
        if (crop) {
            // The crop goes to a second file, so the whole picture stays available to look at.
            // Points become pixels through S: a crop at (100, 50) of 300 by 200 gives
            // "600x400+200+100".
            read_png = dir / ("crop-" + name);
            const std::string geometry = fmt::format("{}x{}+{}+{}", int(crop->width * S), int(crop->height * S),
                                                     int(crop->x * S), int(crop->y * S));
            EXPECT_EQ(std::system(("convert '" + png.string() + "' -crop " + geometry + " +repage '" +
                                   read_png.string() + "'")
                                      .c_str()),
                      0);
        }
        std::string out;
        // The "-" sends the reading to standard output, which the pipe collects, while diagnostics
        // are dropped. If the pipe cannot be opened, `out` stays empty and the callers' word
        // checks fail.
        if (FILE* pipe = popen(("OMP_THREAD_LIMIT=1 tesseract '" + read_png.string() + "' - 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            while (std::size_t n = fread(buf, 1, sizeof buf, pipe))
                out.append(buf, n);
            pclose(pipe);
        }
        // The reading may hold bytes above 127, and std::tolower is undefined for negative values,
        // hence the cast through unsigned char.
        for (char& c : out)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
};

// Types "hea" into an open palette and expects the heading commands to be legible, along with the
// palette's fixed texts.
TEST(PanelPictures, TheOpenCommandPalette) {
    VirtualClock clock;
    Chrome chrome{false, clock};
    testing::PanelEngine doc{"Some text.\n"};
    set_recent_labels(chrome, std::make_shared<const std::vector<std::string>>(
                                  std::vector<std::string>{"Heading notes.md", "Travel plan.md"}));
    open_command_palette(chrome, palette_context(doc.snapshot(), {}));
    // One key event per character, so the query grows as it would under typing.
    for (char c : std::string("hea"))
        palette_handle_key(chrome, testing::text(std::string(1, c)));
    Frame f;
    // The palette optional is dereferenced without a check, so open_command_palette must have
    // filled it first. The box it answers becomes the crop.
    const auto [box, text] = layout_command_palette(*chrome.window_panels().command_palette, f.p, W, H, true);
    (void)text;
    const std::string read = f.save_and_read("palette.png", box);
    // The words are in lower case because save_and_read lowers the whole reading.
    for (const char* word : {"heading 1", "heading 6", "format", "command palette", "navigate"})
        EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
}

// The slash menu gets a frame of its own; the find bar, table toolbar and picker share a second
// one, placed at different spots in the window.
TEST(PanelPictures, SlashMenuFindBarToolbarAndPicker) {
    VirtualClock clock;
    Chrome chrome{false, clock};
    testing::PanelEngine doc{"foo bar foo\n"};
    open_block_filter(chrome, doc.snapshot());
    Frame slash;
    // The anchor is 1 point wide and 20 high, shaped like a text caret at (60, 60).
    layout_slash_menu(*chrome.panels().block_filter, slash.p, {60, 60, 1, 20}, W, H, true);
    const std::string menu = slash.save_and_read("slash_menu.png");
    for (const char* word : {"heading 1", "bullet list", "filter blocks", "insert"})
        EXPECT_NE(menu.find(word), std::string::npos) << word << " in:\n" << menu;

    open_find_bar(chrome, doc.document(), doc.selection());
    // The query has to be typed before layout_find_bar runs, since "foo" is one of the words
    // looked for in the picture.
    for (char c : std::string("foo"))
        find_bar_handle_key(chrome, testing::text(std::string(1, c)), doc.document(), doc.selection());
    Frame rest;
    layout_find_bar(*chrome.panels().find_bar, rest.p, true, W, 40);
    table_toolbar(rest.p, {60, 200, 420, 120}, ColumnAlign::Center, W, H);
    draw_table_picker(rest.p, TablePopover{{470, 150, 1, 20}, 2, 4}  /* 2 rows, 4 columns */, W, H);
    const std::string read = rest.save_and_read("find_toolbar_picker.png");
    for (const char* word : {"foo", "del table", "+ col", "insert table", "choose a size", "return inserts"})
        EXPECT_NE(read.find(word), std::string::npos) << word << " in:\n" << read;
}

}  // namespace
}  // namespace morv::ui
