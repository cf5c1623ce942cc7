// The painted fields through the GPU renderer off screen (validation layer on): a focused find
// field with a selection and a text area with four lines, written as PNG files (fields/ in the
// test's working folder). Read back, the frame without the labels equals every rectangle the
// painter pushed composited over the paper in the test; the labels change nothing outside their
// own boxes; Tesseract reads the text back from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app/ui/fields/input_field.hpp"
#include "app/ui/fields/text_area.hpp"
#include "app/ui/testing/overlay_frames.hpp"
#include "view/renderer/testing/pixel_model.hpp"

namespace morv::ui {
namespace {

using morv::testing::PixelBox;
using morv::testing::PixelModel;
using morv::testing::window_box;
using testing::OverlayFrames;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float S = 2;

// Lower-case runs of letters and digits, one space apart.
std::string lower_words(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty())
            out += ' ';
        gap = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// Checks the frame of `f`'s overlay against a model of its rectangles and writes it as `name`;
// returns the file.
std::filesystem::path check_and_save(OverlayFrames& f, const std::string& name, std::size_t min_changed) {
    const Overlay none;
    const auto blank = f.render(&none);
    Overlay rects_only;
    PixelModel model(blank, f.rig.target.width, f.rig.target.height, f.rig.view.palette().paper);
    std::vector<PixelBox> label_boxes;
    std::size_t labels = 0;
    for (const Prim& prim : f.overlay.prims()) {
        if (const auto* r = std::get_if<Prim::Rect>(&prim.value)) {
            rects_only.push(prim);
            model.over_all(window_box(Rect{r->x, r->y, r->width, r->height}, S), r->color,
                           static_cast<int>(std::round(r->radius * S)));
        } else if (const auto* t = std::get_if<Prim::Text>(&prim.value)) {
            ++labels;
            Rect box{t->x, t->y, t->label->width(), t->label->height()};
            if (t->clip) {
                const float x0 = std::max(box.x, t->clip->x), x1 = std::min(box.x + box.width, t->clip->x + t->clip->width);
                box.x = x0;
                box.width = std::max(x1 - x0, 0.f);
            }
            // Glyphs may reach a little past their advance and line box.
            const PixelBox px = window_box(box, S);
            label_boxes.push_back({px.x0 - 4, px.y0 - 4, px.x1 + 4, px.y1 + 4});
        } else {
            ADD_FAILURE() << "a primitive the model does not know";
        }
    }
    EXPECT_GE(labels, 1u);
    EXPECT_GE(model.changed(), min_changed);
    EXPECT_TRUE(model.matches(f.render(&rects_only))) << "the rectangles";

    // With the labels: the same frame outside the labels' boxes.
    const auto whole = f.render();
    PixelModel outside(f.render(&rects_only), f.rig.target.width, f.rig.target.height, f.rig.view.palette().paper);
    for (const PixelBox& b : label_boxes)
        outside.ignore(b);
    EXPECT_TRUE(outside.matches(whole, 0)) << "the labels draw outside their boxes";
    return f.save("fields", name, whole);
}

TEST(UiFieldsRender, AFocusedFindFieldWithASelection) {
    OverlayFrames f(360, 64, S, Theme::PaperLight);
    InputField field("Find in document");
    ASSERT_EQ(field.insert("quick brown foxes"), FieldResult::Changed);
    field.place_caret(6, false);
    field.place_caret(11, true);
    ASSERT_EQ(field.selected_text(), "brown");
    Painter& p = f.painter;
    push_fill(p, {0, 0, 360, 64}, p.colors.chrome_bg, 0);
    push_bordered_rect(p, {16, 16, 328, 32}, p.colors.subtle_fill, p.colors.border, 8);
    const LabelStyle style{13, 450, 18};
    paint_input_field(field, p, {28, 18, 304, 28}, style, true, true);
    const std::size_t tint = static_cast<std::size_t>(std::count_if(f.overlay.prims().begin(), f.overlay.prims().end(), [&](const Prim& x) {
        const auto* r = std::get_if<Prim::Rect>(&x.value);
        return r && r->color == p.colors.accent_tint;
    }));
    ASSERT_EQ(tint, 1u) << "one selection rectangle";
    const auto png = check_and_save(f, "find_field.png", 2000);
    const std::string ocr = lower_words(testing::command_output("OMP_THREAD_LIMIT=1 tesseract '" + png.string() +
                                                                "' - --psm 7 2>/dev/null"));
    EXPECT_NE(ocr.find("quick brown foxes"), std::string::npos) << ocr;
}

TEST(UiFieldsRender, ATextAreaWithFourLines) {
    OverlayFrames f(360, 140, S, Theme::PaperLight);
    TextArea area("first line of text\nsecond line here\nthird line below\nfourth and last", 35);
    Painter& p = f.painter;
    push_fill(p, {0, 0, 360, 140}, p.colors.chrome_bg, 0);
    push_bordered_rect(p, {12, 12, 336, 116}, p.colors.well, p.colors.border, 8);
    paint_text_area(area, p, {12, 12, 336, 116}, true);
    EXPECT_GE(area.visible_lines(), 4u);
    const std::size_t lines = static_cast<std::size_t>(std::count_if(
        f.overlay.prims().begin(), f.overlay.prims().end(), [](const Prim& x) { return std::holds_alternative<Prim::Text>(x.value); }));
    ASSERT_EQ(lines, 4u);
    const std::size_t carets = static_cast<std::size_t>(std::count_if(f.overlay.prims().begin(), f.overlay.prims().end(), [&](const Prim& x) {
        const auto* r = std::get_if<Prim::Rect>(&x.value);
        return r && r->color == p.colors.accent && r->width == 1.5f;
    }));
    ASSERT_EQ(carets, 1u);
    const auto png = check_and_save(f, "text_area.png", 500);
    const std::string ocr = lower_words(testing::command_output("OMP_THREAD_LIMIT=1 tesseract '" + png.string() +
                                                                "' - --psm 6 2>/dev/null"));
    for (const char* line : {"first line of text", "second line here", "third line below", "fourth and last"})
        EXPECT_NE(ocr.find(line), std::string::npos) << line << " in: " << ocr;
}

}  // namespace
}  // namespace morv::ui
