// A change to a popover's text alone keeps the panels under it from the last build. Whatever
// changed besides, the frame must be exactly the one a build from scratch draws: every case
// below builds the frame the cached way, then again with the kept panels forgotten, and
// compares the primitive lists, the hit regions and the widget rectangles.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "app/ui/panels/popovers/math_popover.hpp"
#include "app/ui/panels/popovers/source_popover.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;

bool same_clip(const std::optional<Rect>& a, const std::optional<Rect>& b) { return a == b; }

// Compares floats exactly, with no tolerance: the two builds do the same arithmetic on the same
// inputs, so the smallest difference already means that they diverged.
bool same_prim(const Prim& a, const Prim& b) {
    // Must come first: std::get<T> below throws when `b` holds another alternative than `a`.
    if (a.value.index() != b.value.index())
        return false;
    // The lambda is compiled for each alternative of the variant. The last branch stands for the
    // one with `math`, so a new alternative without those members fails to compile until it gets a
    // branch of its own.
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b.value);
            if constexpr (std::is_same_v<T, Prim::Rect>)
                return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height &&
                       x.radius == y.radius && x.color == y.color;
            else if constexpr (std::is_same_v<T, Prim::Shadow>)
                return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height &&
                       x.radius == y.radius && x.blur == y.blur && x.color == y.color;
            else if constexpr (std::is_same_v<T, Prim::Text>)
                return x.label == y.label && same_clip(x.clip, y.clip) && x.x == y.x && x.y == y.y &&
                       x.color == y.color;
            else if constexpr (std::is_same_v<T, Prim::Line>)
                return x.x1 == y.x1 && x.y1 == y.y1 && x.x2 == y.x2 && x.y2 == y.y2 && x.width == y.width &&
                       x.color == y.color;
            else
                return x.math == y.math && same_clip(x.clip, y.clip) && x.x == y.x && x.y == y.y && x.em == y.em &&
                       x.colors == y.colors;
        },
        a.value);
}

// What a build leaves for the renderer and for the presses.
struct Built {
    std::vector<Prim> prims;
    std::vector<HitRegion> regions;
    WidgetRects widgets;
};

// Copies everything out, because the next update replaces what the chrome holds and the cached
// frame has to outlive the fresh one.
Built built_of(const Chrome& chrome) {
    const auto prims = chrome.frame_overlay.prims();
    return {{prims.begin(), prims.end()}, chrome.hit_regions, chrome.widgets};
}

// The first difference, for the failure message; empty when the builds agree.
std::string difference(const Built& cached, const Built& fresh) {
    if (cached.prims.size() != fresh.prims.size())
        return "primitive counts " + std::to_string(cached.prims.size()) + " and " + std::to_string(fresh.prims.size());
    for (std::size_t i = 0; i < cached.prims.size(); ++i)
        if (!same_prim(cached.prims[i], fresh.prims[i]))
            return "primitive " + std::to_string(i);
    if (cached.regions.size() != fresh.regions.size())
        return "region counts";
    for (std::size_t i = 0; i < cached.regions.size(); ++i)
        if (!(cached.regions[i].rect == fresh.regions[i].rect) ||
            !same_hit_target(cached.regions[i].target, fresh.regions[i].target))
            return "region " + std::to_string(i);
    if (!(cached.widgets == fresh.widgets))
        return "widget rectangles";
    return {};
}

// A chrome over a document with a display-math block, the math popover open on it.
struct PopoverBase : ::testing::Test {
    // Declaration order is initialisation order: `view` is made from the engine's document and
    // `chrome` takes the clock, so both have to follow what they use.
    VirtualClock clock;
    EditorEngine engine{parse_markdown("Some prose before.\n\n$$\nx^2 + y^2 = z^2\n$$\n\nAnd after.\n")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{true, clock};
    float width = 1100, height = 800;
    bool caret_phase = false;

    void SetUp() override {
        view.set_geometry(engine.document(), Rect{0, 0, width, height}, 2);
        // Block 1 is the formula, between the two paragraphs. `display` is false, yet the block
        // target alone puts the preview in display style at 16.5 points.
        chrome.panels().math_popover = math_popover_state("x^2 + y^2 = z^2", MathHost{engine.document().blocks()[1].id},
                                                          false, Rect{300, 200, 400, 40});
        clock.advance(1s);
        // One build before the test body, so the first keystroke already has panels from an
        // earlier frame to keep.
        frame();
    }
    // Returns whether the chrome rebuilt. With `advance` false the clock stands still, so two
    // builds share one instant and a running fade looks alike in both.
    bool frame(bool advance = true) {
        if (advance)
            clock.advance(16ms);
        return chrome.update(view, engine, snapshot::editor(engine),
                             {clock.now(), width, height, 0, false, caret_phase});
    }
    void key(const ChromeKey& k) {
        (void)handle_key(chrome, k, engine.document(), engine.selection(), snapshot::editor(engine));
    }
    // The count lives in `overlay_base` and goes with it when against_fresh_build() drops that. A
    // test therefore reads it anew right before the frame it measures.
    std::uint64_t reuses() const { return chrome.overlay_base ? chrome.overlay_base->reuses : 0; }
    // The frame as built, then the same frame at the same instant built from scratch; the
    // difference, if any.
    std::string against_fresh_build() {
        const Built cached = built_of(chrome);
        chrome.overlay_base.reset();
        // Neither the clock nor an input has moved, so the chrome is told to build again; the
        // expectation on the frame shows that it did.
        chrome.bump();
        EXPECT_TRUE(frame(false));
        return difference(cached, built_of(chrome));
    }
};

TEST_F(PopoverBase, KeysInThePopoverKeepThePanelsUnderItAndDrawWhatAFreshBuildDraws) {
    // The keys run one after another on the same popover, so their order matters: Return arrives
    // while the selection made just before it still stands, and the unfinished TeX lands in text
    // that already has a line break.
    const std::vector<std::pair<const char*, ChromeKey>> keys = {
        {"a typed character", ChromeKey::typed("1")},
        {"Backspace", ChromeKey::named(KeyName::Backspace)},
        {"a caret move", ChromeKey::named(KeyName::Left)},
        {"a selection", ChromeKey::named(KeyName::Left, true)},
        {"Return in display math", ChromeKey::named(KeyName::Enter)},
        {"TeX that does not lay out", ChromeKey::typed("\\frac{")},
    };
    for (const auto& [what, k] : keys) {
        SCOPED_TRACE(what);
        const std::uint64_t before = reuses();
        key(k);
        ASSERT_TRUE(frame());
        // Exactly one more: a frame drawn from scratch would leave the count as it was or start it
        // over.
        EXPECT_EQ(reuses(), before + 1) << "the panels under the popover were drawn again";
        EXPECT_EQ(against_fresh_build(), "");
    }
}

TEST_F(PopoverBase, EveryOtherInputRedrawsThePanelsAsAFreshBuildWould) {
    // Each change comes together with a keystroke in the popover, so the build would keep the
    // panels under it if it missed the change.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"theme", [&] { view.set_theme(Theme::QuietDark); }},
        {"window width", [&] { width = 700; }},
        {"window height", [&] { height = 500; }},
        {"backing scale", [&] { view.set_geometry(engine.document(), Rect{0, 0, width, height}, 1); }},
        {"zoom", [&] { view.set_zoom(engine.document(), 1.25f); }},
        {"document text",
         [&] {
             const TextPoint at{engine.document().blocks()[0].id, SubTarget{}, 4, Affinity::Downstream};
             engine.dispatch(EditCommand{EditCommand::SetSelection{Selection::caret(at)}});
             engine.dispatch(EditCommand{EditCommand::InsertText{"more "}});
         }},
        {"hover over the top bar",
         [&] {
             const HitRegion* button = nullptr;
             for (const HitRegion& r : chrome.hit_regions)
                 if (r.target.kind == HitKind::RunCommand)
                     button = &r;
             // ASSERT leaves only this lambda, not the test, so the loop below goes on after a
             // failure.
             ASSERT_NE(button, nullptr);
             chrome.tick_fade(clock.now(), button->rect.x + 2, button->rect.y + 2);
         }},
        {"focus mode", [&] { chrome.set_dimmed(true, clock.now()); }},
        {"document selection",
         [&] {
             // Selects "Some", offsets 0 to 4 of the first paragraph: the document's selection,
             // not the one in the popover.
             const BlockId first = engine.document().blocks()[0].id;
             engine.dispatch(EditCommand{EditCommand::SetSelection{
                 Selection{TextPoint{first, SubTarget{}, 0, Affinity::Downstream},
                           TextPoint{first, SubTarget{}, 4, Affinity::Downstream}, std::nullopt, std::nullopt}}});
         }},
        {"caret blink", [&] { caret_phase = !caret_phase; }},
        {"typing fade", [&] { chrome.begin_typing_fade(clock.now()); }},
        {"status message", [&] { chrome.set_status_message("Saved"); }},
        {"notice", [&] { chrome.set_notice("Exported"); }},
        {"changed-on-disk banner", [&] { chrome.set_conflict_banner(true); }},
        {"the frame touched by someone else",
         [&] { chrome.frame_overlay.push({Prim::Rect{1, 2, 3, 4, 0, Color{1, 2, 3, 255}}}); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        key(ChromeKey::typed("1"));
        change();
        // Neither the result nor the reuse count is checked here: the chrome may redraw or keep
        // the panels, as long as the frame matches the fresh one.
        frame();
        EXPECT_EQ(against_fresh_build(), "");
        // Once a fade it started has run, the next keystroke alone keeps the panels again.
        clock.advance(1s);
        frame();
        // Takes back the "1" typed above, so each round starts from the same TeX.
        key(ChromeKey::named(KeyName::Backspace));
        const std::uint64_t before = reuses();
        ASSERT_TRUE(frame());
        EXPECT_EQ(reuses(), before + 1);
        EXPECT_EQ(against_fresh_build(), "");
    }
}

TEST_F(PopoverBase, ClosingThePopoverOrOpeningTheSheetRedrawsEverything) {
    key(ChromeKey::named(KeyName::Escape));
    ASSERT_FALSE(chrome.panels().math_popover);
    const std::uint64_t before = reuses();
    ASSERT_TRUE(frame());
    EXPECT_EQ(reuses(), before);
    EXPECT_EQ(against_fresh_build(), "");
    // A region left behind would still send presses to the closed editor.
    for (const auto& r : chrome.hit_regions)
        EXPECT_NE(r.target.kind, HitKind::MathText);

    // The edit-source sheet keeps the panels under it for its own keys too.
    chrome.panels().source_popover =
        source_popover_state("A: 1", SourceKind::FencedEmbed, std::string("chart"), engine.document().blocks()[2].id);
    // The sheet was put in place directly, without a key, so the chrome has to be told. Block 2 is
    // a plain paragraph, not an embed; the kind is checked only on commit, and nothing is
    // committed here.
    chrome.bump();
    ASSERT_TRUE(frame());
    EXPECT_EQ(against_fresh_build(), "");
    for (const ChromeKey& k : {ChromeKey::typed("2"), ChromeKey::named(KeyName::Enter), ChromeKey::named(KeyName::Up)}) {
        const std::uint64_t n = reuses();
        key(k);
        ASSERT_TRUE(frame());
        EXPECT_EQ(reuses(), n + 1);
        EXPECT_EQ(against_fresh_build(), "");
    }
    // The caret began at the end: "2" makes "A: 12", plain Return adds the line break, and Up only
    // moves the caret.
    EXPECT_EQ(chrome.panels().source_popover->area.text(), "A: 12\n");
}

TEST_F(PopoverBase, TypedTextAndPressesInThePopoverKeepThePanelsToo) {
    (void)insert_field_text(chrome, "+w", engine.document(), engine.selection());
    std::uint64_t before = reuses();
    ASSERT_TRUE(frame());
    EXPECT_EQ(reuses(), before + 1);
    EXPECT_EQ(against_fresh_build(), "");
    // Compares the previewed text, not the area's, and so shows that the insertion laid the
    // formula out again.
    EXPECT_EQ(chrome.panels().math_popover->preview_text, "x^2 + y^2 = z^2+w");

    ASSERT_TRUE(chrome.widgets.math_text);
    // Copied, because the frames built below replace `widgets`.
    const Rect text = *chrome.widgets.math_text;
    // The press itself marks its target pressed, which the panels under the popover may show.
    (void)press_at(chrome, false, 1, engine.document(), engine.selection(), snapshot::editor(engine), text.x + 30,
                   text.y + 10);
    ASSERT_TRUE(frame());
    EXPECT_EQ(against_fresh_build(), "");
    // The drag that follows moves only the popover's selection.
    (void)drag_pointer(chrome, text.x + 80, text.y + 10);
    // Without a selection the comparison below would pass with no highlight to compare.
    EXPECT_TRUE(chrome.panels().math_popover->area.has_selection());
    before = reuses();
    ASSERT_TRUE(frame());
    EXPECT_EQ(reuses(), before + 1);
    EXPECT_EQ(against_fresh_build(), "");
}

}  // namespace
}  // namespace morv::ui
