// A footnote whose definition holds a display formula, an image and a table: the note carries
// all three, and an off-screen frame (lavapipe, with the validation layer) draws the formula's
// glyphs in its box, the picture in the image's box and the table's cells, compared with the
// reference committed with the test. MORV_UPDATE_REFERENCES=1 writes a new reference after a
// deliberate visual change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::RendererRig;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

const fs::path REFERENCES = fs::path(MORV_TESTDATA) / "renderer";

// The formula is a math block the reader takes from a "morv-math" fence; an image block inside
// a note comes from the editor (the reader keeps a lone image there inline), so it is put in
// place after reading.
constexpr const char* SOURCE =
    "A paragraph that calls a note.[^n]\n"
    "\n"
    "[^n]: The note's own text.\n"
    "\n"
    "    ```morv-math\n"
    "    \\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}\n"
    "    ```\n"
    "\n"
    "    A line before the picture.\n"
    "\n"
    "    | Left | Right |\n"
    "    |------|-------|\n"
    "    | one  | two   |\n";

Document note_document() {
    const Document parsed = parse_markdown(SOURCE);
    std::vector<BlockKind> kinds;
    for (const Block& block : parsed.blocks())
        kinds.push_back(block.kind);
    auto* def = kinds.back().as<BlockKind::FootnoteDefinition>();
    EXPECT_NE(def, nullptr);
    if (def) {
        EXPECT_EQ(def->def.children.size(), 4u);
        EXPECT_TRUE(def->def.children[1].is<BlockKind::MathBlock>());
        def->def.children[2] = BlockKind::Image{"picture.png", "a picture", ""};
    }
    return Document::from_kinds(false, std::move(kinds));
}

std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

DecodedImage solid(std::uint32_t w, std::uint32_t h, Color c) {
    DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4), {}};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = c.r;
        image.pixels[i + 1] = c.g;
        image.pixels[i + 2] = c.b;
        image.pixels[i + 3] = c.a;
    }
    return image;
}

int distance(const std::uint8_t* p, Color c) {
    return std::max({std::abs(p[0] - c.r), std::abs(p[1] - c.g), std::abs(p[2] - c.b)});
}

// Pixels of the frame inside a viewport rectangle (points) that lie within `tolerance` of `c`.
std::size_t count_near(const OffscreenFrame& f, const gpu::OffscreenTarget& t, const Rect& r, float dpr, Color c,
                       int tolerance) {
    std::size_t n = 0;
    const auto x0 = static_cast<std::uint32_t>(std::max(r.x * dpr, 0.f));
    const auto y0 = static_cast<std::uint32_t>(std::max(r.y * dpr, 0.f));
    const auto x1 = std::min(static_cast<std::uint32_t>((r.x + r.width) * dpr), t.width);
    const auto y1 = std::min(static_cast<std::uint32_t>((r.y + r.height) * dpr), t.height);
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            if (distance(RendererRig::pixel(f, t, x, y), c) <= tolerance)
                ++n;
    return n;
}

TEST(NoteParts, AFormulaAnImageAndATableInAFootnoteAreDrawn) {
    const float dpr = 2;
    RendererRig rig(gpu::ValidatedGpu::device(), note_document(), Rect{0, 0, 700, 640}, dpr,
                    gpu::GpuFormat::Rgba8Unorm, 0);
    ASSERT_EQ(rig.view.notes().entries.size(), 1u);
    const Color picture{200, 30, 40, 255};
    // The note's image is registered, and the view asks for it while the note is in view.
    ASSERT_NE(rig.view.images().entry("picture.png"), nullptr);
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.view.needed_images(rig.doc), std::vector<std::string>{"picture.png"});
    rig.view.set_image_ready(rig.doc, "picture.png", solid(90, 60, picture));
    EXPECT_EQ(rig.view.images().ready_count(), 1u);
    auto frame = rig.frame();
    ASSERT_TRUE(frame) << frame.error().text;
    ASSERT_EQ(frame->outcome, FrameOutcome::Drawn);
    gpu::expect_no_validation_messages();

    // The note is the last display block, and it carries its children's parts.
    const std::size_t note = rig.view.height_index().len() - 1;
    const CachedBlockLayout* layout = rig.view.layout_of(rig.view.display_id_at(note));
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->note_math.size(), 1u);
    ASSERT_EQ(layout->note_images.size(), 1u);
    ASSERT_EQ(layout->note_tables.size(), 1u);
    EXPECT_FALSE(layout->math || layout->image_rect || layout->table);
    EXPECT_EQ(layout->note_images[0].source, "picture.png");
    // The parts follow each other down the note, beside the gutter, inside its height.
    const Rect formula = layout->note_math[0].box, image = layout->note_images[0].rect;
    const NoteTable& table = layout->note_tables[0];
    EXPECT_GT(formula.x, 0);
    EXPECT_LT(formula.y + formula.height, image.y + 0.5f);
    EXPECT_LT(image.y + image.height, table.y + 0.5f);
    EXPECT_LT(table.y + table.grid.grid_height, layout->height);

    // The formula's glyphs are drawn in its box: ink pixels where a dropped formula left paper.
    const Palette palette = rig.view.palette();
    const auto formula_rect = rig.view.local_rect_to_viewport(note, formula);
    ASSERT_TRUE(formula_rect);
    EXPECT_GT(count_near(*frame, rig.target, *formula_rect, dpr, palette.ink, 60), 200u);
    // The picture fills the middle of the image's box.
    const auto image_rect = rig.view.local_rect_to_viewport(note, image);
    ASSERT_TRUE(image_rect);
    ASSERT_EQ(rig.renderer->figures().size(), 1u);
    EXPECT_GT(count_near(*frame, rig.target, *image_rect, dpr, picture, 8), 90u * 60 * dpr * dpr * 9 / 10);
    // The table's cells show their text.
    const Rect grid{table.x, table.y, table.grid.width, table.grid.grid_height};
    const auto grid_rect = rig.view.local_rect_to_viewport(note, grid);
    ASSERT_TRUE(grid_rect);
    EXPECT_GT(count_near(*frame, rig.target, *grid_rect, dpr, palette.ink, 60), 100u);

    // Against the reference: only a few pixels may differ by more than a little.
    const fs::path folder = fs::absolute("renderer_captures");
    fs::create_directories(folder);
    const fs::path png = folder / "footnote_parts.png";
    ASSERT_TRUE(gpu::save_png(png, rig.target.width, rig.target.height, frame->pixels));
    const fs::path reference = REFERENCES / "footnote_parts.png";
    if (const char* update = std::getenv("MORV_UPDATE_REFERENCES"); update && std::string_view(update) == "1")
        fs::copy_file(png, reference, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(fs::exists(reference)) << reference;
    int status = 0;
    const std::string differing =
        run("compare -metric AE -fuzz 3% '" + png.string() + "' '" + reference.string() + "' null: 2>&1", &status);
    ASSERT_LE(status, 1) << differing;
    const double pixels = std::strtod(differing.c_str(), nullptr);
    EXPECT_LE(pixels, 800.0) << "pixels differing from " << reference << ": " << differing;
}

}  // namespace
}  // namespace morv
