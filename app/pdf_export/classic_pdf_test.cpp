// The Classic Page plan against outside readers of the exported PDF: for the same document and
// paper, pdfinfo counts the plan's pages, and pdftotext's first word of every page is the word
// the plan starts that page with (a paragraph's first word when the page starts at a block, a
// later word of the same paragraph when the block was split).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <sstream>
#include <string>

#include "app/pdf_export/testing/pdf_export_testing.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {
namespace {

using namespace pdf_export_testing;
using pagination::PaperSize;

// Paragraphs of words "p{N}w{M}", a heading "Section {K}" before every twelfth, so that the first
// word of a page names its block.
std::string numbered_document() {
    std::string md;
    for (int p = 0; p < 160; ++p) {
        if (p % 12 == 0)
            md += fmt::format("## Section {}\n\n", p / 12);
        for (int w = 0; w < 20 + (p * 7) % 90; ++w)
            md += fmt::format("{}p{}w{}", w ? " " : "", p, w);
        md += "\n\n";
    }
    return md;
}

std::string run(const ScratchFolder& folder, std::vector<std::string> argv) {
    auto r = run_tool(folder, std::move(argv));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string first_word(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

TEST(ClassicPdf, EveryPageOfTheExportStartsWhereThePlanStartsIt) {
    const std::string markdown = numbered_document();
    for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
        SCOPED_TRACE(paper == PaperSize::A4 ? "A4" : "Letter");
        ScratchFolder folder;
        const auto path = folder / "plan.pdf";
        ExportRequest request = request_for(markdown, path);
        request.letter = paper == PaperSize::Letter;
        std::atomic<bool> cancel{false};
        auto summary = run_pdf_export(std::move(request), cancel);
        ASSERT_TRUE(summary) << summary.error().text;

        const Document document = parse_markdown(markdown);
        EditorView view = EditorView::with_layout(document, TextLayout(*shared_fonts()));
        view.set_font(document, FontChoice::Inter);
        view.set_geometry(document, Rect{0, 0, 1000, 800}, 1);
        view.set_layout_mode(document, LayoutMode::Classic);
        view.set_paper_size(document, paper);
        while (view.settle_pages_step(document, 64)) {
        }
        const auto& starts = view.classic().checkpoints;
        ASSERT_GT(starts.size(), 10u);

        const std::string info = run(folder, {"/usr/bin/pdfinfo", path.string()});
        std::smatch pages;
        ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
        EXPECT_EQ(std::stoul(pages[1].str()), starts.size());
        ASSERT_EQ(summary->pages, starts.size());

        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::string page_text = run(folder, {"/usr/bin/pdftotext", "-f", std::to_string(i + 1), "-l",
                                                       std::to_string(i + 1), path.string(), "-"});
            const std::string word = first_word(page_text);
            const auto index = view.height_index().index_of(starts[i].block.value);
            ASSERT_TRUE(index) << i;
            const BlockKind& kind = document.blocks()[*index].kind;
            if (kind.is<BlockKind::Heading>()) {
                EXPECT_EQ(word, "Section") << "page " << i + 1;
                continue;
            }
            // The paragraph's number: count the paragraphs before it.
            int paragraph = -1;
            for (std::size_t b = 0; b <= *index; ++b)
                paragraph += document.blocks()[b].kind.is<BlockKind::Paragraph>();
            const std::string prefix = fmt::format("p{}w", paragraph);
            EXPECT_TRUE(word.starts_with(prefix)) << "page " << i + 1 << " starts with '" << word << "', the plan with "
                                                  << prefix << "…";
            if (starts[i].offset == 0)
                EXPECT_EQ(word, prefix + "0") << "page " << i + 1;
            else
                EXPECT_NE(word, prefix + "0") << "page " << i + 1 << ": a split paragraph goes on";
        }
    }
}

}  // namespace
}  // namespace morv
