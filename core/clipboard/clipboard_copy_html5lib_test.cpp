// The HTML flavour read by html5lib in strict mode (Debian's python3-html5lib): every output
// parses without a parse error, and its top-level elements are the fragment's blocks in order.
// Inputs: the fixture's selections and Select All over every CommonMark and GFM example and our
// Markdown fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clipboard/copy.hpp"
#include "core/clipboard/testing/copy_fixture.hpp"
#include "core/clipboard/testing/oracle.hpp"
#include "core/markdown/testing/suites.hpp"

namespace morv::clipboard {
namespace {

using namespace testing;

using K = BlockKind;
using S = SubTarget;

// The tags html5lib must find at the top of a fragment's HTML.
void push_block_tags(std::vector<std::string>& tags, const BlockKind& kind) {
    // Mirrors the shape of the HTML writer and must change with it. Levels are clamped, so 0 gives
    // h1 and 9 gives h6. A container is written as its source, hence pre. A definition has no
    // element of its own, so its children are pushed in its place, recursively.
    if (const auto* h = kind.as<K::Heading>())
        tags.push_back("h" + std::to_string(std::clamp<int>(h->level, 1, 6)));
    else if (kind.is<K::Paragraph>())
        tags.emplace_back("p");
    else if (kind.is<K::BulletList>() || kind.is<K::TaskList>())
        tags.emplace_back("ul");
    else if (kind.is<K::OrderedList>())
        tags.emplace_back("ol");
    else if (kind.is<K::BlockQuote>() || kind.is<K::Callout>())
        tags.emplace_back("blockquote");
    else if (kind.is<K::CodeBlock>() || kind.is<K::FencedEmbed>() || kind.is<K::FootnoteContainer>())
        tags.emplace_back("pre");
    else if (kind.is<K::ThematicBreak>())
        tags.emplace_back("hr");
    else if (kind.is<K::Image>())
        tags.emplace_back("figure");
    else if (kind.is<K::Table>())
        tags.emplace_back("table");
    else if (kind.is<K::MathBlock>())
        tags.emplace_back("div");
    else if (const auto* d = kind.as<K::FootnoteDefinition>())
        for (const BlockKind& child : d->def.children)
            push_block_tags(tags, child);
}

// A heading followed by a task list gives "ok h1 ul", and an empty fragment gives just "ok". The
// text is compared whole with the script's answer, so both sides must agree on the single spaces.
std::string expected_line(const std::vector<BlockKind>& fragment) {
    std::vector<std::string> tags;
    for (const BlockKind& kind : fragment)
        push_block_tags(tags, kind);
    std::string line = "ok";
    for (const std::string& tag : tags)
        line += " " + tag;
    return line;
}

// One html5lib run over every HTML text; one answer line per text.
std::vector<std::string> html5lib_lines(const std::vector<std::string>& htmls) {
    // The interpreter and the script's directory come from macros the build defines. Sending all
    // texts at once avoids starting Python for each of several hundred cases.
    return run_on_records(std::string(MORV_PYTHON3) + " " + MORV_COPY_TESTING + "/html5lib_blocks.py",
                          "clipboard_copy_html5lib", htmls);
}

// Owns its blocks, because the document they were copied from may be gone by the time the batch is
// checked.
struct Case {
    std::string name;
    std::vector<BlockKind> fragment;
};

// Text, answer and case share one index, so the texts must be sent in the order of the cases.
void expect_html5lib_agrees(const std::vector<Case>& cases) {
    std::vector<std::string> htmls;
    for (const Case& c : cases)
        htmls.push_back(fragment_to_html(c.fragment));
    std::vector<std::string> lines = html5lib_lines(htmls);
    // This guards the indexing below: a missing interpreter or a run that stops early shows up as
    // a wrong number of lines. ASSERT leaves only this helper, so callers make it their last step.
    ASSERT_EQ(lines.size(), cases.size()) << "html5lib (python3-html5lib on " << MORV_PYTHON3 << ") did not answer";
    // Reporting stops after ten mismatches, since one change in the writer can break hundreds of
    // cases, each printing its whole HTML.
    std::size_t failures = 0;
    for (std::size_t i = 0; i < cases.size() && failures < 10; ++i) {
        std::string expected = expected_line(cases[i].fragment);
        if (lines[i] != expected) {
            ++failures;
            ADD_FAILURE() << cases[i].name << "\n  html5lib: " << lines[i] << "\n  expected: " << expected
                          << "\n  html: " << htmls[i];
        }
    }
}

TEST(Html5lib, FixtureSelections) {
    const Document& d = copy_fixture();
    // Arguments go in pairs of ends: block position, field and offset of the anchor, then the same
    // three of the focus.
    auto sel = [&d](std::size_t a, S as, std::size_t ao, std::size_t f, S fs, std::size_t fo) {
        return selection_of(point_at(d, a, as, ao), point_at(d, f, fs, fo));
    };
    // Chosen for cuts that could unbalance the HTML: lists that begin at a nested item, a table
    // without its header row, text from notes, and a selection that gives an empty fragment.
    std::vector<std::pair<std::string, Selection>> selections = {
        {"select all", select_all(d)},
        {"paragraph to list", sel(2, S::body(), 3, 5, S::list_item(1), 2)},
        {"inside a nested item", sel(5, S::list_item(1), 0, 5, S::list_item(1), 4)},
        {"ordered list from a nested item", sel(6, S::list_item(1), 0, 7, S::list_item(1), 2)},
        {"table from its second body row", sel(11, S::table_cell(2, 1), 0, 13, S::body(), 0)},
        {"notes", sel(14, S::footnote_child(0), 0, 15, S::footnote_child(2), 3)},
        {"body into a note", sel(2, S::body(), 0, 14, S::footnote_child(0), 2)},
    };
    std::vector<Case> cases;
    for (auto& [name, selection] : selections)
        cases.push_back({name, selection_fragment(d, selection)});
    // The constructs the fixture cannot hold: an empty paragraph, a deep first item, odd levels.
    cases.push_back({"constructs", {K::Paragraph{}, K::BulletList{{ListItem{2, RichText::plain("deep")}}},
                                    K::Heading{0, RichText::plain("h")}, K::BlockQuote{{RichText{}}},
                                    K::OrderedList{1, {ListItem{0, RichText::plain("a")}, ListItem{3, RichText::plain("b")}}}}});
    expect_html5lib_agrees(cases);
}

TEST(Html5lib, SelectAllOverTheSuites) {
    std::vector<Case> cases;
    for (morv::testing::SuiteInput& input : morv::testing::all_suite_inputs()) {
        Document d = parse_markdown(input.text);
        // The document ends with this iteration; the case keeps only the copied fragment.
        cases.push_back({input.name, selection_fragment(d, select_all(d))});
    }
    // Without this check a missing examples package would leave few or no cases, and the test
    // would pass without having tested much.
    ASSERT_GT(cases.size(), 600u) << "the CommonMark examples (npm commonmark-spec) are missing";
    expect_html5lib_agrees(cases);
}

}  // namespace
}  // namespace morv::clipboard
