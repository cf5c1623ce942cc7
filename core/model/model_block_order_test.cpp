// Block order: inserting and removing blocks costs id index writes for the blocks that come and
// go, not for the blocks after them; runs of inserts at one place, at the front and at the end
// renumber only small windows, and positions stay exact throughout.
#include "core/model/document.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/model/testing/document_internals.hpp"

namespace morv {
namespace {

using K = BlockKind;

Document paragraphs(std::size_t n) {
    std::vector<BlockKind> kinds;
    for (std::size_t i = 0; i < n; ++i)
        kinds.push_back(K::Paragraph{RichText::plain("p" + std::to_string(i))});
    return Document::from_kinds(false, std::move(kinds));
}

Block fresh(Document& doc, const std::string& text) {
    return Block{K::Paragraph{RichText::plain(text)}, std::nullopt, SourceOrigin::Detached{}, doc.allocate_id()};
}

// Every block is found at its own position.
void expect_positions(const Document& doc) {
    doc.assert_invariants();
    for (std::size_t i = 0; i < doc.blocks().size(); ++i)
        ASSERT_EQ(doc.index_of(doc.blocks()[i].id), i);
}

// Writes to the index for one insertion and its removal in the middle of a document of n blocks.
std::uint64_t writes_for_one_block(std::size_t n) {
    Document doc = paragraphs(n);
    std::uint64_t before = DocumentInternals::index_writes(doc);
    Block b = fresh(doc, "new");
    BlockId id = b.id;
    doc.insert_blocks(n / 2, {std::move(b)});
    EXPECT_EQ(doc.index_of(id), n / 2);
    doc.remove_blocks(n / 2, n / 2 + 1);
    EXPECT_EQ(doc.index_of(id), std::nullopt);
    EXPECT_EQ(doc.index_of(doc.blocks()[n / 2].id), n / 2);
    return DocumentInternals::index_writes(doc) - before;
}

TEST(BlockOrder, OneInsertionCostsTheSameAtAnyLength) {
    EXPECT_EQ(writes_for_one_block(1000), 1u);
    EXPECT_EQ(writes_for_one_block(100000), 1u);
}

// Where inserts pile up, the keys run out and windows are renumbered; the writes stay a small
// multiple of the inserts whatever the document's length.
TEST(BlockOrder, RunsOfInsertsRenumberSmallWindows) {
    struct Case {
        const char* name;
        std::size_t n;
        std::function<std::size_t(const Document&, std::size_t step)> at;
    } cases[] = {
        {"same place, short", 1000, [](const Document&, std::size_t) { return std::size_t(500); }},
        {"same place, long", 100000, [](const Document&, std::size_t) { return std::size_t(50000); }},
        {"front", 1000, [](const Document&, std::size_t) { return std::size_t(0); }},
        {"end", 1000, [](const Document& d, std::size_t) { return d.blocks().size(); }},
        {"after each new one", 1000, [](const Document&, std::size_t step) { return 500 + step; }},
    };
    constexpr std::size_t INSERTS = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc = paragraphs(c.n);
        std::uint64_t before = DocumentInternals::index_writes(doc);
        for (std::size_t step = 0; step < INSERTS; ++step)
            doc.insert_blocks(c.at(doc, step), {fresh(doc, "x" + std::to_string(step))});
        std::uint64_t writes = DocumentInternals::index_writes(doc) - before;
        EXPECT_LT(writes, 20 * INSERTS);
        expect_positions(doc);
    }
}

// Removing everything around a place and inserting there again still finds room.
TEST(BlockOrder, InsertsAfterRemovalsKeepPositionsExact) {
    Document doc = paragraphs(64);
    for (int round = 0; round < 200; ++round) {
        std::size_t at = static_cast<std::size_t>(round * 7) % doc.blocks().size();
        if (round % 3 == 2 && doc.blocks().size() > 4)
            doc.remove_blocks(at, std::min(at + 3, doc.blocks().size()));
        else
            doc.insert_blocks(at, {fresh(doc, "a"), fresh(doc, "b")});
    }
    expect_positions(doc);
}

// A copy owns its blocks: changing it leaves the original as it was.
TEST(BlockOrder, CopiesAreDeep) {
    Document doc = paragraphs(3);
    Document copy = doc;
    copy.insert_blocks(1, {fresh(copy, "new")});
    copy.edit_block(copy.blocks()[0].id, [](Block& b) { b.kind = K::Paragraph{RichText::plain("changed")}; });
    ASSERT_EQ(doc.blocks().size(), 3u);
    EXPECT_EQ(doc.blocks()[0].kind, K(K::Paragraph{RichText::plain("p0")}));
    expect_positions(doc);
    expect_positions(copy);
}

// Splices anywhere, in runs at one place and far apart, against a plain vector of ids: every
// block stays in order with its own text, reading forward, backward and by position, and copies
// and moves keep the same order.
TEST(BlockOrder, SplicesAnywhereKeepTheOrderAVectorWould) {
    Document doc = paragraphs(50);
    std::vector<BlockId> model;
    for (const Block& b : doc.blocks())
        model.push_back(b.id);
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
    std::size_t place = 25;
    for (int round = 0; round < 3000; ++round) {
        if (round % 40 == 0)
            place = pick(model.size());  // jump elsewhere, then stay near the new place
        place = std::min(place + pick(2), model.size());
        if (pick(2) == 0 && model.size() > 3) {
            std::size_t start = std::min(place, model.size() - 1);
            std::size_t end = std::min(model.size(), start + 1 + pick(3));
            std::vector<Block> removed = doc.remove_blocks(start, end);
            ASSERT_EQ(removed.size(), end - start);
            for (std::size_t k = 0; k < removed.size(); ++k)
                ASSERT_EQ(removed[k].id, model[start + k]);
            model.erase(model.begin() + std::ptrdiff_t(start), model.begin() + std::ptrdiff_t(end));
            place = start;
        } else {
            std::vector<Block> added;
            for (std::size_t k = 0, count = 1 + pick(4); k < count; ++k)
                added.push_back(fresh(doc, "r" + std::to_string(round) + "." + std::to_string(k)));
            std::vector<BlockId> ids;
            for (const Block& b : added)
                ids.push_back(b.id);
            doc.insert_blocks(place, std::move(added));
            model.insert(model.begin() + std::ptrdiff_t(place), ids.begin(), ids.end());
        }
    }
    auto expect_order = [&](const Document& d) {
        ASSERT_EQ(d.blocks().size(), model.size());
        std::size_t i = 0;
        for (const Block& b : d.blocks())
            ASSERT_EQ(b.id, model[i++]);
        i = model.size();
        for (auto it = d.blocks().rbegin(); it != d.blocks().rend(); ++it)
            ASSERT_EQ(it->id, model[--i]);
        expect_positions(d);
    };
    expect_order(doc);
    Document copy = doc;
    expect_order(copy);
    Document moved = std::move(copy);
    expect_order(moved);
    moved.insert_blocks(moved.blocks().size(), {fresh(moved, "end")});
    EXPECT_EQ(moved.blocks().back().kind, K(K::Paragraph{RichText::plain("end")}));
    expect_order(doc);
}

}  // namespace
}  // namespace morv
