// The capture window and its frames on lavapipe with the validation layer: sizes truncated at
// scale 2, the drawer's room, undrawn pixels, typed keys, a press on the top bar, the bounded
// read-back and the sizes a frame refuses; a frame left in flight while the next is drawn, and the
// warm-up of a picture's sampling.
#include <gtest/gtest.h>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "core/markdown/read.hpp"
#include "app/diagnostics/capture/testing/validated_gpu.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv {
namespace {

// One device serves nearly all tests here, so a test must leave it usable and with no frame in
// flight.
OffscreenGpu& shared_gpu() { return testing::validated_offscreen_gpu(); }

class CaptureWindowTest : public ::testing::Test {
protected:
    // Runs after each test, even one that an ASSERT ended early, so a validation message is
    // reported with the test that caused it.
    void TearDown() override { gpu::expect_no_validation_messages(); }
};

Document release_plan() { return parse_markdown(release_plan_fixture()); }

TEST_F(CaptureWindowTest, FramesAreTwiceThePointSizeTruncated) {
    struct Case {
        float width, height;
        std::uint32_t px_width, px_height;
    };
    // 2 × 1,100.7 = 2,201.4 and 2 × 800.2 = 1,600.4 both lose their fraction. The width of -5
    // counts as 0 and does not disturb the height. No frame is drawn for that case, as a width of
    // 0 would be refused.
    for (const Case c : {Case{1100, 800, 2200, 1600}, Case{1100.7f, 800.2f, 2201, 1600}, Case{-5, 40, 0, 80}}) {
        CaptureWindow window(release_plan(), Theme::PaperLight, c.width, c.height);
        EXPECT_EQ(window.pixel_width(), c.px_width) << c.width;
        EXPECT_EQ(window.pixel_height(), c.px_height) << c.height;
    }
    CaptureWindow window(release_plan(), Theme::PaperLight, 1100.7f, 800.2f);
    auto pixels = render_capture_window(shared_gpu(), window);
    ASSERT_TRUE(pixels) << pixels.error().text;
    EXPECT_EQ(pixels->size(), std::size_t{2201} * 1600 * 4);
    EXPECT_EQ(window.chrome.title(), "Release plan.md");
    EXPECT_TRUE(window.chrome.title_edited());
}

TEST_F(CaptureWindowTest, AnOpenDrawerReservesItsWidthFrom580Points) {
    // The limit is inclusive: 580 points already give up the drawer's full 264, one point less
    // gives up nothing.
    for (auto [width, reserved] : {std::pair{1280.f, 264.f}, {580.f, 264.f}, {579.f, 0.f}}) {
        CaptureWindow window(release_plan(), Theme::PaperLight, width, 700);
        refresh(window);
        EXPECT_EQ(window.view.side_inset(), 0) << width;
        window.chrome.drawer.open = true;
        // Setting the flag alone leaves the view as it was; the inset arrives with the refresh.
        refresh(window);
        EXPECT_EQ(window.view.side_inset(), reserved) << width;
    }
}

TEST_F(CaptureWindowTest, UndrawnPixelsStayTransparentAndRowsArePacked) {
    // A view of 30 × 40 points at scale 2 fills 60 × 80 pixels of a 65-pixel-wide frame: each
    // row is padded to 512 bytes on the GPU and handed back as 65 × 4.
    CaptureWindow window(release_plan(), Theme::PaperLight, 30, 40);
    // render_offscreen is called directly because a capture window always asks for a frame of its
    // own size, and this test needs one larger than the view.
    auto pixels = render_offscreen(shared_gpu(), window.view, window.engine, 65, 90, true, nullptr);
    ASSERT_TRUE(pixels) << pixels.error().text;
    ASSERT_EQ(pixels->size(), std::size_t{65} * 90 * 4);
    // Valid only for packed rows: pixel (10, 85) starts at byte (85 × 65 + 10) × 4 = 22,140.
    // Padding left in the buffer would shift every row after the first and make the checks below
    // miss.
    auto at = [&](std::uint32_t x, std::uint32_t y) { return &(*pixels)[(std::size_t{y} * 65 + x) * 4]; };
    const Color paper = window.view.palette().paper;
    EXPECT_EQ(at(2, 2)[0], paper.r);
    EXPECT_EQ(at(2, 2)[3], 255);
    // Right of the view in its first row, just past its edge at 60, below its last row at 80, and
    // the very last pixel of the frame.
    for (auto [x, y] : {std::pair{64u, 0u}, {61u, 10u}, {10u, 85u}, {64u, 89u}})
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(at(x, y)[channel], 0) << x << "," << y;
}

TEST_F(CaptureWindowTest, TypedTextSendsOneKeyPerCharacter) {
    struct Case {
        std::string_view text;
        std::uint64_t keys;
    };
    // The counts are characters, not bytes: "é" is two bytes and one key, "日本" six bytes and two
    // keys.
    for (const Case c : {Case{"he", 2}, Case{"é", 1}, Case{"日本", 2}}) {
        CaptureWindow window(release_plan(), Theme::PaperLight, 1100, 800);
        ASSERT_TRUE(caret_in_intro_paragraph(window));
        // Read after the caret is placed, so that the difference counts the typing alone.
        const std::uint64_t before = window.engine.version();
        type_text(window, c.text);
        // every key the document takes is one edit
        EXPECT_EQ(window.engine.version() - before, c.keys) << c.text;
        // Looked up again after typing rather than held from before. Offset and length are in
        // bytes, matching the caret at byte 19.
        const Block& intro = *window.engine.document().block(window.engine.selection().focus.block);
        const std::string text = intro.kind.as<BlockKind::Paragraph>()->text.text();
        EXPECT_EQ(text.substr(19, c.text.size()), c.text);
    }
}

TEST_F(CaptureWindowTest, APressOnATopBarButtonRunsItsCommandAndLeavesNoHover) {
    CaptureWindow window(release_plan(), Theme::PaperLight, 1100, 800);
    // The button has a hit region only in an interface updated after this switch, hence the
    // refresh that follows.
    window.chrome.topbar_buttons.theme = true;
    refresh(window);
    // The button is found by its command, not by coordinates, so the test does not depend on how
    // the top bar is arranged.
    std::optional<Rect> button;
    for (const ui::HitRegion& region : window.chrome.hit_regions)
        if (region.target.kind == ui::HitKind::RunCommand &&
            region.target.command == Command(CommandKind::ToggleDarkMode))
            button = region.rect;
    ASSERT_TRUE(button) << "the top bar shows the theme button";
    const float x = button->x + button->width / 2, y = button->y + button->height / 2;
    // Puts the pointer on the button first. Without the assertion that it is hovered, the check
    // for no hover at the end would pass even if nothing had been cleared.
    window.chrome.tick_fade(ui::steady_clock().now(), x, y);
    ASSERT_TRUE(window.chrome.hovered());
    // This folder sits below the shell, whose step it cannot name: this one records what reaches it.
    std::vector<Command> ran;
    // The step refers to the local `ran` but is stored for the whole process, so it has to be
    // taken out again before the test ends. Returning 0 makes run_view_command leave the view
    // alone.
    install_view_command_step([&](const Command& command, EditorView&, ui::Chrome&, const EditorEngine&, ui::Instant) {
        ran.push_back(command);
        return std::uint8_t{0};
    });
    press_chrome_at(window, 1, x, y);
    install_view_command_step({});
    EXPECT_EQ(ran, std::vector<Command>{Command(CommandKind::ToggleDarkMode)});
    EXPECT_FALSE(window.chrome.hovered());
    EXPECT_FALSE(window.chrome.pressed());
}

TEST_F(CaptureWindowTest, ParagraphPointsAndTheIntroParagraph) {
    const Document doc = release_plan();
    auto intro = intro_paragraph_point(doc);
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->offset, 10u);
    // Paragraphs count from 0, so this asks for the 41st, which the fixture does not have.
    EXPECT_FALSE(paragraph_point(doc, 40, 0));
    // Text inside a list does not make the list a Paragraph block, so this document has none.
    const Document no_paragraph = parse_markdown("# Only a heading\n\n- and a list\n");
    auto missing = intro_paragraph_point(no_paragraph);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "intro paragraph");
    CaptureWindow window(parse_markdown("# Only a heading\n"), Theme::PaperLight, 400, 300);
    auto caret = caret_in_intro_paragraph(window);
    ASSERT_FALSE(caret);
    EXPECT_EQ(caret.error().text, "intro paragraph");
}

TEST_F(CaptureWindowTest, SizesTheDeviceCannotDrawAreRefused) {
    CaptureWindow window(release_plan(), Theme::PaperLight, 100, 100);
    OffscreenGpu& gpu = shared_gpu();
    // One more than the device's own limit, read at run time because it differs between drivers.
    const std::uint32_t beyond = gpu.device().info().max_texture_side + 1;
    struct Case {
        std::uint32_t width, height;
        std::string_view message;
    };
    for (const Case c : {Case{0, 10, "cannot render a frame of 0×10 pixels"},
                         Case{10, 0, "cannot render a frame of 10×0 pixels"},
                         Case{beyond, 10, "exceeds the GPU's largest image"}}) {
        auto pixels = render_offscreen(gpu, window.view, window.engine, c.width, c.height, true, nullptr);
        ASSERT_FALSE(pixels);
        EXPECT_NE(pixels.error().text.find(c.message), std::string::npos) << pixels.error().text;
    }
    // A refused size must not cost the device, which later tests go on using.
    EXPECT_FALSE(gpu.device().lost());
}

TEST_F(CaptureWindowTest, AFrameInFlightKeepsItsPixelsWhileTheNextIsDrawnOnAnotherTarget) {
    // The second frame's uploads (another theme, another document, the palette's overlay) are
    // recorded while the first is still on the GPU; each must come out as it does drawn alone.
    OffscreenGpu& gpu = shared_gpu();
    CaptureWindow first(release_plan(), Theme::PaperLight, 640, 400);
    CaptureWindow second(parse_markdown("# Other\n\nA **second** document.\n"), Theme::QuietDark, 640, 400);
    second.chrome.drawer.open = true;
    // Each window is first drawn with nothing else in flight, as the reference for its pixels. The
    // two must differ, or frames that were swapped or mixed would go unnoticed.
    auto alone_first = render_capture_window(gpu, first);
    auto alone_second = render_capture_window(gpu, second);
    ASSERT_TRUE(alone_first && alone_second);
    ASSERT_NE(*alone_first, *alone_second);

    auto a = submit_capture_window(gpu, first);
    ASSERT_TRUE(a) << a.error().text;
    // Naming the first frame's target as busy is what keeps the second off it; both windows have
    // the same size and could otherwise share one.
    auto b = submit_capture_window(gpu, second, a->target);
    ASSERT_TRUE(b) << b.error().text;
    EXPECT_NE(a->target, b->target);
    auto read_a = read_offscreen(gpu, *a);
    auto read_b = read_offscreen(gpu, *b);
    ASSERT_TRUE(read_a && read_b);
    EXPECT_TRUE(*read_a == *alone_first);
    EXPECT_TRUE(*read_b == *alone_second);
    // with nothing in flight a size's target is reused
    auto c = submit_capture_window(gpu, first);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->target == a->target || c->target == b->target);
    // Read only to finish the frame, so that none is left on the shared device for the next test.
    ASSERT_TRUE(read_offscreen(gpu, *c));
}

TEST_F(CaptureWindowTest, PictureSamplingIsWarmedWithAFigureDrawnForEachKindOfSide) {
    OffscreenGpu& gpu = shared_gpu();
    // Sides of both sorts: 512 × 64 are two powers of two, 256 × 104 and 1000 × 1024 have one
    // each, 300 × 200 has none.
    for (auto [width, height] : {std::pair{256u, 104u}, {300u, 200u}, {512u, 64u}, {1000u, 1024u}}) {
        // The counter runs on over the life of the shared renderer, so only its growth means
        // anything: one texture for each warm-up. The number of figures stays at 1, so those of
        // earlier rounds do not pile up.
        const std::uint64_t made = gpu.renderer().counters().image_textures;
        ASSERT_TRUE(warm_picture_sampling(gpu, width, height)) << width << "×" << height;
        EXPECT_EQ(gpu.renderer().figures().size(), 1u) << width << "×" << height;
        EXPECT_EQ(gpu.renderer().counters().image_textures, made + 1);
    }
    // the next frame is drawn as before
    CaptureWindow window(release_plan(), Theme::PaperLight, 200, 100);
    EXPECT_TRUE(render_capture_window(gpu, window));
}

TEST_F(CaptureWindowTest, AFrameThatNeverFinishesTimesOutAndLosesTheDevice) {
    // A device of its own, since this test ends with it lost and the shared one would be of no use
    // to the tests after it.
    auto opened = open_offscreen_gpu(stdout, gpu::validated_options());
    ASSERT_TRUE(opened) << opened.error().text;
    OffscreenGpu gpu = std::move(*opened);
    CaptureWindow window(release_plan(), Theme::PaperLight, 200, 100);
    // A frame that succeeds under the normal limit shows that the device works, so the failure
    // below comes from the hold.
    ASSERT_TRUE(render_capture_window(gpu, window));
    // Shortened only for the held frame: on a loaded machine a real frame may take that long.
    gpu.readback_limit = std::chrono::milliseconds(200);
    // Held work never completes, so the read-back waits out the whole 200 milliseconds before it
    // gives up.
    gpu.device().hold_submissions(true);
    auto stuck = render_capture_window(gpu, window);
    ASSERT_FALSE(stuck);
    EXPECT_EQ(stuck.error().text, "GPU readback timed out");
    EXPECT_TRUE(gpu.device().lost());
    // The loss is lasting: the next frame fails too, and with the error for a lost device instead
    // of another timeout.
    auto after = render_capture_window(gpu, window);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().text, "GPU device lost");
}

}  // namespace
}  // namespace morv
