// Choosing labels for new footnotes: literal references count as used keys.
#include "core/footnote/footnote_labels.hpp"

#include <gtest/gtest.h>

#include "core/model/testing/builders.hpp"

#include "core/model/document.hpp"
#include "core/model/label.hpp"

namespace morv {
namespace {

using namespace morv::testing;

using K = BlockKind;


// Key 1 comes from the index and 2 from the literal text, so the first free number is 3. The
// second call relies on the changed set and the advanced counter, without gathering the keys
// again.
TEST(FootnoteLabels, LiteralReferencesCount) {
    Document doc = Document::from_kinds(false, {def("1", {}), para({text("see [^2] here")})});
    std::set<std::string> used = used_footnote_keys(doc);
    EXPECT_EQ(used, (std::set<std::string>{"1", "2"}));
    std::uint64_t counter = 1;
    EXPECT_EQ(next_free_footnote_label(used, counter), "3");
    EXPECT_EQ(counter, 4u);
    EXPECT_EQ(next_free_footnote_label(used, counter), "4");
    EXPECT_TRUE(used.contains("4"));

    Document empty = Document::from_kinds(false, {});
    std::set<std::string> none = used_footnote_keys(empty);
    std::uint64_t c = 1;
    EXPECT_EQ(next_free_footnote_label(none, c), "1");
}

TEST(FootnoteLabels, WhatIsCollected) {
    const MarkSet bold{MarkSet::BOLD}, code{MarkSet::CODE};
    struct Case {
        std::vector<InlineRun> runs;
        std::set<std::string> keys;
    };
    // The first case needs trimming, collapsing of inner spaces and lowering of case. The label
    // split over three runs yields nothing because no single run holds both "[^" and "]". The last
    // shows that normalising may turn one character into two.
    std::vector<Case> cases = {
        {{text("[^ Big  X ]")}, {"big x"}},
        {{text("[^a[^b] [^c]")}, {"b", "c"}},
        {{text("[^]")}, {}},
        {{text("[^  ]")}, {}},
        {{text("[^open")}, {}},
        {{text("\\[^esc]")}, {"esc"}},  // no escapes are honoured
        {{text("[^"), text("5", bold), text("]")}, {}},
        {{text("[^4]", code)}, {}},
        {{text("x"), call("9"), text("[^\xE1\xBA\x9E]")}, {"ss"}},
    };
    for (const Case& c : cases) {
        std::set<std::string> keys;
        collect_literal_footnote_keys(para(c.runs), keys);
        EXPECT_EQ(keys, c.keys) << rich(c.runs).text();
    }
    // Every rich field of the kind counts, nested notes included.
    std::set<std::string> keys;
    // The quote sits inside a note of a container, so its text is found only if the field list
    // descends into nested blocks. The code block below shares the set and would add a second key
    // if its text were scanned.
    collect_literal_footnote_keys(
        K::FootnoteContainer{"", {FootnoteDef::make("n", {K::BlockQuote{{rich({text("[^q]")})}}})}}, keys);
    collect_literal_footnote_keys(K::CodeBlock{"", "[^code]"}, keys);
    EXPECT_EQ(keys, (std::set<std::string>{"q"}));
}

}  // namespace
}  // namespace morv
