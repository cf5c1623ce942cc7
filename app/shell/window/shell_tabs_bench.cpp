// Switching tabs between two large-fixture documents: the title, the interface's tab list and
// title, and settling the view that becomes active, per switch. The peer is what a switch would
// cost if tabs did not keep their views: a fresh view of the document, settled.
#include <benchmark/benchmark.h>

#include "bench/fixture/fixture.hpp"
#include "app/shell/editor_app.hpp"
#include "core/markdown/read.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "app/shell/window/tabs.hpp"

namespace morv {
namespace {

struct Tab {
    EditorEngine engine{parse_markdown(std::string(LARGE_FIXTURE))};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
    std::string name;
};

void settle(Tab& tab) {
    const Rect viewport{0, 0, 1100, 800};
    if (!(tab.view.viewport() == viewport))
        tab.view.set_geometry(tab.engine.document(), viewport, 2);
    tab.view.settle(tab.engine.document());
}

void BM_SwitchTabs(benchmark::State& state) {
    Tab tabs[2];
    tabs[0].name = "a.md";
    tabs[1].name = "b.md";
    tabs[1].view.scroll_to(tabs[1].view.max_scroll() / 2);
    for (auto& t : tabs)
        settle(t);
    ui::VirtualClock clock;
    ui::Chrome chrome(false, clock);
    std::size_t active = 0;
    for (auto _ : state) {
        active = 1 - active;
        Tab& tab = tabs[active];
        const std::string title = window_title(tab.name, tab.engine.is_dirty());
        std::vector<ui::TabItem> items;
        for (std::size_t i = 0; i < 2; ++i)
            items.push_back(ui::TabItem{tabs[i].name, tabs[i].engine.is_dirty(), i == active});
        chrome.set_tabs(true, std::move(items));
        chrome.set_title(title, tab.engine.is_dirty());
        settle(tab);
        benchmark::DoNotOptimize(title.data());
    }
}
BENCHMARK(BM_SwitchTabs)->Unit(benchmark::kMicrosecond);

// The peer: a view made afresh and settled at the same place.
void BM_FreshViewInstead(benchmark::State& state) {
    Tab tab;
    for (auto _ : state) {
        EditorView fresh = EditorView::with_layout(tab.engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
        fresh.set_geometry(tab.engine.document(), Rect{0, 0, 1100, 800}, 2);
        fresh.settle(tab.engine.document());
        benchmark::DoNotOptimize(fresh.scroll());
    }
}
BENCHMARK(BM_FreshViewInstead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morv
