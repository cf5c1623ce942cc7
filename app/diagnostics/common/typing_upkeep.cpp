// Interface upkeep while typing.
#include "app/diagnostics/common/typing_upkeep.hpp"

#include "app/diagnostics/common/common_suite.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/panels.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::diagnostics {

// Runs the typing without a window: the engine, view and interface are built here, and each
// refresh is called directly. The caret is placed and one refresh made before the counting starts,
// so the costs of the first build stay out of both results.
Result<TypingUpkeep> measure_typing_upkeep(std::size_t keys) {
    auto fixture = check_large_fixture(LARGE_FIXTURE);
    if (!fixture)
        return std::unexpected(fixture.error());
    constexpr float WIDTH = 1100, HEIGHT = 800;
    EditorEngine engine{std::move(*fixture)};
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, WIDTH, HEIGHT}, 2);
    const ui::SteadyClock clock;
    ui::Chrome chrome(true, clock);
    // As a window's frame does: the title follows the document's edited state.
    const auto refresh = [&] {
        chrome.set_title("Release plan.md", engine.is_dirty());
        view.settle(engine.document());
        chrome.update(view, engine, snapshot::editor(engine), ui::ChromeFrameInputs{clock.now(), WIDTH, HEIGHT, 0, false, false});
    };
    const auto caret = paragraph_point(engine.document(), 40, 10);
    if (!caret)
        return fail("paragraph");
    apply_edit(engine, view, EditCommand::SetSelection{Selection::caret(*caret)});
    refresh();
    // An interface that has no header cache yet counts as zero rebuilds.
    const auto rebuilds = [&] { return chrome.header_cache ? chrome.header_cache->rebuilds : 0; };
    // The counter is a running total, so this baseline is subtracted at the end.
    const std::uint64_t r0 = rebuilds();

    TypingUpkeep upkeep;
    upkeep.refreshes.reserve(keys);
    for (std::size_t k = 0; k < keys; ++k) {
        // With the default 300 keys this gives 50 groups of five letters and a space.
        if (!apply_edit(engine, view, EditCommand::InsertText{k % 6 == 5 ? " " : "x"}))
            return fail("a typed key did not edit");
        chrome.begin_typing_fade(clock.now());
        // The clock starts after the insertion and the fade, so a sample holds the refresh alone.
        const auto start = std::chrono::steady_clock::now();
        refresh();
        upkeep.refreshes.push_back(std::chrono::steady_clock::now() - start);
    }
    upkeep.header_rebuilds = rebuilds() - r0;
    return upkeep;
}

}  // namespace morv::diagnostics
