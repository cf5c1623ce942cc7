// Interface costs: the upkeep of typing 300 keys, the find bar's highlights and the command
// palette's scrim in a frame, and the hostile table paste five times.
#include <array>

#include <fmt/format.h>

#include "app/diagnostics/stage_support.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/clock.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/snapshot/snapshot.hpp"

#include "app/diagnostics/common/hostile_paste.hpp"
#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/common/typing_upkeep.hpp"
#include "app/diagnostics/gates.hpp"

namespace morv::diagnostics {

namespace {

// Keeps the fraction, so 1,500,000 ns gives 1.5; a plain duration_cast to milliseconds would round
// short timings down to 0.
double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

Result<std::string> check_typing_upkeep(SuiteGpu&, const SuiteFaults&) {
    auto profile = gate_profile();
    if (!profile)
        return std::unexpected(profile.error());
    // Counts are judged with plain comparisons and fail under either gate profile; only the
    // durations go through `gates.timing`, which can be set to report without failing.
    const Gates gates{*profile};
    auto upkeep = measure_typing_upkeep();
    if (!upkeep)
        return std::unexpected(upkeep.error());
    if (upkeep->header_rebuilds != 1)
        return fail("typing rebuilt the chrome more than once (the header fade)");
    // percentile_95 gives no value for an empty list, so the dereference relies on at least one
    // recorded refresh. It takes the nearest rank: of 300 refreshes the 285th smallest, so the 15
    // slowest don't count.
    const auto p95 = *percentile_95(upkeep->refreshes);
    if (!gates.timing(p95 < std::chrono::microseconds(100)))
        return fail("chrome upkeep while typing exceeded 0.1 ms");
    // ms() times 1000 is microseconds: 45,000 ns is 0.045 ms and prints as 45.0.
    return fmt::format("M3 chrome (typing upkeep p95 {:.1f} \u00b5s, 1 rebuild (header fade) / 300 keys)",
                       ms(p95) * 1000);
}

// One engine, view and chrome serve both halves. Each half changes the interface state, calls
// refresh and then renders, so that the overlay handed to the GPU belongs to the settled view.
Result<std::string> check_find_highlights_scrim(SuiteGpu& gpu, const SuiteFaults&) {
    auto fixture = check_large_fixture(LARGE_FIXTURE);
    if (!fixture)
        return std::unexpected(fixture.error());
    constexpr float WIDTH = 1100, HEIGHT = 800;
    EditorEngine engine{std::move(*fixture)};
    EditorView view = EditorView::create(engine.document());
    // Geometry is in points at scale 2, so the frames below are asked for at twice each side:
    // 2,200 × 1,600 pixels.
    view.set_geometry(engine.document(), Rect{0, 0, WIDTH, HEIGHT}, 2);
    const ui::SteadyClock clock;
    // Without animations: the palette's scrim is drawn at full strength at once.
    ui::Chrome chrome(false, clock);
    // Captures by reference and so sees every edit made since the last call. The view settles
    // first because the chrome's update reads that view.
    const auto refresh = [&] {
        view.settle(engine.document());
        chrome.update(view, engine, snapshot::editor(engine),
                      ui::ChromeFrameInputs{clock.now(), WIDTH, HEIGHT, 0, false, true});
    };
    // Paragraph index 40 counts from zero and skips other kinds of block; with fewer than 41
    // paragraphs there is no point and the check ends here.
    const auto caret = paragraph_point(engine.document(), 40, 10);
    if (!caret)
        return fail("paragraph");
    apply_edit(engine, view, EditCommand::SetSelection{Selection::caret(*caret)});
    refresh();

    // The find bar over "e": every match counted, only the visible ones drawn.
    const auto started = std::chrono::steady_clock::now();
    // Opening the bar may hand back a selection to move to; it takes effect only when applied to
    // the engine here.
    if (auto moved = ui::open_find_bar(chrome, engine.document(), engine.selection()))
        apply_edit(engine, view, EditCommand::SetSelection{*moved});
    (void)ui::insert_field_text(chrome, "e", engine.document(), engine.selection());
    refresh();
    // The time covers opening the bar, typing the letter, settling the view and updating the
    // chrome, but no GPU work.
    const auto find_time = std::chrono::steady_clock::now() - started;
    // A bar that failed to open counts as zero matches and so fails the lower bound below.
    const std::size_t matches = chrome.panels().find_bar ? chrome.panels().find_bar->matches.size() : 0;
    const std::size_t rects = view.visible_search_rects(engine.document()).size();
    if (matches < 20001)
        return fail("find `e` should match tens of thousands");
    // At least 20,001 matches against at most 3,999 rectangles shows that rectangles aren't built
    // per match. At least one is needed, or the pixel test below would have nothing to find.
    if (rects < 1 || rects > 3999)
        return fail("highlights were not O(visible)");
    const auto render_started = std::chrono::steady_clock::now();
    auto frame = gpu.render(view, engine.document(), engine.selection(), 2 * WIDTH, 2 * HEIGHT, &chrome.frame_overlay);
    if (!frame)
        return std::unexpected(frame.error());
    // Includes creating the target and reading the pixels back, since SuiteGpu::render does both;
    // the figure is reported, not gated.
    const auto render_time = std::chrono::steady_clock::now() - render_started;
    const Palette palette = view.palette();
    if (!has_pixel_near(frame->pixels, palette.find, 6) || !has_pixel_near(frame->pixels, palette.find_active, 6))
        return fail("find highlights missing from the GPU frame");

    // The palette's scrim covers the whole frame, its corner included.
    ui::open_command_palette(chrome, CommandContext{});
    refresh();
    auto scrim = gpu.render(view, engine.document(), engine.selection(), 2 * WIDTH, 2 * HEIGHT, &chrome.frame_overlay);
    if (!scrim)
        return std::unexpected(scrim.error());
    const Color paper = palette.paper;
    // The first four bytes are the top left pixel. Without a scrim it would show bare paper, so a
    // difference in one channel is enough to pass. The size test comes first to keep the reads
    // inside the buffer.
    if (scrim->pixels.size() < 4 ||
        (scrim->pixels[0] == paper.r && scrim->pixels[1] == paper.g && scrim->pixels[2] == paper.b))
        return fail("palette scrim missing from the GPU frame");
    return fmt::format("find `e`: {} matches in {:.1f} ms, {} visible quads, frame {:.1f} ms; palette composited",
                       matches, ms(std::chrono::duration_cast<std::chrono::nanoseconds>(find_time)), rects,
                       ms(std::chrono::duration_cast<std::chrono::nanoseconds>(render_time)));
}

Result<std::string> check_hostile_table_paste(SuiteGpu&, const SuiteFaults&) {
    auto profile = gate_profile();
    if (!profile)
        return std::unexpected(profile.error());
    const Gates gates{*profile};
    const std::string html = hostile_html_table();
    std::array<std::chrono::nanoseconds, 5> times{};
    std::size_t cells = 0;
    for (auto& time : times) {
        auto run = hostile_html_paste_check(html);
        if (!run)
            return std::unexpected(run.error());
        // Overwritten by each run, so the cap below is tested on the fifth paste; the times are
        // all kept, and one failed paste ends the check.
        cells = run->cells;
        time = run->time;
    }
    // Zero cells fails too: it would mean that the table was dropped, not capped.
    if (cells < 1 || cells > 10000)
        return fail("hostile table paste was not capped");
    // The array has five entries, so there is always a slowest one to dereference.
    const auto slowest = *slowest_duration(times);
    if (!gates.timing(slowest < std::chrono::milliseconds(50)))
        return fail("hostile table paste + layout exceeded 50 ms");
    // Integer division: 36,011 bytes prints as 36 KB.
    return fmt::format("hostile {} KB HTML table paste \u2192 {} cells, parse+dispatch+layout worst of 5 {:.1f} ms",
                       html.size() / 1000, cells, ms(slowest));
}

}  // namespace morv::diagnostics
