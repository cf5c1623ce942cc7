// The interface through the back end: the first frame of a headless window carries the top
// bar, its regions lie over what it drew, and a press at each region's centre finds it.
#include <gtest/gtest.h>

#include <variant>

#include "app/shell/editor_app.hpp"
#include "app/shell/testing/shell_fixture.hpp"

namespace morv {
namespace {

using testing::ShellTest;

// Whether a drawn primitive lies inside the rectangle.
bool drawn_inside(const Overlay& overlay, const Rect& r) {
    for (const Prim& p : overlay.prims()) {
        float x = 0, y = 0;
        if (auto* t = std::get_if<Prim::Text>(&p.value)) {
            x = t->x, y = t->y;
        } else if (auto* l = std::get_if<Prim::Line>(&p.value)) {
            x = (l->x1 + l->x2) / 2, y = (l->y1 + l->y2) / 2;
        } else if (auto* f = std::get_if<Prim::Rect>(&p.value)) {
            x = f->x + f->width / 2, y = f->y + f->height / 2;
            if (f->width >= r.width * 2)
                continue;  // the bar's own background
        } else {
            continue;
        }
        if (x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height)
            return true;
    }
    return false;
}

TEST_F(ShellTest, TheFirstFrameHasATopBarWhoseRegionsMatchItsButtons) {
    auto doc = file("notes.md", "# Notes\n\nSome text.\n");
    std::size_t buttons = 0;
    bool presented_overlay = false;
    int status = run_until_first_frame({doc}, [&](EditorApp&, auto&, EditorWindow& w) {
        ASSERT_TRUE(w.chrome);
        const ui::Chrome& chrome = *w.chrome;
        presented_overlay = !chrome.frame_overlay.prims().empty() && chrome.overlay_generation() > 0;
        EXPECT_EQ(chrome.title(), "notes.md");
        for (const ui::HitRegion& r : chrome.hit_regions) {
            if (r.target.kind != ui::HitKind::RunCommand)
                continue;
            ++buttons;
            EXPECT_LE(r.rect.y + r.rect.height, 40) << "in the top bar";
            EXPECT_TRUE(drawn_inside(chrome.frame_overlay, r.rect)) << "a region over a drawn button";
            // Regions are searched from the last: the centre names this button, not the bar.
            auto hit = ui::hit_test(chrome.hit_regions, r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2);
            ASSERT_TRUE(hit);
            EXPECT_TRUE(ui::same_hit_target(*hit, r.target));
        }
        // The bar behind the buttons blocks presses at its empty parts.
        auto bar = ui::hit_test(chrome.hit_regions, 5, 20);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->kind == ui::HitKind::Bar || bar->kind == ui::HitKind::WindowDrag);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(presented_overlay);
    EXPECT_GE(buttons, 5u) << "the drawer toggle and the default optional buttons";
}

}  // namespace
}  // namespace morv
