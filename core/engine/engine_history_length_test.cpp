// Return, Backspace at a block start, Undo and Redo cost the same in a document of 1,000 blocks
// and in one of 100,000: the same heap allocations and the same id index writes. Time is left
// to the benchmark; these count what would grow with the document if anything did.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/engine/engine.hpp"
#include "core/model/testing/document_internals.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// These replace the global pair, so free() here matches the malloc() above; GCC cannot see that
// an inlined `delete` calls this replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace morv {
namespace {

struct Cost {
    std::size_t allocations = 0;
    std::uint64_t index_writes = 0;
    friend bool operator==(const Cost&, const Cost&) = default;
};

void PrintTo(const Cost& c, std::ostream* os) {
    *os << "{ allocations: " << c.allocations << ", index writes: " << c.index_writes << " }";
}

EditorEngine engine_in_the_middle(std::size_t blocks) {
    std::vector<BlockKind> kinds;
    for (std::size_t i = 0; i < blocks; ++i) {
        RichText text = RichText::plain("A paragraph of ordinary length, with a few words in it.");
        if (i % 10 == 3)
            kinds.push_back(BlockKind::BulletList{{ListItem{0, std::move(text)}, ListItem{1, RichText::plain("x")}}});
        else
            kinds.push_back(BlockKind::Paragraph{std::move(text)});
    }
    EditorEngine engine(Document::from_kinds(false, std::move(kinds)));
    TextPoint middle{engine.document().blocks()[blocks / 2].id, SubTarget::body(), 10, Affinity::Downstream};
    engine.dispatch(EditCommand::SetSelection{Selection::caret(middle)});
    return engine;
}

// The cost of one round of edits at the caret, after a round that warms the containers up.
Cost round_cost(std::size_t blocks) {
    EditorEngine engine = engine_in_the_middle(blocks);
    auto round = [&] {
        engine.dispatch(EditCommand::SplitBlock{});
        engine.dispatch(EditCommand::Undo{});
        engine.dispatch(EditCommand::Redo{});
        engine.dispatch(EditCommand::DeleteBackward{});
        engine.dispatch(EditCommand::Undo{});
        engine.dispatch(EditCommand::Undo{});
    };
    round();
    std::uint64_t writes = DocumentInternals::index_writes(engine.document());
    allocations = 0;
    counting = true;
    round();
    counting = false;
    return Cost{allocations.load(), DocumentInternals::index_writes(engine.document()) - writes};
}

TEST(HistoryLength, ReturnAndUndoCostTheSameInShortAndLongDocuments) {
    Cost small = round_cost(1000);
    Cost large = round_cost(100000);
    EXPECT_GT(small.index_writes, 0u);
    EXPECT_EQ(small, large);
}

}  // namespace
}  // namespace morv
