// Captures of a real document: a Markdown file from Debian's documentation, laid out at display
// scale 2 in a 1100 × 800 point viewport with a small interface overlay, rendered off screen in
// each theme and written as PNG files (renderer_captures/ in the test's working folder). They
// are checked from outside: Tesseract reads back the words of the first screen's paragraphs,
// ImageMagick reads the margin's colour from the file and compares the picture with the
// reference committed with the test. MORV_UPDATE_REFERENCES=1 writes new references after a
// deliberate visual change.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/markdown/write.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;
using testing::RendererRig;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

const fs::path SOURCE = "/usr/share/doc/libbenchmark-dev/benchmark/reducing_variance.md";
const fs::path REFERENCES = fs::path(MORV_TESTDATA) / "renderer";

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

std::string shell_arg(const fs::path& p) { return "'" + p.string() + "'"; }

// Lower-case runs of letters and digits.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c)) {
            word += static_cast<char>(std::tolower(c));
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

// The words of the paragraphs that lie wholly on the first screen.
std::vector<std::string> first_screen_words(const EditorView& view, const Document& doc) {
    std::vector<std::string> out;
    for (const Placement& p : view.visible_blocks()) {
        const BlockId id = view.block_id_at(doc, p.index);
        const Block* block = doc.block(id);
        const CachedBlockLayout* layout = view.layout_of(id);
        if (!block || !layout || p.top < 0 || p.top + layout->height > view.viewport().height)
            continue;
        if (auto* paragraph = std::get_if<BlockKind::Paragraph>(&block->kind.value))
            for (auto& w : words_of(paragraph->text.text()))
                out.push_back(std::move(w));
    }
    return out;
}

struct ThemeCase {
    Theme theme;
    const char* name;
};

class RendererCapture : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(RendererCapture, ADebianDocumentInEveryTheme) {
    ASSERT_TRUE(fs::exists(SOURCE)) << "libbenchmark-dev's documentation is test input";
    auto document = open_file(SOURCE);
    ASSERT_TRUE(document) << document.error().text;
    RendererRig rig(gpu::ValidatedGpu::device(), std::move(*document), Rect{0, 0, 1100, 800}, 2,
                    gpu::GpuFormat::Rgba8Unorm, 0);
    rig.view.set_theme(GetParam().theme);
    const Palette palette = rig.view.palette();
    Overlay overlay = testing::sample_overlay(rig.view, 1100, palette);
    auto frame = rig.frame(&overlay, true, false);
    ASSERT_TRUE(frame) << frame.error().text;
    ASSERT_EQ(frame->outcome, FrameOutcome::Drawn);
    ASSERT_EQ(rig.target.width, 2200u);
    ASSERT_EQ(rig.target.height, 1600u);
    gpu::expect_no_validation_messages();

    const fs::path folder = fs::absolute("renderer_captures");
    fs::create_directories(folder);
    const fs::path png = folder / (std::string(GetParam().name) + ".png");
    ASSERT_TRUE(gpu::save_png(png, rig.target.width, rig.target.height, frame->pixels));
    std::printf("capture: %s\n", png.c_str());

    // The margin left of the text column, read from the file: the paper, ±1 per channel.
    const std::string margin = run("identify -format "
                                   "'%[fx:int(255*minima.r+0.5)] %[fx:int(255*maxima.r+0.5)] "
                                   "%[fx:int(255*minima.g+0.5)] %[fx:int(255*maxima.g+0.5)] "
                                   "%[fx:int(255*minima.b+0.5)] %[fx:int(255*maxima.b+0.5)]' " +
                                   shell_arg(png.string() + "[240x1600+0+0]"));
    int lo[3] = {-1, -1, -1}, hi[3] = {-1, -1, -1};
    ASSERT_EQ(std::sscanf(margin.c_str(), "%d %d %d %d %d %d", &lo[0], &hi[0], &lo[1], &hi[1], &lo[2], &hi[2]), 6)
        << margin;
    const int paper[3] = {palette.paper.r, palette.paper.g, palette.paper.b};
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(lo[c], paper[c] - 1) << "channel " << c;
        EXPECT_LE(hi[c], paper[c] + 1) << "channel " << c;
    }

    // Tesseract reads back the first screen's paragraphs, and the overlay's label.
    const std::vector<std::string> expected = first_screen_words(rig.view, rig.doc);
    ASSERT_GE(expected.size(), 60u);
    const std::string ocr = run("OMP_THREAD_LIMIT=1 tesseract " + shell_arg(png) + " - 2>/dev/null");
    std::map<std::string, int> seen;
    for (auto& w : words_of(ocr))
        ++seen[w];
    std::size_t found = 0;
    for (const auto& w : expected)
        if (seen[w] > 0) {
            --seen[w];
            ++found;
        }
    std::printf("words read back: %zu of %zu\n", found, expected.size());
    EXPECT_GE(found * 10, expected.size() * 9) << found << " of " << expected.size() << " words read:\n" << ocr;
    EXPECT_NE(ocr.find("Panel label"), std::string::npos) << ocr;

    // Against the reference: only a few pixels may differ by more than a little.
    const fs::path reference = REFERENCES / ("reducing_variance_" + std::string(GetParam().name) + ".png");
    if (const char* update = std::getenv("MORV_UPDATE_REFERENCES"); update && std::string_view(update) == "1") {
        fs::create_directories(REFERENCES);
        fs::copy_file(png, reference, fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(fs::exists(reference)) << reference;
    int status = 0;
    const std::string differing =
        run("compare -metric AE -fuzz 3% " + shell_arg(png) + " " + shell_arg(reference) + " null: 2>&1", &status);
    ASSERT_LE(status, 1) << differing;
    const double pixels = std::strtod(differing.c_str(), nullptr);
    std::printf("pixels differing from the reference: %.0f\n", pixels);
    EXPECT_LE(pixels, 2200.0) << "pixels differing from " << reference << ": " << differing;
}

INSTANTIATE_TEST_SUITE_P(Themes, RendererCapture,
                         ::testing::Values(ThemeCase{Theme::PaperLight, "paper_light"},
                                           ThemeCase{Theme::WarmSepia, "warm_sepia"},
                                           ThemeCase{Theme::QuietDark, "quiet_dark"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morv
