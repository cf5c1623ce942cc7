// Every published example and every fixture, as written and with CR LF line endings and a
// byte-order mark: the document read gives its text back byte for byte, keeps its invariants,
// and every block remembers its source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/testing/suites.hpp"

namespace morv {
namespace {

using testing::read_all;
using Input = testing::SuiteInput;

// The first gap, every source with its gap, and the tail, with the file's line endings and
// byte-order mark put back.
std::string reconstruct(const Document& document) {
    std::string out;
    for (const Block& block : document.blocks()) {
        if (const auto* start = block.origin.as<SourceOrigin::Start>())
            out += start->gap;
        else if (const auto* after = block.origin.as<SourceOrigin::After>())
            out += after->gap;
        out += block.source.value_or("");
    }
    if (const auto* tail = document.tail().as<SourceOrigin::After>())
        out += tail->gap;
    if (document.crlf()) {
        std::string crlf;
        for (char c : out) {
            if (c == '\n')
                crlf.push_back('\r');
            crlf.push_back(c);
        }
        out = std::move(crlf);
    }
    if (document.bom())
        out.insert(0, "\xEF\xBB\xBF");
    return out;
}

void expect_read_back(const Input& input) {
    for (const auto& [name, text] : testing::line_ending_variants(input)) {
        SCOPED_TRACE(name);
        Document document = parse_markdown(text);
        document.assert_invariants();
        EXPECT_EQ(reconstruct(document), text);
        for (const Block& block : document.blocks()) {
            EXPECT_TRUE(block.source.has_value());
            EXPECT_EQ(block.kind, BlockKind::sanitized(block.kind)) << debug_string(block.kind);
        }
        if (document.blocks().size() > 1) {
            EXPECT_TRUE(document.tail().is<SourceOrigin::After>());
        }
    }
}

void expect_all(const std::vector<Input>& inputs) {
    for (const Input& input : inputs)
        expect_read_back(input);
}

TEST(Suites, CommonMarkExamplesReadBackByteForByte) {
    std::vector<Input> examples = testing::commonmark_examples();
    ASSERT_GT(examples.size(), 600u);
    expect_all(examples);
}

TEST(Suites, GfmExamplesReadBackByteForByte) {
    std::vector<Input> examples = testing::gfm_examples();
    if (examples.empty())
        GTEST_SKIP() << "the GFM cases were not extracted (node missing)";
    expect_all(examples);
}

TEST(Suites, FixturesReadBackByteForByte) {
    std::vector<Input> inputs = testing::fixtures();
    ASSERT_GE(inputs.size(), 14u);
    expect_all(inputs);
}

// What the model cannot hold is kept as raw Markdown, never approximated.
TEST(Suites, RawListsStayRaw) {
    Document document = parse_markdown(read_all(MORV_TESTDATA "/markdown/raw_lists.md"));
    std::size_t raw = 0, containers = 0;
    for (const Block& block : document.blocks()) {
        if (const auto* embed = block.kind.as<BlockKind::FencedEmbed>(); embed && embed->kind == "raw-markdown")
            ++raw;
        if (block.kind.is<BlockKind::FootnoteContainer>())
            ++containers;
    }
    EXPECT_EQ(raw, 8u);
    EXPECT_EQ(containers, 1u);
}

}  // namespace
}  // namespace morv
