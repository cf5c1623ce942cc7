// libFuzzer target: any window title, tab titles (file names, so any bytes), tab count, window
// and bar widths, insets, scroll offsets (NaN and infinities among them), hovered target and
// stale drag and drop indices keep the top bar's geometry within its bounds, push only finite
// primitives and regions inside the bar, register only real tabs, and keep every shortened
// label within its limit.
//
// fuzz-options: -max_len=128
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/ui/topbar/topbar.hpp"
#include "testing/fuzz/fuzz_input.hpp"
#include "view/layout/shaping.hpp"

namespace {

using namespace morv;
using namespace morv::ui;

TextLayout& layout() {
    static TextLayout l = TextLayout::from_fonts(builtin_font_context());
    return l;
}

// Shared by every run, as a window shares one: the buttons' labels and repeated titles are
// shaped once (the cache holds at most LabelCache::LIMIT labels).
LabelCache& labels() {
    static LabelCache cache;
    return cache;
}

float number(fuzz::Choices& c) {
    switch (c.below(8)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return -float(c.below(2000));
    case 4: return float(c.below(20));
    default: return float(c.below(4000)) + float(c.byte()) / 256;
    }
}

struct Run {
    std::string_view input;
    std::string trace;
    void require(bool ok, std::string_view property) const {
        if (!ok)
            fuzz::broken(property, input, trace);
    }
};

bool finite_rect(float x, float y, float w, float h) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz::Choices c(input);
    Run run{input, {}};

    HeaderState s;
    // A title is shortened a grapheme at a time: a short one reaches every cut quickly. Two
    // thousand tabs overflow any strip as surely as twenty thousand.
    s.title = c.bytes(32);
    const std::size_t count = c.below(6) == 0 ? c.below(2000) : c.below(6);
    const std::size_t named = std::min<std::size_t>(count, 8);
    for (std::size_t i = 0; i < count; ++i)
        s.tabs.push_back({i < named ? c.bytes(24) : "t", c.flag(), i == 0});
    s.tabs_shown = c.flag();
    const float window = number(c);
    s.bar_width = c.flag() ? window : number(c);
    s.left_inset = c.flag() ? 0.0f : number(c);
    s.tab_scroll = number(c);
    s.buttons = topbar_buttons_from_options({c.byte(), c.byte(), c.byte(), c.byte(), c.byte(), c.byte()});
    s.edited = c.flag();
    s.drawer_open = c.flag();
    s.dark = c.flag();
    s.scrolled = c.flag();
    s.classic_layout = c.flag();
    if (c.flag())
        s.dragged_tab = c.below(65536);
    if (c.flag())
        s.drop_index = c.below(65536);
    run.trace = fmt::format("tabs {} shown {} window {} bar {} inset {} scroll {}", count, s.tabs_shown, window,
                            s.bar_width, s.left_inset, s.tab_scroll);

    const HeaderGeometry g = header_layout(s.buttons, count, window, s.bar_width, s.left_inset, s.tab_scroll);
    run.require(g.tab_width >= TAB_MIN_WIDTH && g.tab_width <= TAB_MAX_WIDTH, "tab width out of 110..210");
    run.require(g.strip.width >= 0 && std::isfinite(g.strip.width), "strip width negative or not finite");
    run.require(g.scroll >= 0 && g.scroll <= g.max_scroll, "scroll outside 0..max_scroll");
    run.require(g.drag_area.width >= 0, "negative drag area");
    const std::size_t probe = c.below(count + 3);
    const float into = tab_strip_scroll_for(g, probe);
    run.require(into >= 0 && into <= g.max_scroll, "scroll into view outside 0..max_scroll");

    Overlay overlay;
    std::vector<HitRegion> regions;
    Painter p{std::nullopt, std::nullopt, overlay, regions, layout(), labels(), builtin_chrome_colors(Theme::PaperLight),
              std::nullopt};
    switch (c.below(4)) {
    case 0: p.hovered = HitTarget::indexed(HitKind::Tab, c.below(count + 2)); break;
    case 1: p.hovered = HitTarget::indexed(HitKind::CloseTab, c.below(count + 2)); break;
    case 2: p.hovered = p.pressed = HitTarget::run(CommandKind::NewTab); break;
    default: break;
    }
    draw_header(p, s, window);
    draw_topbar_buttons(p, s, window);

    for (const Prim& prim : overlay.prims()) {
        if (auto* r = std::get_if<Prim::Rect>(&prim.value))
            run.require(finite_rect(r->x, r->y, r->width, r->height), "a rectangle with a bad number");
        if (auto* t = std::get_if<Prim::Text>(&prim.value))
            run.require(std::isfinite(t->x) && std::isfinite(t->y) && t->label, "a label at a bad place");
    }
    for (const HitRegion& r : regions) {
        run.require(finite_rect(r.rect.x, r.rect.y, r.rect.width, r.rect.height), "a region with a bad number");
        run.require(r.rect.y >= 0 && r.rect.y + r.rect.height <= TOPBAR_HEIGHT, "a region outside the bar");
        if (r.target.kind == HitKind::Tab || r.target.kind == HitKind::CloseTab) {
            run.require(r.target.index < count, "a region for a tab that does not exist");
            run.require(r.rect.x >= g.strip.x - 0.01f || !std::isfinite(window), "a tab region left of the strip");
        }
    }

    const float limit = number(c);
    if (auto cut = shorten_by_graphemes(p, s.title, {13, 620, 19}, limit))
        run.require(cut->width() <= (limit > 0 ? limit : 0), "a shortened title wider than its limit");
    return 0;
}
