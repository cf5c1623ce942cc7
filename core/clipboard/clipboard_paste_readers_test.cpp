// The HTML table and Markdown readers of pasted text: the first table's cells, Markdown blocks
// with their tables capped, and the link gate that no refused target gets through, whether it
// sits in a structured link, an image or raw Markdown that the writer puts back as it is.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/html/safe_href.hpp"
#include "core/clipboard/html/testing/describe.hpp"
#include "core/clipboard/paste_read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/document.hpp"
#include "platform/markdown/markdown.hpp"

namespace morv::clipboard {
namespace {

using K = BlockKind;

std::string described(const std::vector<BlockKind>& blocks) {
    std::string out;
    for (const BlockKind& block : blocks)
        out += (out.empty() ? "" : "\n") + testing::describe(block);
    return out;
}

std::string saved(const std::vector<BlockKind>& blocks) {
    return serialize_markdown(Document::from_kinds(false, blocks));
}

TEST(HtmlTableMatrix, FirstTableOnly) {
    EXPECT_EQ(html_table_matrix("<p>Intro</p><table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td><b>2</b></td></tr>"
                                "</table><table><tr><td>other</td></tr></table>"),
              (TextMatrix{{"a", "b"}, {"1", "2"}}));
    EXPECT_EQ(html_table_matrix("<p>no table <b>here</b></p>"), std::nullopt);
    EXPECT_EQ(html_table_matrix(""), std::nullopt);
    // Rows come out as wide as the table.
    EXPECT_EQ(html_table_matrix("<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td></tr></table>"),
              (TextMatrix{{"a", "b", "c"}, {"d", "", ""}}));
    // A footnote reference is an inline object: U+FFFC in the cell's text.
    EXPECT_EQ(html_table_matrix("<table><tr><td>x<sup data-morv-footnote=\"1\">1</sup></td><td>y</td></tr></table>"),
              (TextMatrix{{"x\xEF\xBF\xBC", "y"}}));
}

TEST(HtmlTableMatrix, HostileTableStaysWithinTheCaps) {
    std::string html = "<table><tr>";
    for (int i = 0; i < 3000; ++i)
        html += "<td>";
    for (int i = 0; i < 2999; ++i)
        html += "<tr><td>";
    std::optional<TextMatrix> matrix = html_table_matrix(html + "</table>");
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->size(), 39u);
    for (const auto& row : *matrix)
        EXPECT_EQ(row.size(), 256u);
}

TEST(MarkdownPaste, Blocks) {
    EXPECT_TRUE(parse_markdown_paste("").empty());
    EXPECT_EQ(described(parse_markdown_paste("# Title\n\nSome *text*.\n\n- a\n- b\n")),
              "H1[Title]\nP[Some {I:text}.]\nUL[0:a; 0:b]");
    EXPECT_EQ(described(parse_markdown_paste("| a | b |\n|:--|--:|\n| 1 | 2 |\n")), "T(LR)[a | b / 1 | 2]");
}

// 20,000 columns keep 10,000 and no body row; 100 columns keep 99 body rows.
TEST(MarkdownPaste, TablesAreCapped) {
    auto table_text = [](std::size_t columns, std::size_t body) {
        std::string header = "|", rule = "|", row = "|";
        for (std::size_t c = 0; c < columns; ++c) {
            header += "h|";
            rule += "-|";
            row += "x|";
        }
        std::string text = header + "\n" + rule + "\n";
        for (std::size_t r = 0; r < body; ++r)
            text += row + "\n";
        return text;
    };
    std::vector<BlockKind> wide = parse_markdown_paste(table_text(20000, 2));
    ASSERT_EQ(wide.size(), 1u);
    const TableData& w = wide[0].as<K::Table>()->data;
    EXPECT_EQ(w.columns(), 10000u);
    EXPECT_EQ(w.header.size(), 10000u);
    EXPECT_TRUE(w.rows.empty());

    std::vector<BlockKind> tall = parse_markdown_paste(table_text(100, 150));
    ASSERT_EQ(tall.size(), 1u);
    const TableData& t = tall[0].as<K::Table>()->data;
    EXPECT_EQ(t.columns(), 100u);
    EXPECT_EQ(t.rows.size(), 99u);
    for (const auto& row : t.rows)
        EXPECT_EQ(row.size(), 100u);
}

struct GateCase {
    std::string markdown;
    std::string blocks;  // described
};

// Refused links keep their text, refused images their alternative text; accepted targets stay.
TEST(MarkdownPaste, RefusedLinksKeepTheirText) {
    const std::vector<GateCase> cases = {
        {"[click](javascript:alert(1)) and [ok](https://example.com)",
         "P[click and {>https://example.com:ok}]"},
        {"[data](data:text/html;base64,PHNjcmlwdD4=)", "P[data]"},
        {"[caps](JaVaScRiPt:x)", "P[caps]"},
        {"**[bold](javascript:x)**", "P[{B:bold}]"},
        {"[ref][r]\n\n[r]: javascript:steal()\n", "P[ref]"},
        {"<javascript:alert(1)>", "P[javascript:alert(1)]"},
        {"- [item](vbscript:x)\n", "UL[0:item]"},
        {"| [c](javascript:x) |\n|---|\n| [d](file:///etc/passwd) |\n", "T(-)[c / d]"},
        {"> [q](javascript:x)\n", "Q[q]"},
        {"![alt text](javascript:x)", "P[alt text]"},
        {"![](data:image/png;base64,AAAA)", ""},
        {"text ![inline](data:image/png;base64,AAAA) more", "P[text inline more]"},
        {"[relative](docs/page.md) [frag](#top)", "P[{>docs/page.md:relative} {>#top:frag}]"},
    };
    for (const GateCase& c : cases)
        EXPECT_EQ(described(parse_markdown_paste(c.markdown)), c.blocks) << c.markdown;
}

// The links, images and definitions of a Markdown text whose targets safe_href refuses.
std::size_t refused_targets(std::string_view text) {
    markdown::Parsed parsed = markdown::parse(text, markdown::Options::all());
    std::size_t n = 0;
    for (const markdown::Event& e : parsed.events)
        if (e.kind == markdown::EventKind::Start && (e.tag == markdown::Tag::Link || e.tag == markdown::Tag::Image) &&
            !safe_href(e.destination()))
            ++n;
    for (const markdown::LinkDefinition& d : parsed.link_definitions)
        n += safe_href(d.destination) ? 0 : 1;
    return n;
}

// Whatever the reader keeps as raw Markdown is written back as it is, so the gate cleans that
// text too: nothing refused reaches the saved file, and the text around stays.
TEST(MarkdownPaste, RawMarkdownLosesRefusedTargets) {
    const std::vector<std::string> texts = {
        "[click](javascript:alert(1))",
        "Some [a](javascript:x) text\n\n[r]: javascript:y\n",
        "- a\n  - b\n    - c\n      - d\n        - e\n          - f\n            - [deep](javascript:x)\n",
        "Note[^1].\n\n[^1]: See [here](javascript:x) and ![img](data:image/png;base64,AA).\n",
        "- item\n\n  [^n]: [bad](javascript:x)\n",
        "<div>\n\n[x](javascript:z)\n\n</div>\n",
        "> - [q](javascript:x)\n>   1. ![i](data:x)\n>      > [r]\n\n[r]: javascript:y\n",
    };
    for (const std::string& text : texts) {
        ASSERT_GT(refused_targets(text), 0u) << text;
        std::string file = saved(parse_markdown_paste(text));
        EXPECT_EQ(file.find("javascript"), std::string::npos) << text << "\nsaved:\n" << file;
        EXPECT_EQ(file.find("data:"), std::string::npos) << text << "\nsaved:\n" << file;
        EXPECT_EQ(refused_targets(file), 0u) << text << "\nsaved:\n" << file;
    }
    std::string deep = saved(parse_markdown_paste(texts[2]));
    EXPECT_NE(deep.find("deep"), std::string::npos) << deep;
    // Brackets around a refused link are text of their own: they stay, and read as no link.
    std::string nested = saved(parse_markdown_paste("[[x](javascript:a)](javascript:b)"));
    EXPECT_EQ(refused_targets(nested), 0u) << nested;
}

TEST(CleanMarkdownSource, SplicesOnlyRefusedConstructs) {
    EXPECT_EQ(clean_markdown_source("a [b](https://x) c"), "a [b](https://x) c");
    EXPECT_EQ(clean_markdown_source("a [b *c*](javascript:x) d"), "a b *c* d");
    EXPECT_EQ(clean_markdown_source("![alt](data:x)"), "alt");
    EXPECT_EQ(clean_markdown_source("[](javascript:x)!"), "!");
    EXPECT_EQ(clean_markdown_source("[r]: javascript:x\nnext\n"), "\nnext\n");
    EXPECT_EQ(clean_markdown_source("[[x](javascript:a)](javascript:b)"), "x");
    EXPECT_EQ(clean_markdown_source("`[a](javascript:x)`"), "`[a](javascript:x)`");
}

}  // namespace
}  // namespace morv::clipboard
