// Every published example and every fixture, as written and with CR LF line endings and a
// byte-order mark: the document read gives its text back byte for byte, keeps its invariants,
// every block remembers its source, and the footnote records are those a scan of the blocks gives.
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

// The footnote records the read left equal those of a scan of every block, which the read skips
// when the text has no "[^".
void expect_notes_as_scanned(const Document& document) {
    std::vector<std::pair<KeptText, BlockKind>> pairs;
    for (const Block& block : document.blocks()) {
        KeptText kept{block.source.value_or(""), ""};
        if (const auto* start = block.origin.as<SourceOrigin::Start>())
            kept.gap = start->gap;
        else if (const auto* after = block.origin.as<SourceOrigin::After>())
            kept.gap = after->gap;
        pairs.emplace_back(std::move(kept), block.kind);
    }
    Document scanned = Document::from_parsed_blocks(std::move(pairs), "", true);
    ASSERT_EQ(scanned.blocks().size(), document.blocks().size());
    for (std::size_t i = 0; i < document.blocks().size(); ++i) {
        BlockId id = document.blocks()[i].id;
        ASSERT_EQ(scanned.blocks()[i].id, id);
        const BlockNotes* ours = document.notes().record(id);
        const BlockNotes* theirs = scanned.notes().record(id);
        ASSERT_EQ(ours == nullptr, theirs == nullptr) << "block " << i;
        if (ours) {
            EXPECT_EQ(ours->definitions, theirs->definitions) << "block " << i;
            EXPECT_EQ(ours->calls, theirs->calls) << "block " << i;
            EXPECT_EQ(ours->position, theirs->position) << "block " << i;
        }
    }
    EXPECT_EQ(document.notes().display_order(), scanned.notes().display_order());
}

void expect_read_back(const Input& input) {
    for (const auto& [name, text] : testing::line_ending_variants(input)) {
        SCOPED_TRACE(name);
        Document document = parse_markdown(text);
        document.assert_invariants();
        EXPECT_EQ(reconstruct(document), text);
        expect_notes_as_scanned(document);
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

// The writer's read-back takes the blocks one at a time: they must be the very blocks, ranges
// and order of the read at once, front matter and raw blocks that take in the block before
// them included, settled or not.
TEST(Suites, BlocksHandedOverOneAtATimeAreThoseReadAtOnce) {
    std::vector<Input> inputs = testing::commonmark_examples();
    for (std::vector<Input> more : {testing::gfm_examples(), testing::fixtures()})
        inputs.insert(inputs.end(), more.begin(), more.end());
    inputs.push_back({"front matter", "---\ntitle: x\n---\n# Heading\n"});
    // A table whose header row is a paragraph's last line: raw, taking the paragraph in.
    inputs.push_back({"raw table after a paragraph line", "\x05\n+\n-|\nb|Q\n\nafter\n"});
    for (const Input& input : inputs) {
        for (bool settle : {false, true}) {
            std::vector<Segment> at_once = parse_blocks(input.text, LabelScope{}, settle, true);
            std::size_t k = 0;
            parse_blocks_each(input.text, LabelScope{}, settle, true, [&](Segment&& segment) {
                ASSERT_LT(k, at_once.size()) << input.name;
                EXPECT_EQ(segment.start, at_once[k].start) << input.name;
                EXPECT_EQ(segment.end, at_once[k].end) << input.name;
                EXPECT_TRUE(segment.kind == at_once[k].kind) << input.name;
                ++k;
            });
            EXPECT_EQ(k, at_once.size()) << input.name;
        }
    }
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
