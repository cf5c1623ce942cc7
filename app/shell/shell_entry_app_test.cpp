// run_app on the headless window layer and off-screen surfaces: the launch document, the first
// window's size and place, frames and their failures, window events, and the exit paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string_view>

#include <fmt/format.h>

#include "app/shell/entry.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {
namespace {

using testing::Capture;
using testing::ShellTest;

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// The presented frame shows the document on paper below the top bar: the margins left of the
// text column and the band above the first block (but the scroll bar's strip) are paper, and the column holds at
// least `ink` dark pixels.
void expect_paper(EditorApp& app, EditorWindow& window, std::uint32_t width, std::uint32_t height, std::size_t ink = 0) {
    // Reads back the picture last presented by the window's surface, so the checks are on real
    // pixels and not on layout values.
    auto pixels = window.surface.surface.read_presented(app.gpu->device);
    ASSERT_TRUE(pixels) << pixels.error().text;
    // Four bytes per pixel and no padding between rows; the index arithmetic below relies on
    // exactly this size.
    ASSERT_EQ(pixels->size(), std::size_t{width} * height * 4);
    const float scale = window.active().view().dpr();
    // content_x is in points, so it is multiplied by the scale to reach pixels. The tested margin
    // ends two pixels short of the text column.
    const auto column = static_cast<std::uint32_t>(window.active().view().content_x() * scale) - 2;
    std::size_t off = 0, dark = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels->data() + (std::size_t{y} * width + x) * 4;
            // At scale 1, rows 40 to 59 are tested over the whole width except the last 16 pixels,
            // and from row 60 down only the pixels left of the column. At scale 2 the same limits
            // are 80, 120 and 32.
            const bool margin = y >= 40 * scale && (x < column || (y < 60 * scale && x + 16 * scale < width));
            if (margin && !std::equal(p, p + 4, std::begin(PAPER_LIGHT_PAPER)))
                ++off;
            // Darkness is judged by the first byte alone and counted over the whole picture, so
            // what the top bar draws adds to the count too.
            dark += p[0] < 0x80;
        }
    EXPECT_EQ(off, 0u);
    // With the default ink of 0 this holds for any picture, which leaves callers without text to
    // show with the paper check only.
    EXPECT_GE(dark, ink);
}

TEST_F(ShellTest, TheCommandLineDocumentOpensInTheFirstWindow) {
    auto a = file("a.md", "# Heading\n\nText.\n");
    std::string title, tab_path;
    std::size_t windows = 0, tabs = 0;
    // Only a.md exists on disk; the other two names are never created, so the run succeeds only if
    // they are left unopened. The values are copied out in the callback and compared once the run
    // has returned.
    int status = run_until_first_frame({a, path("b.md"), path("c.md")}, [&](EditorApp& app, auto&, EditorWindow& w) {
        windows = app.windows.size();
        tabs = w.tabs.size();
        title = w.window.title();
        tab_path = w.active().path()->string();
        EXPECT_EQ(w.active().engine().document().blocks().size(), 2u);
        expect_paper(app, w, w.surface.width, w.surface.height, 200);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(windows, 1u);
    EXPECT_EQ(tabs, 1u);
    EXPECT_EQ(title, "Morv — a.md");
    // The tab holds the canonical path, while the notice on the next line repeats the argument as
    // it was typed.
    EXPECT_EQ(tab_path, stdfs::canonical(a).string());
    EXPECT_EQ(err.text(), fmt::format("morv: opening {}; Morv edits one document per window (2 more ignored)\n", a));
}

TEST_F(ShellTest, AMissingFileOpensEmptyAndBoundToItsPath) {
    std::string title;
    // Stays empty if the tab has no path, so the comparison below tells an unbound document from
    // one bound to the wrong file.
    std::optional<stdfs::path> bound;
    std::size_t blocks = 0;
    int status = run_until_first_frame({path("new.md")}, [&](EditorApp&, auto&, EditorWindow& w) {
        title = w.window.title();
        bound = w.active().path();
        blocks = w.active().engine().document().blocks().size();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(title, "Morv — new.md");
    // Compared with the plain path, since std::filesystem::canonical throws for a file that does
    // not exist.
    EXPECT_EQ(bound, stdfs::path(path("new.md")));
    // An empty document still has one block, not zero.
    EXPECT_EQ(blocks, 1u);
    EXPECT_FALSE(stdfs::exists(path("new.md")));  // nothing is written by opening
}

TEST_F(ShellTest, WithoutADocumentTheWindowIsUntitled) {
    std::string title;
    int status = run_until_first_frame({}, [&](EditorApp&, auto&, EditorWindow& w) { title = w.window.title(); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(title, "Morv — Untitled");
}

TEST_F(ShellTest, ADocumentThatCannotBeOpenedEndsTheRun) {
    stdfs::create_directory(path("folder.md"));
    ASSERT_EQ(mkfifo(path("pipe.md").c_str(), 0600), 0);  // never opened: no hang
    // In UTF-8 the byte 0xE9 starts a three-byte sequence, and the line feed after it cannot
    // continue one, so the file is refused as a whole.
    file("latin1.md", "caf\xe9\n");
    struct Bad {
        std::string name, reason;
    };
    for (const auto& bad : std::vector<Bad>{{"folder.md", "not a regular file"},
                                            {"pipe.md", "not a regular file"},
                                            {"latin1.md", "file is not valid UTF-8"}}) {
        // A new capture for each case keeps the messages of earlier cases out of the exact
        // comparison. It lives for one pass of the loop, and env.err is pointed at the next one
        // before the next run.
        Capture local_err;
        env.err = local_err.file();
        bool presented = false;
        int status = run_until_first_frame({path(bad.name)}, [&](auto&, auto&, auto&) { presented = true; });
        EXPECT_EQ(status, 1);
        // The failure has to come before the first frame: no window may show even briefly for a
        // document that was refused.
        EXPECT_FALSE(presented);
        EXPECT_EQ(local_err.text(),
                  fmt::format("morv: Could not open {}: {}\n", stdfs::canonical(path(bad.name)).string(), bad.reason));
    }
}

TEST_F(ShellTest, TheFirstWindowSpansTheVisibleHeightCentredAtTheDefaultWidth) {
    struct Screen {
        window::Monitor monitor;
        window::PhysicalSize size;
        window::PhysicalPosition position;
    };
    // Monitor rectangles are in points, the expected size and position in pixels. On the first
    // screen x is (1280 − 1040) / 2 = 120. The 700 point screen gives 620 points at (700 − 620) /
    // 2 = 40. At scale 2 the first answer doubles, 120 to 240. Without a work area, centring would
    // give y = 50, but 1000 − 64 − 900 = 36 is the lowest place allowed.
    const std::vector<Screen> screens = {
        // No window manager: the work area is the whole screen.
        {{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1}, {1040, 800}, {120, 0}},
        // A top panel; a narrow screen gets its whole width.
        {{{0, 0, 1280, 800}, {0, 30, 1280, 770}, 1}, {1040, 770}, {120, 30}},
        {{{0, 0, 700, 500}, {0, 0, 700, 500}, 1}, {620, 500}, {40, 0}},
        // Scale 2: points become two pixels.
        {{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 2}, {2080, 1600}, {240, 0}},
        // A monitor 1000 points high without a visible area: the default height of 900.
        {{{0, 0, 1600, 1000}, {0, 0, 0, 0}, 1}, {1040, 900}, {280, 36}},
    };
    for (const auto& screen : screens) {
        // Each pass replaces the whole monitor list, so the window has a single screen to go to.
        env.headless_options.monitors = {screen.monitor};
        window::PhysicalSize size;
        std::optional<window::PhysicalPosition> position;
        run_until_first_frame({}, [&](EditorApp&, auto&, EditorWindow& w) {
            size = w.window.inner_size();
            position = w.window.outer_position();
            // The surface must already match the window when the first frame is presented, with no
            // resize event needed to bring the two together.
            EXPECT_EQ(w.surface.width, size.width);
            EXPECT_FALSE(w.surface.unconfigured);
        });
        EXPECT_EQ(size, screen.size) << screen.monitor.work_area.height;
        EXPECT_EQ(position, screen.position) << screen.monitor.work_area.height;
    }
}

TEST_F(ShellTest, NanAndZeroScaleFactorsCountAsOne) {
    // NaN compares false with every number, so a check such as scale <= 0 would let it through; it
    // needs its own case beside zero and the negative value.
    for (double scale : {0.0, std::numeric_limits<double>::quiet_NaN(), -2.0}) {
        env.headless_options.monitors = {{{0, 0, 1280, 800}, {0, 0, 1280, 800}, scale}};
        window::PhysicalSize size;
        int status = run_until_first_frame({}, [&](EditorApp&, auto&, EditorWindow& w) { size = w.window.inner_size(); });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(size, (window::PhysicalSize{1040, 800}));
    }
}

TEST(Placement, DefaultSizes) {
    // The expected heights fit the smaller of nine tenths of the screen and the screen less 64,
    // held between 360 and 1400. For 800 that is min(720, 736) = 720; for 400 it is min(360, 336)
    // = 336, which is then raised.
    EXPECT_EQ(default_window_size(1280, 1000), (LogicalSize{1040, 900}));  // min(900, 936)
    EXPECT_EQ(default_window_size(1280, 800), (LogicalSize{1040, 720}));
    EXPECT_EQ(default_window_size(1280, 400), (LogicalSize{1040, 360}));   // raised to 360
    EXPECT_EQ(default_window_size(3000, 2000), (LogicalSize{1040, 1400}));  // lowered to 1400
    EXPECT_EQ(default_window_size(500, 600), (LogicalSize{480, 536}));     // 600 − 64 < 540
}

TEST(Placement, ScreenForFrame) {
    const std::vector<window::LogicalRect> side_by_side = {{0, 0, 100, 100}, {100, 0, 100, 100}};
    // On the shared edge both are at distance 0: the larger overlap wins.
    EXPECT_EQ(screen_for_frame({100, 10, 50, 50}, side_by_side), 1u);
    // This frame spans x from 60 to 110, so 40 of its 50 points of width lie on the first screen
    // and 10 on the second: an overlap of 2000 against 500.
    EXPECT_EQ(screen_for_frame({60, 10, 50, 50}, side_by_side), 0u);
    // A full tie goes to the first screen.
    const std::vector<window::LogicalRect> twins = {{0, 0, 100, 100}, {0, 0, 100, 100}};
    EXPECT_EQ(screen_for_frame({10, 10, 20, 20}, twins), 0u);
    // Off every screen: the nearest to the frame's origin.
    EXPECT_EQ(screen_for_frame({-500, -500, 10, 10}, side_by_side), 0u);
    EXPECT_EQ(screen_for_frame({900, 50, 10, 10}, side_by_side), 1u);
    // With no screens there is no index to return, so callers have to handle the empty answer.
    EXPECT_EQ(screen_for_frame({0, 0, 1, 1}, {}), std::nullopt);
}

TEST(Placement, SavedFramesAreClampedIntoTheVisibleArea) {
    window::LogicalRect visible{0, 30, 1280, 770};
    LogicalSize size{1040, 720};
    // The saved width of 2000 is cut to the visible 1280 and the height of 200 is raised to the
    // minimum of 360. Only then can the origin be settled: x falls back to 0 because the frame
    // fills the width, and y rises to 30.
    auto off = place_on_visible_area(visible, size, WindowFrame{5000, -300, 2000, 200}, std::nullopt);
    EXPECT_EQ(off, (window::LogicalRect{0, 30, 1280, 360}));
    // Without a saved frame the height is the full visible 770, not the 720 passed in. The given x
    // of 148 is kept because 148 + 1040 = 1188 still ends inside 1280.
    auto cascaded = place_on_visible_area(visible, size, std::nullopt, 148.0);
    EXPECT_EQ(cascaded, (window::LogicalRect{148, 30, 1040, 770}));
    // On an area smaller than the minimum size the area wins, so the window never reaches past the
    // screen.
    auto tiny = place_on_visible_area({0, 0, 300, 200}, size, std::nullopt, std::nullopt);
    EXPECT_EQ(tiny, (window::LogicalRect{0, 0, 300, 200}));
}

TEST(Placement, FallbackMarginsOnAMonitorWithoutAMatch) {
    // Centred, then kept above the bottom margin of 64 points.
    auto placed = fallback_placement(1, {0, 0}, {1600, 1000}, {1040, 900}, std::nullopt, std::nullopt);
    // Centring gives x = (1600 − 1040) / 2 = 280 and y = (1000 − 900) / 2 = 50; the bottom margin
    // then lowers y to 1000 − 64 − 900 = 36.
    EXPECT_EQ(placed, (window::LogicalRect{280, 36, 1040, 900}));
    // Bigger than the usable area: clamped into the margins.
    auto saved = fallback_placement(2, {0, 0}, {1600, 1000}, {1040, 900}, WindowFrame{-50, -50, 5000, 5000},
                                    std::nullopt);
    // At scale 2 the monitor is 800 by 500 points. Margins of 12 at each side, 28 above and 64
    // below leave 800 − 24 = 776 by 500 − 92 = 408.
    EXPECT_EQ(saved, (window::LogicalRect{12, 28, 776, 408}));
}

TEST(Windows, SessionIds) {
    std::uint64_t counter = 5;
    // Without a requested id the counter's value is handed out and the counter moves on by one.
    EXPECT_EQ(take_window_session_id(counter, std::nullopt), 5u);
    EXPECT_EQ(counter, 6u);
    // A requested id at or above the counter pushes the counter past it, so that a later automatic
    // id cannot repeat it. A lower one, such as 3 below, leaves the counter where it is.
    EXPECT_EQ(take_window_session_id(counter, 40), 40u);
    EXPECT_EQ(counter, 41u);
    EXPECT_EQ(take_window_session_id(counter, 3), 3u);
    EXPECT_EQ(counter, 41u);
    // The largest value is refused whether it is requested or reached by counting: the counter
    // could not step past it without wrapping to 0.
    auto invalid = take_window_session_id(counter, std::numeric_limits<std::uint64_t>::max());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().text, "Invalid Hot Exit window id");
    counter = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(take_window_session_id(counter, std::nullopt).error().text, "Hot Exit session ids exhausted");
}

TEST_F(ShellTest, TheLargestSessionIdMakesNoWindow) {
    std::optional<std::string> error;
    std::size_t before = 0, after = 0;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        before = app.windows.size();
        // The id is refused with an error and no window is left behind in app.windows, which the
        // two counts around the call show.
        auto made = create_native_window(app, loop, std::nullopt, std::nullopt,
                                         std::numeric_limits<std::uint64_t>::max());
        if (!made)
            error = made.error().text;
        after = app.windows.size();
        // The callback has to end the loop itself; the refused window does not stop the
        // application, and the status stays 0.
        loop.exit();
    };
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(error, "Invalid Hot Exit window id");
    EXPECT_EQ(before, after);
}

TEST(Frames, TheDrawerInsetEdge) {
    // Below a width of 580 the inset is dropped entirely. From there on it is the smaller of the
    // width less 16 and 264, which is 264 at every width that passes.
    EXPECT_EQ(drawer_inset(579, true), 0);
    EXPECT_EQ(drawer_inset(580, true), 264);  // min(564, 264)
    EXPECT_EQ(drawer_inset(2000, true), 264);
    EXPECT_EQ(drawer_inset(900, false), 0);
    EXPECT_EQ(drawer_inset(std::numeric_limits<float>::quiet_NaN(), true), 0);
}

TEST(Frames, WindowTitles) {
    EXPECT_EQ(window_title("sample.md", false), "Morv — sample.md");
    EXPECT_EQ(window_title("Untitled", true), "Morv — Untitled ●");
    EXPECT_EQ(display_name_for_path(std::nullopt), "Untitled");
    // A path that ends in a slash has an empty file name in std::filesystem, so the fallback name
    // is used.
    EXPECT_EQ(display_name_for_path(stdfs::path("/a/b/")), "Untitled");
    // The byte that is not valid UTF-8 is shown as U+FFFD, whose encoding is the three bytes EF BF
    // BD; this changes the shown name only.
    EXPECT_EQ(display_name_for_path(stdfs::path("/a/caf\xe9.md")), "caf\xEF\xBF\xBD.md");
}

// A scripted surface through the frame drawing: what each acquire answer leaves.
TEST_F(ShellTest, FramesThatCannotBeDrawnLeaveTheirText) {
    struct Step {
        std::vector<gpu::AcquireStatus> script;
        std::optional<std::string_view> error;
        bool presented;
        std::uint64_t configures;  // added by the frame
    };
    using S = gpu::AcquireStatus;
    // One failed acquire with Outdated or Lost earns one reconfigure and one more try; a second
    // failure ends the frame as "lost", whatever its kind. Timeout, Occluded and Validation are
    // reported at once without reconfiguring. Suboptimal still counts as a usable frame.
    const std::vector<Step> steps = {
        {{S::Timeout}, "timeout", false, 0},
        {{S::Occluded}, "occluded window", false, 0},
        {{S::Validation}, "validation", false, 0},
        {{S::Outdated, S::Outdated}, "lost", false, 1},
        {{S::Lost, S::Timeout}, "lost", false, 1},  // a second failure of any kind
        {{S::Outdated}, std::nullopt, true, 1},      // reconfigured, then drawn
        {{S::Suboptimal}, std::nullopt, true, 0},
    };
    bool ran = false;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        ran = true;
        auto& w = app.windows.begin()->second;
        for (const auto& step : steps) {
            // Cleared before each step, so that a step expecting no error cannot fail on, or be
            // hidden by, what the step before it left.
            w.surface.last_error.reset();
            w.surface.surface.script_acquire(step.script);
            auto configures = w.surface.surface.configure_count();
            auto record = render_window_frame(app, loop, w);
            // A frame that could not be drawn is still a successful call: the reason goes to
            // last_error and presented stays false. An error result here would be a different kind
            // of failure.
            ASSERT_TRUE(record) << record.error().text;
            EXPECT_EQ(record->presented, step.presented);
            EXPECT_EQ(w.surface.last_error, step.error);
            EXPECT_EQ(w.surface.surface.configure_count() - configures, step.configures);
        }
        // An occluded window draws nothing and stores nothing.
        app_window_event(app, loop, w.window.id(), window::Occluded{true});
        auto hidden = render_window_frame(app, loop, w);
        ASSERT_TRUE(hidden);
        EXPECT_FALSE(hidden->presented);
        // This differs from the Occluded answer in the table: a window known to be hidden is
        // skipped before any acquire, so there is no text to store.
        EXPECT_FALSE(w.surface.last_error);
        loop.exit();
    };
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(ran);
}

TEST_F(ShellTest, AZeroSizeIsSuspendedUntilANonZeroResize) {
    std::vector<std::string> seen;
    int presented = 0;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        auto id = app.windows.begin()->first;
        // The zero width arrives as an event through the loop, and the steps that follow are
        // spread over the wait and present callbacks, with presented and seen telling how far the
        // run has come.
        loop.inject(id, window::Resized{{0, 500}});
    };
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        auto& [id, w] = *app.windows.begin();
        // Runs once: it waits for the first presented frame, and the entry pushed into seen closes
        // it for later waits.
        if (presented == 1 && seen.empty()) {
            // Nothing can be drawn into a surface of width 0.
            EXPECT_TRUE(w.surface.unconfigured);
            auto record = render_window_frame(app, loop, w);
            ASSERT_TRUE(record);
            EXPECT_FALSE(record->presented);
            seen.push_back(std::string(w.surface.last_error.value_or("none")));
            // The only way on from here: the new size configures the surface again, and the frame
            // that follows ends the run in on_presented.
            w.window.request_inner_size({700, 500});
        }
    };
    env.on_presented = [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        auto& w = *app.find(id);
        if (++presented == 2) {
            EXPECT_FALSE(w.surface.unconfigured);
            EXPECT_EQ(w.surface.config.width, 700u);
            expect_paper(app, w, 700, 500);
            loop.exit();
        }
    };
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"suspended"}));
    EXPECT_EQ(presented, 2);
}

TEST_F(ShellTest, ASurfaceWithoutFormatsIsRefused) {
    // With no pixel format on offer the surface cannot be configured, so the run ends with status
    // 1 instead of opening a window.
    env.offscreen.formats = {};
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(err.text(), "morv: GPU does not support this window surface\n");
}

TEST_F(ShellTest, WindowEventsReachTheirWindowAndOnlyIt) {
    bool ran = false;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        ran = true;
        auto& [id, w] = *app.windows.begin();
        auto now = loop.now();
        // Unknown ids are dropped.
        app_window_event(app, loop, WindowId{id.value + 100}, window::Resized{{10, 10}});
        app_window_event(app, loop, WindowId{id.value + 100}, window::CloseRequested{});
        EXPECT_EQ(app.windows.size(), 1u);
        // Focus restarts the caret blink and asks for one redraw.
        w.redraw_answered();
        // The clock is moved by hand, so the blink time expected below, now + 2s + CARET_BLINK,
        // can only come from the focus event and not from the launch.
        loop.advance_clock(2s);
        app_window_event(app, loop, id, window::Focused{false});
        EXPECT_FALSE(w.focused());
        EXPECT_TRUE(w.caret_visible());
        EXPECT_EQ(w.caret_blink_at(), now + 2s + CARET_BLINK);
        EXPECT_TRUE(w.redraw_requested());
        app_window_event(app, loop, id, window::Focused{true});
        EXPECT_TRUE(w.focused());
        EXPECT_EQ(app.active_window(), id);
        // Visible again after occlusion: a redraw.
        app_window_event(app, loop, id, window::Occluded{true});
        // Takes back the pending request, so the one seen after the window is uncovered must come
        // from that event.
        w.redraw_answered();
        app_window_event(app, loop, id, window::Occluded{false});
        EXPECT_TRUE(w.redraw_requested());
        // A new scale factor reconfigures for the window's size.
        auto configures = w.surface.surface.configure_count();
        // The count was read before both calls, so the two deliveries of the same change together
        // may reconfigure only once.
        loop.inject(id, window::ScaleFactorChanged{2, {2080, 1600}});
        app_window_event(app, loop, id, window::ScaleFactorChanged{2, {2080, 1600}});
        EXPECT_EQ(w.surface.surface.configure_count(), configures + 1);
        EXPECT_EQ(w.surface.config.height, 1600u);
        // Closing the last window of the full application ends the run; a redraw asked for it
        // afterwards goes nowhere.
        auto os_window = w.window;
        // After this call id and w refer to an entry that is no longer in the map. The checks that
        // follow use the copied window handle, the application and the loop only.
        app_window_event(app, loop, id, window::CloseRequested{});
        EXPECT_TRUE(app.windows.empty());
        EXPECT_TRUE(os_window.closed());
        os_window.request_redraw();
        EXPECT_TRUE(loop.exiting());
    };
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(ran);
}

TEST_F(ShellTest, SigtermEndsTheRunWithSuccess) {
    bool exited = false;
    // The run must have its own handler in place by now, as the default action of SIGTERM would
    // end the whole test process.
    env.on_launched = [](EditorApp&, window::EventLoop&) { std::raise(SIGTERM); };
    env.on_about_to_wait = [&](EditorApp&, window::EventLoop& loop) { exited = loop.exiting(); };
    EXPECT_EQ(run({}), 0);
    EXPECT_FALSE(exited);  // the signal ended the loop, not a step of ours
}

TEST_F(ShellTest, TheStartupReportPrintsOnceEvenWhenTheVariableIsEmpty) {
    // An empty value is enough: the report depends on the variable being set, not on what it
    // holds.
    setenv("MORV_REPORT_STARTUP", "", 1);
    int presented = 0;
    auto a = file("report.md", "text\n");
    env.on_presented = [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        // Two refreshes bring the run to three presented frames, so a report printed per frame
        // would show up as extra lines.
        if (++presented < 3)
            refresh_window(app, loop, id);
        else
            loop.exit();
    };
    EXPECT_EQ(run({a}), 0);
    // The environment belongs to the whole process; left set, the variable would make later tests
    // print the report too.
    unsetenv("MORV_REPORT_STARTUP");
    auto text = out.text();
    // A search from the end limited to position 0 matches only at the very start, which makes this
    // a prefix test.
    EXPECT_EQ(text.rfind("Launch to first present: ", 0), 0u) << text;
    EXPECT_NE(text.find(" ms (report.md)\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(ShellTest, TheLaunchTraceNamesEachStepOnceAndStopsAtTheFirstPresentedFrame) {
    setenv("MORV_TRACE_LAUNCH", "", 1);
    int presented = 0;
    auto a = file("trace.md", "text\n");
    env.on_presented = [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        if (++presented < 3)
            refresh_window(app, loop, id);
        else
            loop.exit();
    };
    EXPECT_EQ(run({a}), 0);
    unsetenv("MORV_TRACE_LAUNCH");
    auto text = err.text();
    // Counts how often a step occurs. The leading spaces and the line feed in the searched strings
    // tie a match to the end of a line, so "  entry\n" does not match the "entry reached" heading.
    auto count = [&](std::string_view step) {
        std::size_t n = 0;
        for (auto at = text.find(step); at != std::string::npos; at = text.find(step, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(text.rfind("morv: launch: entry reached ", 0), 0u) << text;
    for (std::string_view step : {"  entry\n", "  event loop open\n", "  document read and parsed\n",
                                  "  window placed\n", "  frame: acquire\n", "  frame: drawn\n",
                                  "  frame: presented\n"})
        EXPECT_EQ(count(step), 1u) << step << "\n" << text;
    // Positions in the text stand for the order of the steps: entry, then placing the window, then
    // presenting.
    EXPECT_LT(text.find("  entry\n"), text.find("  window placed\n")) << text;
    EXPECT_LT(text.find("  window placed\n"), text.find("  frame: presented\n")) << text;
}

TEST_F(ShellTest, OpenFileEventsBeforeLaunchWaitAndAfterItOpen) {
    auto a = file("a.md", "a\n");
    auto b = file("b.md", "b\n");
    std::vector<std::string> titles;
    std::optional<AppEvent> returned;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        (void)app.proxy.post(AppEvent{AppEvent::OpenFile{b}});
        (void)app.proxy.post(AppEvent{AppEvent::OpenFile{a}});  // open already: focused, not read again
        (void)loop;
    };
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        // The posted events are handled by the loop after the launch callback returns, so early
        // waits may still see one window.
        if (app.windows.size() < 2)
            return;
        for (auto id : app.window_order)
            titles.push_back(app.find(id)->window.title());
        loop.exit();
    };
    EXPECT_EQ(run({a}), 0);
    // The comparison covers the whole list in window order, so a second window for a.md would fail
    // it.
    EXPECT_EQ(titles, (std::vector<std::string>{"Morv — a.md", "Morv — b.md"}));
}

TEST(AppProxies, APostAfterTheLoopEndedComesBack) {
    auto loop = window::EventLoop::open_headless();
    ASSERT_TRUE(loop);
    AppProxy proxy(loop->proxy());
    struct Quit : window::EventHandler {
        std::optional<std::string> got;
        void resumed(window::EventLoop&) override {}
        void user_event(window::EventLoop& l, std::unique_ptr<window::UserEvent> e) override {
            // take unwraps the loop's event into the AppEvent that was posted; std::get would
            // throw if it held anything other than OpenFile.
            got = std::get<AppEvent::OpenFile>(AppProxy::take(std::move(e)).value).path;
            l.exit();
        }
        void window_event(window::EventLoop&, WindowId, const window::WindowEvent&) override {}
        void about_to_wait(window::EventLoop&) override {}
        void loop_exiting(window::EventLoop&) override {}
    } handler;
    // An empty answer means the event was accepted. It is posted before the loop runs and waits
    // until run delivers it.
    EXPECT_FALSE(proxy.post(AppEvent{AppEvent::OpenFile{"first.md"}}));
    loop->run(handler);
    EXPECT_EQ(handler.got, "first.md");
    // Once the loop has ended, the event is returned to the sender whole, so the path it carries
    // is not lost.
    auto back = proxy.post(AppEvent{AppEvent::OpenFile{"late.md"}});
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<AppEvent::OpenFile>(back->value).path, "late.md");
}

}  // namespace
}  // namespace morv
