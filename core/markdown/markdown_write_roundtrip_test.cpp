// The writer over every published example and every fixture, as written and with CR LF line
// endings and a byte-order mark: an unchanged document comes back byte for byte; with every
// block's kept source dropped, the output (and the canonical form) reads back to the blocks
// first read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/testing/suites.hpp"
#include "core/markdown/write.hpp"
#include "core/model/testing/print.hpp"

namespace morv {
namespace {

using testing::SuiteInput;

std::vector<SuiteInput> every_variant(const std::vector<SuiteInput>& inputs) {
    std::vector<SuiteInput> out;
    for (const SuiteInput& input : inputs)
        for (SuiteInput& variant : testing::line_ending_variants(input))
            out.push_back(std::move(variant));
    return out;
}

std::vector<BlockKind> kinds_of(const Document& document) {
    std::vector<BlockKind> kinds;
    for (const Block& block : document.blocks())
        kinds.push_back(block.kind);
    return kinds;
}

std::string describe(const std::vector<BlockKind>& kinds) {
    std::string out;
    for (const BlockKind& kind : kinds)
        out += "  " + debug_string(kind) + "\n";
    return out;
}

// Small inputs at the edges of the checks below, and any that once failed them.
const std::vector<SuiteInput>& edge_inputs() {
    static const std::vector<SuiteInput> cases = {
        {"empty file", ""},
        {"blank file", "\n\n  \n"},
        {"no final line feed", "# Title\n\n\n\nwrapped\nparagraph  "},
        {"text starting with U+FEFF", "\xEF\xBB\xBFword\n"},
        {"lone carriage returns", "a\rb\r\r- c\r- d"},
        {"a list before a container that starts with one", "* a\n\n- c\n\n  [^n]: note\n\nx[^n]\n"},
        {"carriage returns from character references", "a &#13; b&#xD;\n\n# h&#13;i\n\n| x&#xd;y |\n| - |\n"},
        {"inline HTML opening a paragraph after a definition", "   [foh]:z\n      <script>foo]\n"},
        {"an inline tag opening a paragraph after a definition", "[foo]: /u\n<a>bar *b*\n"},
        {"a paragraph going on into a list the model cannot hold", "[ref]:*\na\n- [ref]:a\n[ref]"},
    };
    return cases;
}

void expect_byte_for_byte(const std::vector<SuiteInput>& inputs) {
    for (const SuiteInput& input : every_variant(inputs)) {
        Document document = parse_markdown(input.text);
        EXPECT_EQ(serialize_markdown(document), input.text) << input.name;
    }
}

struct Tally {
    std::size_t passed = 0;
    std::size_t failed = 0;
};

// With every kept source dropped the writer has to write each block itself; what it writes,
// and the canonical form, must read back to the kinds first read.
void expect_forced_rewrite(const std::vector<SuiteInput>& inputs, const char* table) {
    Tally tally;
    for (const SuiteInput& input : every_variant(inputs)) {
        Document document = parse_markdown(input.text);
        std::vector<BlockKind> settled = kinds_of(document);
        for (const Block& block : document.blocks())
            document.set_source(block.id, std::nullopt);
        std::string written = serialize_markdown(document);
        std::string canonical = serialize_markdown_canonical(document);
        std::vector<BlockKind> rewritten = kinds_of(parse_markdown(written));
        std::vector<BlockKind> canonical_kinds = kinds_of(parse_markdown(canonical));
        bool ok = true;
        if (rewritten != settled) {
            ok = false;
            ADD_FAILURE() << input.name << ": rewritten text reads back differently\ninput:\n"
                          << input.text << "\nwritten:\n" << written << "\nexpected:\n" << describe(settled)
                          << "got:\n" << describe(rewritten);
        }
        if (canonical_kinds != settled) {
            ok = false;
            ADD_FAILURE() << input.name << ": canonical text reads back differently\ninput:\n"
                          << input.text << "\nwritten:\n" << canonical << "\nexpected:\n" << describe(settled)
                          << "got:\n" << describe(canonical_kinds);
        }
        ++(ok ? tally.passed : tally.failed);
    }
    std::printf("forced rewrite, %s: %zu passed, %zu failed\n", table, tally.passed, tally.failed);
}

// Every other block keeps its source: kept and rewritten blocks side by side still read back to
// the kinds first read.
void expect_half_rewrite(const std::vector<SuiteInput>& texts, const char* table) {
    Tally tally;
    for (std::size_t parity = 0; parity < 2; ++parity) {
        for (const SuiteInput& input : texts) {
            Document document = parse_markdown(input.text);
            std::vector<BlockKind> settled = kinds_of(document);
            for (std::size_t b = parity; b < document.blocks().size(); b += 2)
                document.set_source(document.blocks()[b].id, std::nullopt);
            std::string written = serialize_markdown(document);
            std::vector<BlockKind> back = kinds_of(parse_markdown(written));
            if (back == settled) {
                ++tally.passed;
                continue;
            }
            ++tally.failed;
            ADD_FAILURE() << input.name << ", blocks from " << parity << " on rewritten: reads back differently\ninput:\n"
                          << input.text << "\nwritten:\n" << written << "\nexpected:\n" << describe(settled)
                          << "got:\n" << describe(back);
        }
    }
    std::printf("half rewrite, %s: %zu passed, %zu failed\n", table, tally.passed, tally.failed);
}

TEST(Roundtrip, CommonMarkExamplesComeBackByteForByte) {
    std::vector<SuiteInput> examples = testing::commonmark_examples();
    ASSERT_GT(examples.size(), 600u);
    expect_byte_for_byte(examples);
}

TEST(Roundtrip, GfmExamplesComeBackByteForByte) {
    std::vector<SuiteInput> examples = testing::gfm_examples();
    if (examples.empty())
        GTEST_SKIP() << "the GFM cases were not extracted (node missing)";
    expect_byte_for_byte(examples);
}

TEST(Roundtrip, FixturesComeBackByteForByte) {
    std::vector<SuiteInput> inputs = testing::fixtures();
    ASSERT_GE(inputs.size(), 14u);
    expect_byte_for_byte(inputs);
    expect_byte_for_byte(edge_inputs());
}

TEST(Roundtrip, CommonMarkExamplesReadBackAfterForcedRewrite) {
    expect_forced_rewrite(testing::commonmark_examples(), "CommonMark examples");
}

TEST(Roundtrip, GfmExamplesReadBackAfterForcedRewrite) {
    std::vector<SuiteInput> examples = testing::gfm_examples();
    if (examples.empty())
        GTEST_SKIP() << "the GFM cases were not extracted (node missing)";
    expect_forced_rewrite(examples, "GFM examples");
}

TEST(Roundtrip, FixturesReadBackAfterForcedRewrite) {
    expect_forced_rewrite(testing::fixtures(), "fixtures");
    expect_forced_rewrite(edge_inputs(), "edge inputs");
}

// A file that begins with U+FEFF reads it as a byte-order mark. A document without one whose
// output would begin with it from verbatim text (raw Markdown, a kept source) keeps those bytes
// as they are: a character reference there would stay literal in what is kept.
TEST(Roundtrip, VerbatimTextLeadingWithUFeffKeepsItsBytes) {
    using K = BlockKind;
    const std::string raw = "\xEF\xBB\xBF<e\np>";
    const struct {
        const char* name;
        std::string file;  // read, its first block removed; empty: the blocks below, new
        std::vector<BlockKind> blocks;
    } rows[] = {
        {"new raw Markdown", "", {K::FencedEmbed{"raw-markdown", raw}, K::Paragraph{RichText::plain("after")}}},
        {"kept raw Markdown", "a\n\n" + raw + "\n", {}},
        {"kept paragraph", "a\n\n\xEF\xBB\xBFword *b*\n", {}},
    };
    for (const auto& r : rows) {
        Document doc = Document::from_kinds(false, r.blocks);
        if (!r.file.empty()) {
            doc = parse_markdown(r.file);
            doc.remove_blocks(0, 1);
        }
        std::vector<BlockKind> want = kinds_of(doc);
        for (const std::string& written : {serialize_markdown(doc), serialize_markdown_canonical(doc)}) {
            Document back = parse_markdown(written);
            EXPECT_FALSE(back.bom()) << r.name;
            EXPECT_EQ(describe(kinds_of(back)), describe(want)) << r.name << ": " << written;
            EXPECT_EQ(describe(parse_block_kinds(written, {})), describe(want)) << r.name << ": " << written;
        }
    }
    // Fields escape it where they begin.
    Document para = Document::from_kinds(false, {K::Paragraph{RichText::plain("\xEF\xBB\xBFx")}});
    EXPECT_EQ(serialize_markdown_canonical(para), "&#xFEFF;x\n");
}

// Each example followed by the next one: blocks from different examples become neighbours.
std::vector<SuiteInput> neighbours(const std::vector<SuiteInput>& inputs) {
    std::vector<SuiteInput> out;
    for (std::size_t i = 0; i + 1 < inputs.size(); ++i)
        out.push_back({inputs[i].name + " then " + inputs[i + 1].name, inputs[i].text + "\n\n" + inputs[i + 1].text});
    return out;
}

TEST(Roundtrip, KeptAndRewrittenBlocksSideBySide) {
    expect_half_rewrite(every_variant(testing::commonmark_examples()), "CommonMark examples");
    expect_half_rewrite(every_variant(testing::gfm_examples()), "GFM examples");
    expect_half_rewrite(every_variant(testing::fixtures()), "fixtures");
    expect_half_rewrite(neighbours(testing::commonmark_examples()), "CommonMark neighbours");
    expect_half_rewrite(neighbours(testing::gfm_examples()), "GFM neighbours");
}

}  // namespace
}  // namespace morv
