// The overlay build: the cached top bar and its toning, the body's order and rectangles, the
// elements drawn by the build itself and the shared tool button and popup placement.
#include <gtest/gtest.h>

#include <chrono>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "app/ui/widgets/tool_button.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;

// Yields the colour of whichever alternative the primitive holds, or nullopt when that alternative
// has no `color` member. Tests that dereference the result directly thus also require a coloured
// primitive at that index.
std::optional<Color> prim_color(const Prim& p) {
    return std::visit(
        [](const auto& v) -> std::optional<Color> {
            if constexpr (requires { v.color; })
                return v.color;
            return std::nullopt;
        },
        p.value);
}

// The expected result of toning: 140/255 of the tone plus 115/255 of the colour, with alpha left
// as it was. The weights sum to 255, so a colour equal to the tone stays put, and adding 127
// rounds to nearest. A channel of 100 toward 200 gives (28000 + 11500 + 127) / 255 = 155.
Color toward(Color c, Color tone) {
    auto ch = [](int x, int t) { return std::uint8_t((140 * t + 115 * x + 127) / 255); };
    return {ch(c.r, tone.r), ch(c.g, tone.g), ch(c.b, tone.b), c.a};
}

// Only x and y carry the centre; the size is zero. {10, 10, 80, 28} gives {50, 24, 0, 0}.
Rect centre_of(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2, 0, 0}; }

// Drives a whole Chrome through update() on a virtual clock, so timed changes finish without
// waiting. Tests read the outcome from the frame's primitives, the hit regions, the widget
// rectangles and the top bar's repaint count.
struct OverlayTest : ::testing::Test {
    VirtualClock clock;
    EditorEngine engine{morv::testing::paragraphs(3, "hello world hello")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{true, clock};
    float width = 900, height = 700;

    // Reads the clock and the size at each call, so a test that changes `width` or `height` sees
    // it in its next update().
    ChromeFrameInputs frame() const { return {clock.now(), width, height, 0, false, false}; }
    bool update() { return chrome.update(view, engine, snapshot::editor(engine), frame()); }
    void settle() {
        clock.advance(1s);
        update();
    }
    // Counts as 0 while there is no cache yet, so it can be called before the first build.
    std::uint64_t rebuilds() const { return chrome.header_cache ? chrome.header_cache->rebuilds : 0; }
    // The pointer leads into `chrome.hit_regions`, which the next build may refill. Use it or copy
    // its rectangle before calling update().
    const HitRegion* region_of(HitKind kind) const {
        for (const HitRegion& r : chrome.hit_regions)
            if (r.target.kind == kind)
                return &r;
        return nullptr;
    }
    const HitRegion* command_region(CommandKind kind) const {
        // The kind is tested first, so the command is read only from targets that carry one.
        for (const HitRegion& r : chrome.hit_regions)
            if (r.target.kind == HitKind::RunCommand && r.target.command.kind() == kind)
                return &r;
        return nullptr;
    }
    // Moves the pointer to the centre of `r` and builds the next frame.
    void hover(const Rect& r) {
        // The centre is copied before update() because `r` may itself lie in `chrome.hit_regions`.
        const Rect c = centre_of(r);
        chrome.tick_fade(clock.now(), c.x, c.y);
        update();
    }
};

TEST_F(OverlayTest, TopBarTargetsRebuildTheTopBarAndOtherTargetsReuseIt) {
    chrome.set_tabs(true, {{"a.md", false, true}, {"b.md", true, false}});
    settle();
    // The first build paints the top bar once; the counts below build on this.
    ASSERT_EQ(rebuilds(), 1u);
    const HitRegion* tab = region_of(HitKind::Tab);
    ASSERT_NE(tab, nullptr);
    hover(tab->rect);
    EXPECT_EQ(rebuilds(), 2u) << "a hovered tab";

    const CommandKind eight[] = {CommandKind::ToggleDrawer, CommandKind::Find, CommandKind::CommandPalette,
                                 CommandKind::ToggleSpellcheck, CommandKind::ToggleLayoutMode,
                                 CommandKind::ToggleDarkMode, CommandKind::NewTab};
    // Two repaints so far: the first build and the hovered tab. Each button found adds one.
    std::uint64_t expected = 2;
    for (CommandKind kind : eight) {
        // Looked up anew in each round, since the hover before it built another frame.
        const HitRegion* button = command_region(kind);
        if (!button)
            continue;  // not shown under the default buttons
        const Rect r = button->rect;
        hover(r);
        // Moving straight from one button to the next costs one repaint, not one for leaving and
        // another for entering.
        EXPECT_EQ(rebuilds(), ++expected) << "command " << int(kind);
    }
    // Starting from 2, this needs at least five of the listed commands to have had a button;
    // otherwise the loop could pass by skipping them all.
    EXPECT_GE(expected, 7u);

    // The drawer's rows are not the top bar's.
    chrome.drawer.open = true;
    // `open` is a plain field write, so bump() is needed for update() not to treat the frame as
    // unchanged.
    chrome.bump();
    update();
    // Rectangles are copied, not pointed to, because each hover below builds a frame and its
    // regions while the loop is still running.
    std::vector<Rect> rows;
    for (const HitRegion& r : chrome.hit_regions)
        if (r.target.kind == HitKind::Drawer && r.rect.width > 0 && r.rect.height > 0)
            rows.push_back(r.rect);
    ASSERT_GE(rows.size(), 2u);
    hover(rows[0]);  // leaving the last button changes the top bar's hover once
    // Taken after the first row is hovered, so the repaint for leaving the button is already
    // counted and the remaining rows must add none.
    const std::uint64_t before = rebuilds();
    const std::uint64_t builds = chrome.overlay_generation();
    for (std::size_t i = 1; i < rows.size(); ++i)
        hover(rows[i]);
    // Makes sure the pointer really ended on a drawer row; a steady repaint count would prove
    // nothing if the hovers had missed.
    ASSERT_TRUE(chrome.hovered() && chrome.hovered()->kind == HitKind::Drawer);
    EXPECT_GT(chrome.overlay_generation(), builds) << "the body follows the hover";
    EXPECT_EQ(rebuilds(), before);
}

TEST_F(OverlayTest, FullOpacityCopiesTheTopBarAndTypingTonesItPastTheSplit) {
    settle();
    const HeaderCache& cache = *chrome.header_cache;
    // The cached first layer opens the frame, so frame index i and layer index i name the same
    // primitive.
    const auto frame = chrome.frame_overlay.prims();
    ASSERT_GE(frame.size(), cache.layer1.prims().size());
    for (std::size_t i = 0; i < cache.layer1.prims().size(); ++i)
        EXPECT_EQ(prim_color(frame[i]), prim_color(cache.layer1.prims()[i])) << i;

    chrome.begin_typing_fade(clock.now());
    clock.advance(1s);
    update();
    // The fade must have reached its end, because toward() has the weights of that final opacity
    // built in.
    ASSERT_FLOAT_EQ(chrome.opacity(clock.now()), TYPING_OPACITY);
    const Color tone = builtin_chrome_colors(view.theme()).chrome_bg;
    const auto toned = chrome.frame_overlay.prims();
    const auto layer1 = chrome.header_cache->layer1.prims();
    // At least one primitive must lie past the split, or the loop would check only the untoned
    // part.
    ASSERT_GT(layer1.size(), chrome.header_cache->split);
    for (std::size_t i = 0; i < layer1.size(); ++i) {
        const Color c = *prim_color(layer1[i]);
        // Primitives before `split` keep their colour while typing; those from `split` on are
        // mixed with the background tone.
        EXPECT_EQ(*prim_color(toned[i]), i < chrome.header_cache->split ? c : toward(c, tone)) << i;
    }
    // The quick buttons, at the end of the frame, fade toward the same tone.
    const auto layer2 = chrome.header_cache->layer2.prims();
    ASSERT_FALSE(layer2.empty());
    // The second layer closes the frame, so it is found by counting back from the end: with 50
    // primitives and 6 in the layer, it starts at 44.
    const std::size_t start = toned.size() - layer2.size();
    for (std::size_t i = 0; i < layer2.size(); ++i)
        EXPECT_EQ(*prim_color(toned[start + i]), toward(*prim_color(layer2[i]), tone)) << i;
}

TEST_F(OverlayTest, WithTheDrawerOpenTheQuickButtonsFadeTowardTheSidebar) {
    chrome.drawer.open = true;
    chrome.bump();
    settle();
    chrome.begin_typing_fade(clock.now());
    clock.advance(1s);
    update();
    // With the drawer open the quick buttons lie over the sidebar, so they blend with its colour
    // instead of the chrome background.
    const Color well = builtin_chrome_colors(view.theme()).well;
    const auto frame = chrome.frame_overlay.prims();
    const auto layer1 = chrome.header_cache->layer1.prims();
    const auto drawer = chrome.drawer.overlay.prims();
    const auto layer2 = chrome.header_cache->layer2.prims();
    ASSERT_FALSE(drawer.empty());
    // The sizes must add up exactly: first layer, drawer, second layer, and nothing between them.
    // The offsets used below depend on that.
    ASSERT_EQ(frame.size(), layer1.size() + drawer.size() + layer2.size());
    for (std::size_t i = 0; i < drawer.size(); ++i)
        EXPECT_EQ(prim_color(frame[layer1.size() + i]), prim_color(drawer[i])) << "the drawer is not toned";
    for (std::size_t i = 0; i < layer2.size(); ++i)
        EXPECT_EQ(*prim_color(frame[layer1.size() + drawer.size() + i]), toward(*prim_color(layer2[i]), well));
    ASSERT_TRUE(chrome.widgets.drawer);
    // In the 900 by 700 window this is {636, 0, 264, 700}: flush with the right edge and over the
    // full height.
    EXPECT_EQ(*chrome.widgets.drawer, (Rect{width - 264, 0, 264, height}));
}

TEST_F(OverlayTest, TheBannerMovesTheFindBarDown) {
    chrome.panels().find_bar.emplace();
    chrome.bump();
    settle();
    ASSERT_TRUE(chrome.widgets.find_box);
    // Copied as a number because the update below replaces the find box.
    const float plain = chrome.widgets.find_box->y;
    chrome.set_conflict_banner(true);
    chrome.bump();
    update();
    ASSERT_TRUE(chrome.widgets.find_box);
    // The bar moves by the banner's full 38 points. The bounds that follow are the same distance
    // apart: 40 without the banner, 40 + 38 = 78 with it.
    EXPECT_EQ(chrome.widgets.find_box->y - plain, 38);
    EXPECT_GE(chrome.widgets.find_box->y, 78);
    EXPECT_GE(plain, 40);
    EXPECT_LT(plain, 78);
}

TEST_F(OverlayTest, TinyAndEmptyWindowsPushNothingEmpty) {
    chrome.drawer.open = true;
    chrome.set_conflict_banner(true);
    chrome.set_status_message("Saved");
    chrome.set_notice("Notice");
    // A window narrower than the drawer's 16 point margin, one with no area, and one with width
    // but no height.
    for (auto [w, h] : {std::pair{10.0f, 300.0f}, {0.0f, 0.0f}, {300.0f, 0.0f}}) {
        width = w;
        height = h;
        chrome.bump();
        clock.advance(1s);
        update();
        // The rectangle is recorded even when its width is 0, so an open drawer can still be told
        // from a closed one.
        ASSERT_TRUE(chrome.widgets.drawer);
        EXPECT_EQ(chrome.widgets.drawer->x + chrome.widgets.drawer->width, w);
        // The drawer leaves 16 points of the window free and is at most 264 wide. A width of 300
        // gives min(284, 264) = 264; 10 gives 0 rather than -6.
        EXPECT_EQ(chrome.widgets.drawer->width, w < 16 ? 0 : std::min(w - 16, 264.0f));
        for (const Prim& p : chrome.frame_overlay.prims()) {
            if (auto* r = std::get_if<Prim::Rect>(&p.value)) {
                EXPECT_GT(r->width, 0);
                EXPECT_GT(r->height, 0);
            }
            // Fully transparent primitives count as empty too, whatever their shape.
            if (auto c = prim_color(p)) {
                EXPECT_NE(c->a, 0);
            }
        }
        for (const HitRegion& r : chrome.hit_regions)
            EXPECT_TRUE(r.rect.width > 0 && r.rect.height > 0);
    }
}

TEST_F(OverlayTest, ABuildWithoutMetricsStops) {
    // Needed first: the key and the inputs copied below exist only once a frame has been built.
    settle();
    const HeaderKey key = chrome.header_cache->key;
    const OverlayInputs inputs = *chrome.overlay_inputs();
    // Calls the build directly, without the preparation update() makes. The death check runs it in
    // a child process and matches the message, so this process carries on.
    EXPECT_DEATH(build_chrome_overlay(chrome, view, inputs, key), "snapshot set before rebuild");
}

TEST_F(OverlayTest, NoStatusToastWhileTheSettingsWindowIsOpen) {
    chrome.set_status_message("Exported");
    settle();
    // Counts text starting in the lowest 52 points, y >= 648 here, where the toast is drawn.
    auto texts = [&] {
        std::size_t n = 0;
        for (const Prim& p : chrome.frame_overlay.prims())
            n += std::holds_alternative<Prim::Text>(p.value) && std::get<Prim::Text>(p.value).y >= height - 52;
        return n;
    };
    // The toast must be seen once first, or the zero at the end would prove nothing.
    EXPECT_EQ(texts(), 1u);
    chrome.settings.emplace();
    chrome.bump();
    update();
    EXPECT_EQ(texts(), 0u);
}

// ---- the elements, on a painter of their own ----

struct ElementTest : ::testing::Test {
    VirtualClock clock;
    EditorEngine engine{morv::testing::paragraphs(1, "hello")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{false, clock};
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache labels;
    // Writes into `overlay`, `regions` and `labels`, which must therefore be declared above it:
    // members are initialised in order of declaration.
    Painter p{std::nullopt, std::nullopt, overlay, regions, view.text_layout(), labels,
              builtin_chrome_colors(Theme::PaperLight), std::nullopt};
    // An 800 by 600 window without a banner. Tests overwrite single fields to set up their case.
    OverlayFrame f{800, 600, 800, 0, std::nullopt, 0, 0};

    // The pointers lead into the overlay's primitives, so they must not be used after clear() or
    // another draw; call this again instead.
    std::vector<const Prim::Text*> texts() const {
        std::vector<const Prim::Text*> out;
        for (const Prim& prim : overlay.prims())
            if (auto* t = std::get_if<Prim::Text>(&prim.value))
                out.push_back(t);
        return out;
    }
    // Shapes with the painter's own text layout, so limits derived from it agree with what the
    // drawing code measures.
    float width_of(std::string_view text, LabelStyle style) {
        return shape_label(view.text_layout(), text, style).width();
    }
};

TEST_F(ElementTest, ALongBannerTitleIsCutAtTheClipAndTheSuffixFollows) {
    f.banner = 38;
    f.content_width = 500;
    // Far wider than the 500 point content area, so the title has to be clipped.
    const std::string title(200, 'W');
    draw_changed_banner(p, f, title);
    const auto t = texts();
    ASSERT_GE(t.size(), 4u);  // two buttons, the title, the suffix
    const Prim::Text* name = nullptr;
    const Prim::Text* suffix = nullptr;
    // Picked out by position and colour rather than by index: the title starts at x = 15 and the
    // suffix is muted.
    for (auto* x : t) {
        if (x->x == 15)
            name = x;
        else if (x->color == p.colors.muted)
            suffix = x;
    }
    ASSERT_TRUE(name && suffix);
    ASSERT_TRUE(name->clip);
    EXPECT_LT(name->clip->width, name->label->width()) << "cut off, not ellipsised";
    // The suffix begins where the clip ends, not where the unclipped title would, which keeps it
    // visible for a title of any length.
    EXPECT_EQ(suffix->x, round_point(15 + name->clip->width));
    // The buttons take presses, the banner's empty parts block them.
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].target.kind, HitKind::Bar);
    EXPECT_EQ(regions[1].target.kind, HitKind::ReloadFromDisk);
    EXPECT_EQ(regions[2].target.kind, HitKind::KeepMine);
    // The right button ends at 478, and the other one ends 8 points left of where this one starts.
    EXPECT_EQ(regions[1].rect.x + regions[1].rect.width, 500 - 14 - 8);
    EXPECT_EQ(regions[2].rect.x + regions[2].rect.width, regions[1].rect.x - 8);
    EXPECT_EQ(regions[1].rect.y, 45);
    EXPECT_EQ(regions[1].rect.height, 28);

    overlay.clear();
    regions.clear();
    draw_changed_banner(p, f, "");  // an empty title: the suffix alone at x = 15
    ASSERT_EQ(texts().size(), 3u);
    EXPECT_EQ(texts()[2]->x, 15);
    EXPECT_EQ(texts()[2]->color, p.colors.muted);
}

TEST_F(ElementTest, CardLinesBreakAtSpacesAndInsideLongWords) {
    // The limit is the first word plus 2 points, so the word fits exactly on one line and the next
    // one must wrap.
    const float line = width_of("abcdefghij", SPELLING_STYLE);
    const auto words = break_card_lines(p, "abcdefghij   klmnop", line + 2);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], "abcdefghij");
    EXPECT_EQ(words[1], "klmnop") << "spaces at the break are dropped";

    const std::string long_word(60, 'm');
    // Room for about five letters, while the 60 letter word has no space to break at.
    const auto parts = break_card_lines(p, long_word, width_of("mmmmm", SPELLING_STYLE) + 1);
    ASSERT_GT(parts.size(), 1u);
    std::string joined;
    for (const auto& part : parts) {
        EXPECT_FALSE(part.empty());
        joined += part;
    }
    // Breaking inside a word must neither lose nor repeat a character nor add a hyphen.
    EXPECT_EQ(joined, long_word);
    // A width below one character still advances a character a line.
    EXPECT_EQ(break_card_lines(p, "abc", 0.5f).size(), 3u);
}

TEST_F(ElementTest, AHoverCardTallerThanTheWindowIsNotDrawn) {
    f.height = 60;
    // The same card is drawn again at a height of 600, which shows that the height alone kept it
    // away here.
    draw_hover_card(p, f, "1", "A note", {100, 45, 10, 10});
    EXPECT_TRUE(overlay.prims().empty());
    f.height = 600;
    draw_hover_card(p, f, "1", "A note", {100, 300, 10, 10});
    EXPECT_FALSE(overlay.prims().empty());
    EXPECT_TRUE(regions.empty()) << "the card takes no presses";
}

TEST_F(ElementTest, SpellingMenuHeightsFollowTheDictionaryRow) {
    // The heights differ by 28, the one row for adding to the dictionary.
    for (auto [learn, h] : {std::pair{true, 101.0f}, {false, 73.0f}}) {
        SpellMenu menu;
        menu.anchor = {100, 200, 40, 18};
        menu.can_learn = learn;
        const Rect r = place_spelling_menu(chrome, p, f, spell_menu_box(p, menu, f.width, f.content_width, f.height), menu.anchor);
        EXPECT_EQ(r.height, h);
        // The word's bottom edge, 200 + 18, plus a gap of 4. The x below is the word's 100 less
        // 16.
        EXPECT_EQ(r.y, 222);  // below the word
        EXPECT_EQ(r.x, 84);
        EXPECT_GE(r.width, 180);
        ASSERT_TRUE(chrome.widgets.spell_menu);
        draw_spelling_menu(p, menu, r);
        bool learn_row = false;
        for (const HitRegion& reg : regions)
            learn_row |= reg.target.kind == HitKind::SpellingRow && reg.target.a == SPELLING_LEARN;
        EXPECT_EQ(learn_row, learn);
        // Otherwise the dictionary row of the first case would still be found in the second.
        regions.clear();
    }
}

TEST_F(ElementTest, ASpellingMenuGetsOutOfThePillsWayOrHidesIt) {
    SpellMenu menu;
    menu.anchor = {100, 300, 40, 18};  // below: 322
    menu.suggestions = {"hello"};
    // Two rows of 28 and 17 points of fixed height, 73 in all.
    const float mh = 28 * 2 + 17;
    struct Case {
        Rect anchor;
        Rect pill;
        float height;
        float y;
        bool pill_kept;
    };
    // Case one: the menu would span 322 to 395 and hit the pill at 330 to 360, so it moves to 360
    // + 4 = 364. Case two: from 364 it would end at 437, past the height of 420, so it goes above,
    // to 330 - 4 - 73 = 253. Case three: the pill fills 40 to 600, leaving no room on either side,
    // so the menu stays at 322 and the pill is dropped.
    const Case cases[] = {
        {{100, 300, 40, 18}, {90, 330, 200, 30}, 600, 364, true},  // below the pill
        // right of the menu, so the word does not count: above the pill
        {{790, 300, 5, 18}, {590, 330, 200, 30}, 420, round_point(330 - 4 - mh), true},
        {{100, 300, 40, 18}, {60, 40, 300, 560}, 600, 322, false},  // nowhere: the pill goes
    };
    for (const Case& c : cases) {
        f.height = c.height;
        menu.anchor = c.anchor;
        overlay.clear();
        regions.clear();
        overlay.push(Prim{Prim::Rect{0, 0, 10, 10, 0, {1, 2, 3, 255}}});
        // The counts taken before the pill was drawn: one primitive and no regions. Dropping the
        // pill cuts both lists back to them, so the unrelated rectangle at index 0 must survive.
        f.pill_prims = 1;
        f.pill_regions = 0;
        overlay.push(Prim{Prim::Rect{c.pill.x, c.pill.y, c.pill.width, c.pill.height, 0, {9, 9, 9, 255}}});
        regions.push_back({c.pill, HitTarget::of(HitKind::LinkToggle)});
        chrome.widgets.link_box = c.pill;
        chrome.widgets.link_text = c.pill;
        const Rect r = place_spelling_menu(chrome, p, f, spell_menu_box(p, menu, f.width, f.content_width, f.height), menu.anchor);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(chrome.widgets.link_box.has_value(), c.pill_kept);
        // Placing the menu draws nothing itself, so two primitives remain when the pill is kept.
        EXPECT_EQ(overlay.prims().size(), c.pill_kept ? 2u : 1u);
        EXPECT_EQ(regions.size(), c.pill_kept ? 1u : 0u);
    }
}

TEST_F(ElementTest, StaleSpellingSelectionsHighlightNothing) {
    SpellMenu menu;
    menu.anchor = {100, 200, 40, 18};
    menu.suggestions = {"hello", "help"};
    // Past the end of the rows, as when the list has become shorter since the choice was made.
    menu.highlighted = 17;
    const Rect r = place_spelling_menu(chrome, p, f, spell_menu_box(p, menu, f.width, f.content_width, f.height), menu.anchor);
    draw_spelling_menu(p, menu, r);
    for (const Prim& prim : overlay.prims())
        if (auto* rect = std::get_if<Prim::Rect>(&prim.value)) {
            EXPECT_NE(rect->color, p.colors.hover_fill);
        }
    overlay.clear();
    menu.highlighted = 1;
    draw_spelling_menu(p, menu, r);
    // Counts only a fill at the second row: 4 points of padding and one row of 28 below the menu's
    // top.
    std::size_t lit = 0;
    for (const Prim& prim : overlay.prims())
        if (auto* rect = std::get_if<Prim::Rect>(&prim.value))
            lit += rect->color == p.colors.hover_fill && rect->y == r.y + 4 + 28;
    EXPECT_EQ(lit, 1u);
}

TEST_F(ElementTest, TooltipsFlipAboveNearTheBottomAndKeepFourPointsFromTheRight) {
    const HitTarget button = HitTarget::run(CommandKind::ToggleSpellcheck);
    struct Case {
        Rect anchor;
        bool above;
        bool right_edge;
    };
    // At y = 560 the button ends at 592, and a tooltip 6 points below would start at 598 of 600,
    // so it flips to 560 - 30 = 530. At y = 100 it fits below, at 138.
    for (const Case& c : {Case{{400, 100, 32, 32}, false, false}, Case{{400, 560, 32, 32}, true, false},
                          Case{{790, 100, 10, 32}, false, true}}) {
        overlay.clear();
        // The tooltip takes its anchor from the region whose target matches the button, so the
        // region has to be listed before drawing.
        regions = {{c.anchor, button}};
        draw_tooltip(chrome, p, f, view, button);
        // Overwritten by each rectangle found, so it ends as the last one drawn, the tooltip's
        // body.
        const Prim::Rect* body = nullptr;
        for (const Prim& prim : overlay.prims())
            if (auto* r = std::get_if<Prim::Rect>(&prim.value))
                body = r;
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->y, c.above ? c.anchor.y - 30 : c.anchor.y + c.anchor.height + 6);
        if (c.right_edge) {
            EXPECT_EQ(body->x, round_point(f.width - body->width - 4));
        }
        EXPECT_EQ(body->color, p.colors.ink);
        EXPECT_EQ(regions.size(), 1u) << "a tooltip takes no presses";
    }
    // A target that is gone shows nothing.
    overlay.clear();
    regions.clear();
    draw_tooltip(chrome, p, f, view, button);
    EXPECT_TRUE(overlay.prims().empty());
}

// ---- the tool button and the popup placer ----

TEST_F(ElementTest, ToolButtonLooks) {
    auto label = cached_label(p, "Delete", SPELLING_STYLE);
    const Rect rect{10, 10, 80, 28};
    const HitTarget target = HitTarget::of(HitKind::KeepMine);

    // Disabled danger: its label at 38 % of danger's alpha, no hover, no region.
    p.hovered = target;
    draw_tool_button({label, target, 2, false, false}, p, rect);
    ASSERT_EQ(texts().size(), 1u);
    Color dim = p.colors.danger;
    // 38 % of 255 is 96.9, rounded to 97.
    dim.a = 97;
    EXPECT_EQ(texts()[0]->color, dim);
    EXPECT_TRUE(regions.empty());
    for (const Prim& prim : overlay.prims())
        EXPECT_FALSE(std::holds_alternative<Prim::Rect>(prim.value)) << "no hover fill";

    // Outlined and hovered but not active: accent on the tint, with a region.
    overlay.clear();
    draw_tool_button({label, target, 1}, p, rect);
    EXPECT_EQ(texts()[0]->color, p.colors.accent);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect, rect);

    // Pressed: the border colour behind.
    overlay.clear();
    // The button is still hovered here, so this also shows that the pressed look wins over the
    // hover look.
    p.pressed = target;
    draw_tool_button({label, target, 0}, p, rect);
    bool pressed_fill = false;
    for (const Prim& prim : overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value))
            pressed_fill |= r->color == p.colors.border;
    EXPECT_TRUE(pressed_fill);
}

TEST(PopupMenu, PlacementCases) {
    struct Case {
        Rect bounds, anchor;
        float height;
        Rect expected;
    };
    // The menu is 324 wide, centred on the anchor, 8 points above it, and kept 8 from the sides.
    // Case three: 420 - 162 = 258 and 300 - 50 - 8 = 242. Case two: above would be y = -38, so it
    // goes below at 20 + 10 + 8 = 38, and x = -42 becomes 8. Case four: 623 becomes 800 - 8 - 324
    // = 468.
    const Case cases[] = {
        {{0, 0, 12, 400}, {2, 200, 4, 10}, 50, {8, 142, 0, 50}},      // narrower than 16: width 0
        {{0, 0, 800, 600}, {100, 20, 40, 10}, 50, {8, 38, 324, 50}},  // near the top: below
        {{0, 0, 800, 600}, {400, 300, 40, 10}, 50, {258, 242, 324, 50}},  // above
        {{0, 0, 800, 600}, {780, 300, 10, 10}, 50, {468, 242, 324, 50}},  // kept 8 from the right
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_popup_menu(c.bounds, c.anchor, c.height), c.expected) << c.anchor.x << "," << c.anchor.y;
    }
}

TEST(ChangeDetectors, TabLabelsCompareTitleEditedAndActive) {
    const std::vector<TabItem> a{{"a", false, true}, {"b", true, false}};
    auto b = a;
    EXPECT_TRUE(same_tab_labels(a, b));
    b[1].dirty = false;
    EXPECT_FALSE(same_tab_labels(a, b));
    // Restored first, so that only the missing tab can make the lists differ.
    b = a;
    b.pop_back();
    EXPECT_FALSE(same_tab_labels(a, b));
    EXPECT_FALSE(same_chrome_colors(builtin_chrome_colors(Theme::PaperLight), builtin_chrome_colors(Theme::QuietDark)));
    // Two default sets that differ in a single flag, which must be enough to count as a change.
    TopbarButtons x, y;
    y.focus = true;
    EXPECT_FALSE(same_topbar_buttons(x, y));
}

}  // namespace
}  // namespace morv::ui
