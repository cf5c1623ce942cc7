// Search reads the texts it keeps per block: after every kind of edit, on copies of a document
// and on a second search of the same one, its hits are those of a fresh document of the same
// blocks, whose texts are read from the model.
#include "core/search/search.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/model/document.hpp"
#include "core/model/testing/builders.hpp"
#include "core/model/testing/print.hpp"
#include "core/model/testing/random_kinds.hpp"

namespace morv::search {
namespace {

using K = BlockKind;
using S = SubTarget;

// A hit with its block's position in place of its id, to compare documents with other ids.
using PlacedHit = std::tuple<std::size_t, std::string, std::size_t, std::size_t>;

std::vector<PlacedHit> placed(const Document& doc, const std::vector<SearchMatch>& hits) {
    std::vector<PlacedHit> out;
    for (const SearchMatch& m : hits)
        out.emplace_back(doc.index_of(m.block).value_or(SIZE_MAX), debug_string(m.sub), m.range.start, m.range.end);
    return out;
}

// What search finds in a document made afresh from the kinds of `doc`, with nothing kept.
std::vector<PlacedHit> fresh_hits(const Document& doc, std::string_view query, bool case_sensitive) {
    std::vector<K> kinds;
    for (const Block& b : doc.blocks())
        kinds.push_back(b.kind);
    const Document fresh = Document::from_kinds(doc.plain(), std::move(kinds));
    return placed(fresh, search(fresh, query, case_sensitive));
}

const char* const QUERIES[] = {"e", "E", "a", "ss", "\xC3\xA9", "[^", "$x", "x", "code", "|", "ab", "\xC3\x9F"};

// Every query, both cases: `doc` as it stands (with what earlier searches kept) against a fresh
// document of its blocks.
void expect_fresh(const Document& doc, const std::string& what) {
    for (const char* query : QUERIES)
        for (bool case_sensitive : {false, true}) {
            ASSERT_EQ(placed(doc, search(doc, query, case_sensitive)), fresh_hits(doc, query, case_sensitive))
                << what << ", query \"" << query << "\", case_sensitive " << case_sensitive;
        }
}

const char* const DOCUMENTS[] = {
    "# Heading with e\n\nA paragraph, **bold e** and `code e` and [a link](http://e.example) here.\n",
    "| a | b é |\n|---|:-:|\n| e | x |\n| code | ß |\n\nAfter the table.\n",
    "```\ncode e\r\nmore code\n```\n\n    indented code e\n",
    "Inline $x^e$ math and $$x$$ display.\n\n$$\nx = e\n$$\n",
    "A note[^n] and another[^m].\n\n[^n]: The note's text with e.\n[^m]: Second, with $x$ and e.\n",
    "- item e\n- item with [^n]\n  - nested e\n\n> quoted e\n> lines\n\n[^n]: note e\n",
    "Caf\xC3\xA9 STRASSE stra\xC3\x9F" "e e\xCC\x81 \xE2\x84\xAA K k\n\n![an image e](pic.png)\n",
    "- [ ] task e\n- [x] done a\n\n1. one e\n2. two\n\n---\n\nend\n",
};

TEST(KeptTexts, SecondSearchAndFreshDocumentAgree) {
    for (const char* markdown : DOCUMENTS) {
        const Document doc = parse_markdown(markdown);
        expect_fresh(doc, std::string("first search of ") + markdown);
        expect_fresh(doc, std::string("second search of ") + markdown);
    }
}

// Each writer of the model, after a search has kept every block's text.
TEST(KeptTexts, EveryWriterDropsWhatWasKept) {
    for (const char* markdown : DOCUMENTS) {
        Document doc = parse_markdown(markdown);
        const std::string name(markdown);
        expect_fresh(doc, "before edits of " + name);

        // Typing into the first rich field.
        for (std::size_t i = 0; i < doc.blocks().size(); ++i) {
            const Block& b = doc.blocks()[i];
            const std::optional<FieldRef> f = b.kind.field_count() ? b.kind.field(b.kind.sub_at(0)) : std::nullopt;
            if (f && f->rich()) {
                doc.replace_field_text(b.id, b.kind.sub_at(0), 0, RichText{},
                                       RichText::plain("Esse e\xC3\xA9 "));
                break;
            }
        }
        expect_fresh(doc, "after typing in " + name);

        // A block's kind replaced in place: the last block becomes code.
        doc.edit_block(doc.blocks().back().id, [](Block& b) { b.kind = K::CodeBlock{"", "ee code x"}; });
        expect_fresh(doc, "after editing a block of " + name);

        // A block taken out, changed while out and put back with its id, as undo does.
        std::vector<Block> removed = doc.remove_blocks(0, 1);
        expect_fresh(doc, "after removing from " + name);
        removed[0].kind = K::Paragraph{RichText::plain("back with e and x")};
        doc.insert_blocks(0, std::move(removed));
        expect_fresh(doc, "after putting back into " + name);

        // A new block.
        std::vector<Block> fresh;
        fresh.push_back(Block{K::Heading{2, RichText::plain("new e heading")}, std::nullopt, SourceOrigin{},
                              doc.allocate_id()});
        doc.insert_blocks(doc.blocks().size(), std::move(fresh));
        expect_fresh(doc, "after inserting into " + name);
    }
}

// A copy shares what was kept until one of them changes; each then finds its own text.
TEST(KeptTexts, CopiesKeepTheirOwnTexts) {
    Document original = parse_markdown("first e\n\nsecond e\n");
    const std::vector<SearchMatch> before = search(original, "e", false);
    Document copy = original;
    copy.edit_block(copy.blocks()[0].id, [](Block& b) { b.kind = K::Paragraph{RichText::plain("eee")}; });
    EXPECT_EQ(search(original, "e", false), before);
    expect_fresh(copy, "the edited copy");
    expect_fresh(original, "the original");
    Document moved = std::move(copy);
    expect_fresh(moved, "the moved copy");
}

TEST(KeptTexts, RandomDocumentsAndEdits) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        morv::testing::RandomKinds rnd(seed);
        std::vector<K> kinds;
        for (std::size_t i = rnd.below(10) + 1; i > 0; --i)
            kinds.push_back(rnd.kind());
        Document doc = Document::from_kinds(false, std::move(kinds));
        expect_fresh(doc, "random document " + std::to_string(seed));
        for (int edit = 0; edit < 3; ++edit) {
            const BlockId id = doc.blocks()[rnd.below(doc.blocks().size())].id;
            // Sanitised as every writer's caller does.
            K kind = Document::from_kinds(false, {rnd.kind()}).blocks()[0].kind;
            doc.edit_block(id, [&](Block& b) { b.kind = std::move(kind); });
            expect_fresh(doc, "random document " + std::to_string(seed) + " after edit " + std::to_string(edit));
        }
    }
}

}  // namespace
}  // namespace morv::search
