// Property over real Markdown files Debian ships: at every grapheme boundary an offset's caret
// hit-tests back to the same offset, and at a soft wrap the upstream caret ends the upper line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text/text.hpp"

using namespace morv::text;
using Kind = FamilyName::Kind;

namespace {

// Documentation of packages the build installs (scripts/deps.list).
std::vector<std::string> markdown_files() {
    // Lays out paragraphs of installed Markdown files at two widths and checks that caret and
    // cursor_at_point undo each other. Files are collected and sorted, cut into paragraphs at
    // empty lines, and each paragraph is laid out by one reused builder. For each grapheme
    // boundary the caret's middle point is hit-tested; a different cursor passes only if its caret
    // has the same x and line. Upstream carets are examined just at soft wraps, where they must
    // also meet the end of the line's items.
    std::vector<std::string> out;
    for (auto dir : {"/usr/share/doc/fonts-ebgaramond", "/usr/share/doc/libbenchmark-dev/benchmark"}) {
        // With an error_code a missing directory gives an empty iteration instead of an exception;
        // the file count in the test then catches it.
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.path().extension() == ".md")
                out.push_back(e.path().string());
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> paragraphs(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string para;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            if (!para.empty())
                out.push_back(std::move(para));
            // A moved-from string has an unspecified value, so it is cleared before empty() is
            // asked again.
            para.clear();
        } else {
            // Single newlines stay in the text: "a", "b" and an empty line give "a\nb".
            para += para.empty() ? line : "\n" + line;
        }
    }
    // The last paragraph may end with the file instead of an empty line.
    if (!para.empty())
        out.push_back(para);
    return out;
}

}  // namespace

TEST(CursorProperty, OffsetCaretPointRoundTripsOnDebianMarkdown) {
    auto files = markdown_files();
    ASSERT_GE(files.size(), 3u);
    FontCollection fonts(true);
    register_builtin_fonts(fonts);
    LayoutBuilder b(fonts);
    std::size_t checked = 0, wraps = 0;
    for (auto& file : files) {
        for (auto& text : paragraphs(file)) {
            for (float width : {180.f, 413.f}) {
                b.begin(text);
                b.push_default(prop::Families{{FamilyName::named("Inter"), FamilyName::generic(Kind::SansSerif),
                                               FamilyName::generic(Kind::Emoji)}});
                b.push_default(prop::Size{16});
                b.push_default(prop::LineHeight{26});
                b.push_default(prop::Feature{tag("liga"), 0});
                b.set_emergency_breaks(true);
                auto layout = b.build(width, Alignment::Start);
                auto lines = layout.lines();
                for (auto off : grapheme_boundaries(text)) {
                    for (auto aff : {Affinity::Downstream, Affinity::Upstream}) {
                        Cursor c{off, aff};
                        auto g = layout.caret(c);
                        bool wrap = g.line + 1 < lines.size() && lines[g.line].end == off &&
                                    lines[g.line].break_kind != BreakKind::Hard;
                        if (aff == Affinity::Upstream && !wrap)
                            continue;  // upstream differs from downstream only at a soft wrap
                        auto back = layout.cursor_at_point(g.x, (g.top + g.bottom) / 2);
                        auto again = layout.caret(back);
                        // Zero-width clusters share one x: then the geometry must agree.
                        if (back != c) {
                            EXPECT_TRUE(again.x == g.x && again.line == g.line)
                                << file << " offset " << off << " got " << back.offset;
                        }
                        ++checked;
                        if (wrap && aff == Affinity::Upstream) {
                            ++wraps;
                            auto& line = lines[g.line];
                            float end = line.x;
                            for (auto& item : line.items)
                                end += item.kind == LineItem::Kind::Run ? layout.runs()[item.index].advance
                                                                        : layout.boxes()[item.index].width;
                            EXPECT_EQ(g.x, end) << file << " offset " << off;
                            // Here the same x and line are not enough: the affinity must come back
                            // as well, or the caret would jump to the next line.
                            EXPECT_EQ(back, c);
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 10000u);
    // Both minimums guard against a run that passes because little was checked.
    EXPECT_GT(wraps, 100u);
}
