// Real documents: the Markdown files of the installed packages' documentation, read and laid
// out at 740 points, at scale 1 and zoomed to 2. Every block's estimate must be finite and within
// a generous factor of its laid-out height (a bound that catches unit mistakes, not an exactness
// test), and fenced code in a language the highlighter knows must come out coloured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "view/layout/height_estimate.hpp"
#include "view/layout/text_layout.hpp"
#include "view/syntax.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;

constexpr float WIDTH = 740;
// Estimates count bytes, not glyphs: a block of wide or narrow text, or a table whose cells wrap
// differently, may be off by half or twice, but not by a unit mistake.
constexpr float FACTOR = 3;
constexpr std::uintmax_t LARGEST_FILE = 256 * 1024;

std::vector<fs::path> documentation_files() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/doc", fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".md")
            continue;
        if (it->file_size(ec) <= LARGEST_FILE)
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool has_syntax_color(const text::Layout& layout) {
    for (const text::GlyphRun& run : layout.runs()) {
        const ColorRole c = Ink::from_brush(run.brush).color;
        if (c >= color_role::SYNTAX && c <= color_role::SYNTAX_FUNCTION)
            return true;
    }
    return false;
}

TEST(DebianMarkdown, EstimatesStayNearTheLayoutAndKnownCodeIsColoured) {
    const std::vector<fs::path> files = documentation_files();
    // Google Benchmark's documentation (a test dependency) is among them, with C++ examples.
    ASSERT_TRUE(std::any_of(files.begin(), files.end(), [](const fs::path& p) {
        return p.string().starts_with("/usr/share/doc/libbenchmark-dev/");
    }));
    static text::FontCollection fonts = builtin_font_context();
    TextLayout layout = TextLayout::from_fonts(fonts);
    std::size_t blocks = 0, coloured = 0;
    float lowest = 1e9f, highest = 0;
    for (const fs::path& path : files) {
        const Document doc = parse_markdown(read(path));
        ShapeContext ctx;
        ctx.notes = &doc.notes();
        for (const float scale : {1.f, 2.f}) {
            for (const Block& block : doc.blocks()) {
                const float estimated = estimate_block_height(block.kind, ImageStatus{}, WIDTH, scale);
                const CachedBlockLayout laid =
                    layout.shape(block.kind, FontChoice::HelveticaNeue, nullptr, ctx, WIDTH, scale);
                ASSERT_TRUE(std::isfinite(estimated)) << path << " " << block.kind.name();
                ASSERT_TRUE(std::isfinite(laid.height) && laid.height > 0) << path << " " << block.kind.name();
                const float ratio = estimated / laid.height;
                lowest = std::min(lowest, ratio);
                highest = std::max(highest, ratio);
                EXPECT_TRUE(ratio >= 1 / FACTOR && ratio <= FACTOR)
                    << path << ": " << block.kind.name() << " at " << scale << " estimated " << estimated
                    << ", laid out " << laid.height;
                ++blocks;
                if (const auto* code = block.kind.as<BlockKind::CodeBlock>())
                    if (!syntax::highlight(code->lang, code->code).empty()) {
                        ASSERT_EQ(laid.fields.size(), 1u);
                        EXPECT_TRUE(has_syntax_color(laid.fields[0].layout)) << path << ": " << code->lang;
                        ++coloured;
                    }
            }
        }
    }
    EXPECT_GT(blocks, 1000u);
    EXPECT_GT(coloured, 10u);
    std::printf("%zu files, %zu blocks, %zu coloured code blocks, estimate / layout from %.2f to %.2f\n",
                files.size(), blocks, coloured, double(lowest), double(highest));
}

}  // namespace
}  // namespace morv
