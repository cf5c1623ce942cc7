// Classic pages from the view's own plan, rendered off screen on the GPU (validation layer on)
// and read back: sheets on the matte canvas with the page gap between them, a code block split
// over two pages, the caret and a selection on page 2, an image on a page, and the footer of
// page 3 of an exact 12-page plan read back by Tesseract.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/markdown/read.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::RendererRig;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr double A4_H = 1122.5198, PITCH = A4_H + 24;

std::string prose(std::size_t words, std::size_t seed) {
    static constexpr const char* W[] = {"page", "margin", "paper", "sheet", "column", "line", "word", "break"};
    std::string s;
    for (std::size_t i = 0; i < words; ++i)
        s += std::string(i ? " " : "") + W[(i * 7 + seed) % 8];
    return s;
}

Color at(const OffscreenFrame& f, const gpu::OffscreenTarget& t, double x, double y) {
    const std::uint8_t* p = RendererRig::pixel(f, t, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return Color{p[0], p[1], p[2], p[3]};
}

bool near(Color a, Color b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// The gap between sheets is matte under the sheets' soft shadows: a little darker.
constexpr int SHADOW = 12;

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

TEST(ClassicRender, SheetsOnTheMatteWithACodeBlockSplitBetweenPages) {
    std::string md = prose(400, 0) + "\n\n```\n";
    for (int i = 0; i < 40; ++i)
        md += "value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ")\n";
    md += "```\n\n" + prose(200, 1) + "\n\n![picture](pic.png)\n\n" + prose(200, 2) + "\n";
    RendererRig r(gpu::ValidatedGpu::device(), parse_markdown(md), Rect{0, 0, 900, 900}, 1);
    r.view.set_layout_mode(r.doc, LayoutMode::Classic);
    DecodedImage picture{40, 30, std::vector<std::uint8_t>(40 * 30 * 4), {}};
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = 210;
        picture.pixels[i + 1] = 40;
        picture.pixels[i + 2] = 30;
        picture.pixels[i + 3] = 255;
    }
    r.view.set_image_ready(r.doc, "pic.png", picture);
    r.view.scroll_to(PITCH - 450);
    r.view.settle(r.doc);
    ASSERT_EQ(r.view.classic().page_scale, 1);

    // The code block is cut by the first page break.
    std::vector<Placement> code;
    for (const Placement& p : r.view.visible_blocks())
        if (p.index == 1)
            code.push_back(p);
    ASSERT_EQ(code.size(), 2u) << "the code block is split over pages 1 and 2";
    EXPECT_EQ(code[0].page, 0u);
    EXPECT_EQ(code[1].page, 1u);

    // A selection inside the code block's second piece and the caret after it.
    const BlockId code_id = r.doc.blocks()[1].id;
    const auto hit = r.view.hit_test(r.doc, false, code[1].x + 40, static_cast<float>(code[1].top + code[1].scale * (code[1].y_from + 30)));
    ASSERT_TRUE(hit && hit->as<HitTarget::Text>());
    const TextPoint focus = hit->as<HitTarget::Text>()->point;
    ASSERT_EQ(focus.block, code_id);
    r.selection = Selection{TextPoint{code_id, focus.sub, focus.offset > 12 ? focus.offset - 12 : 0, Affinity::Downstream},
                            focus, std::nullopt, std::nullopt};
    auto frame = r.frame(nullptr, true, true);
    ASSERT_TRUE(frame) << frame.error().text;
    ASSERT_EQ(frame->outcome, FrameOutcome::Drawn);
    gpu::expect_no_validation_messages();
    const fs::path folder = fs::absolute("classic_captures");
    fs::create_directories(folder);
    ASSERT_TRUE(gpu::save_png(folder / "sheets.png", r.target.width, r.target.height, frame->pixels));
    const Palette palette = r.view.palette();
    const double scroll = r.view.scroll();
    const double gap_y = 68 + A4_H + 12 - scroll;  // the middle of the gap between pages 1 and 2
    const double page_x = code[0].x - 72;
    EXPECT_TRUE(near(at(*frame, r.target, page_x + 300, gap_y), palette.matte, SHADOW)) << "the matte between the sheets";
    EXPECT_FALSE(near(at(*frame, r.target, page_x + 300, gap_y), palette.sheet, SHADOW));
    EXPECT_TRUE(near(at(*frame, r.target, page_x + 20, gap_y + 40), palette.sheet)) << "page 2's margin is paper";
    EXPECT_TRUE(near(at(*frame, r.target, page_x - 40, gap_y + 200), palette.matte)) << "left of the sheet";
    // The gap is 24 points: paper 13 above and 13 below its middle, on either sheet.
    EXPECT_TRUE(near(at(*frame, r.target, page_x + 300, gap_y - 14), palette.sheet));
    EXPECT_TRUE(near(at(*frame, r.target, page_x + 300, gap_y + 14), palette.sheet));
    // The caret sits on page 2.
    const auto caret = r.view.caret_viewport_rect(r.doc, r.selection);
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->y, gap_y);
    // Nothing of the code block's background is drawn in the gap.
    const Color code_bg = at(*frame, r.target, code[0].x + 600, code[1].top + code[1].scale * (code[1].y_from + 5));
    EXPECT_FALSE(near(code_bg, palette.sheet)) << "the code block has a background of its own";
    for (double x = code[0].x + 10; x < code[0].x + 400; x += 37)
        EXPECT_TRUE(near(at(*frame, r.target, x, gap_y), palette.matte, SHADOW)) << x;
    // The selection is drawn on page 2, the caret's page.
    const Color selected = at(*frame, r.target, caret->x - 3, caret->y + caret->height / 2);
    EXPECT_FALSE(near(selected, code_bg)) << "the selection shows on page 2";

    // The image further down sits on a page, drawn from its own texture.
    std::optional<std::size_t> image_index;
    for (std::size_t i = 0; i < r.doc.blocks().size(); ++i)
        if (r.doc.blocks()[i].kind.is<BlockKind::Image>())
            image_index = i;
    ASSERT_TRUE(image_index);
    const auto y = r.view.page_point_y(r.doc, *image_index, 0);
    ASSERT_TRUE(y);
    r.view.scroll_to(*y - 200);
    r.view.settle(r.doc);
    auto second = r.frame(nullptr, true, false);
    ASSERT_TRUE(second) << second.error().text;
    ASSERT_EQ(r.renderer->figures().size(), 1u);
    const DrawImage& figure = r.renderer->figures()[0];
    const Color red = at(*second, r.target, figure.left + figure.width / 2, figure.top + figure.height / 2);
    EXPECT_TRUE(near(red, Color{210, 40, 30, 255}));
    gpu::expect_no_validation_messages();
}

TEST(ClassicRender, TheFooterOfPageThreeOfTwelveReadsBack) {
    // Paragraphs added until the exact plan has twelve pages.
    std::string md;
    for (std::size_t n = 30; n < 80; ++n) {
        md.clear();
        for (std::size_t i = 0; i < n; ++i)
            md += prose(110, i) + "\n\n";
        EditorView probe = testing::view_of(parse_markdown(md));
        const Document doc = parse_markdown(md);
        probe.set_layout_mode(doc, LayoutMode::Classic);
        while (probe.settle_pages_step(doc, 64)) {
        }
        if (probe.page_count() == 12)
            break;
    }
    RendererRig r(gpu::ValidatedGpu::device(), parse_markdown(md), Rect{0, 0, 900, 700}, 2);
    r.view.set_layout_mode(r.doc, LayoutMode::Classic);
    while (r.view.settle_pages_step(r.doc, 8)) {
    }
    ASSERT_TRUE(r.view.classic().exact);
    ASSERT_EQ(r.view.page_count(), 12u);
    // The bottom of page 3 with its footer in the middle of the viewport.
    const double footer = 68 + 2 * PITCH + A4_H - 36;
    r.view.scroll_to(footer - 350);
    r.view.settle(r.doc);
    auto frame = r.frame(nullptr, true, false);
    ASSERT_TRUE(frame) << frame.error().text;
    gpu::expect_no_validation_messages();
    // The footer's band in the middle of the page, at the display scale of 2.
    const std::uint32_t top = 2 * 320, height = 2 * 60, width = 600, left = 900 - width / 2;
    std::vector<std::uint8_t> band(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy_n(&frame->pixels[(std::size_t(top + y) * r.target.width + left) * 4], std::size_t{width} * 4,
                    &band[std::size_t{y} * width * 4]);
    const fs::path folder = fs::absolute("classic_captures");
    fs::create_directories(folder);
    const fs::path png = folder / "footer_page_3.png";
    ASSERT_TRUE(gpu::save_png(png, width, height, band));
    const std::string ocr = run("OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' - --psm 7 2>/dev/null");
    std::string compact;
    for (char c : ocr)
        if (c != ' ' && c != '\n')
            compact += c;
    EXPECT_EQ(compact, "3/12") << ocr;
}

}  // namespace
}  // namespace morv
