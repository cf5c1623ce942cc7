// The view against a view built afresh: random edits as a user makes them, each followed by
// sync_dirty and settle, over the example suites and real Markdown files.
#include <gtest/gtest.h>

#include <random>

#include "core/markdown/testing/suites.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

class RandomEditor {
public:
    explicit RandomEditor(std::uint64_t seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    TextPoint point(const Document& doc) {
        const Block& b = doc.blocks()[below(doc.blocks().size())];
        const std::size_t fields = b.kind.field_count();
        const SubTarget sub = fields ? b.kind.sub_at(below(fields)) : SubTarget::body();
        const auto f = b.kind.field(sub);
        const std::size_t offset = f ? f->floor_grapheme(below(f->length() + 1)) : 0;
        return TextPoint{b.id, sub, offset, Affinity::Downstream};
    }

    EditCommand command(const Document& doc) {
        switch (below(12)) {
        case 0:
        case 1:
        case 2: {
            static const char* texts[] = {"a", "word ", "long text that wraps over the column ", "[^n1]", "é", "# "};
            return EditCommand::InsertText{texts[below(std::size(texts))]};
        }
        case 3:
        case 4:
            return EditCommand::SplitBlock{};
        case 5:
            return EditCommand::DeleteBackward{};
        case 6:
            return EditCommand::DeleteForward{};
        case 7:
            return EditCommand::SetBlockType{static_cast<std::uint8_t>(below(8)), static_cast<std::uint8_t>(1 + below(3))};
        case 8:
            return EditCommand::InsertFootnote{};
        case 9:
            return EditCommand::Undo{};
        case 10:
            return EditCommand::Redo{};
        default: {
            TextPoint a = point(doc), b = point(doc);
            return EditCommand::SetSelection{Selection{a, b, std::nullopt, std::nullopt}};
        }
        }
    }

private:
    std::mt19937_64 rng_;
};

// The height index lists the display blocks of a fresh view in the same order, and the settled
// placements stack from above the viewport to below it without gaps.
void expect_consistent(const EditorView& view, const Document& doc, const std::string& where) {
    const EditorView fresh = view_of(doc);
    ASSERT_EQ(index_ids(view.height_index()).size(), index_ids(fresh.height_index()).size()) << where;
    // Synthetic note ids are handed out in a different order by a fresh view; compare the flow
    // exactly and the notes by their targets.
    const std::size_t flow = view.height_index().len() - view.notes().entries.size();
    ASSERT_EQ(flow, fresh.height_index().len() - fresh.notes().entries.size()) << where;
    for (std::size_t i = 0; i < flow; ++i)
        ASSERT_EQ(*view.height_index().id_at(i), *fresh.height_index().id_at(i)) << where << " at " << i;
    ASSERT_EQ(view.notes().entries.size(), fresh.notes().entries.size()) << where;
    for (std::size_t i = 0; i < view.notes().entries.size(); ++i) {
        ASSERT_EQ(view.notes().entries[i].target, fresh.notes().entries[i].target) << where;
        ASSERT_EQ(*view.height_index().id_at(flow + i), view.notes().entries[i].id.value) << where;
    }
    const auto placements = view.visible_blocks();
    for (std::size_t i = 1; i < placements.size(); ++i) {
        ASSERT_EQ(placements[i].index, placements[i - 1].index + 1) << where;
        ASSERT_NEAR(placements[i].top, placements[i - 1].top + placements[i - 1].y_to, 1e-6) << where;
    }
    if (!placements.empty() && view.height_index().total_height() > view.scroll() - 72 + view.viewport().height) {
        ASSERT_LE(placements.front().top, std::max(0.0, 72 - view.scroll()) + 1e-6) << where;
        ASSERT_GE(placements.back().top + placements.back().y_to, view.viewport().height - 1e-6) << where;
    }
}

// Every block shaped by one settle lay in the band around the viewport, as the heights stood
// before the settle or after it. (A block at the viewport top that shrinks when it is shaped
// pulls the blocks after it up, past the band they were shaped in; a view held at the bottom
// moves with the heights settling finds.)
struct Band {
    HeightIndex index;
    double scroll;
    double height;

    bool holds(std::uint64_t id) const {
        const auto at = index.index_of(id);
        if (!at)
            return false;
        const double y = index.top_at(*at);
        const double block_height = index.top_at(*at + 1) - y;
        return y + block_height >= scroll - 72 - 400 - 1e-6 && y <= scroll - 72 + height + 400 + 1e-6;
    }
};

void expect_shaped_in_band(const EditorView& view, const LayoutMap& before, const Band& was, double slack,
                           const std::string& where) {
    const Band now{view.height_index(), view.scroll(), view.viewport().height};
    for (const auto& [id, layout] : view.layouts()) {
        const auto old = before.find(id);
        if (old != before.end() && old->second.revision == layout.revision)
            continue;
        const bool held = now.holds(id.value) || was.holds(id.value) ||
                          Band{view.height_index(), view.scroll() - slack, view.viewport().height + 2 * slack}.holds(id.value);
        ASSERT_TRUE(held) << where << " block " << id.value << " at " << *view.height_index().top_of(id.value)
                          << ", scroll " << view.scroll();
    }
}

void run(const SuiteInput& input, std::uint64_t seed, std::size_t steps) {
    EditorEngine engine(parse_markdown(input.text));
    EditorView view = view_of(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 700, 300}, 1);
    RandomEditor editor(seed);
    for (std::size_t step = 0; step < steps; ++step) {
        const std::string where = input.name + " step " + std::to_string(step);
        if (editor.below(5) == 0)
            view.scroll_to(static_cast<double>(editor.below(static_cast<std::size_t>(view.max_scroll()) + 1)));
        const DispatchOutcome out = engine.dispatch(editor.command(engine.document()));
        view.sync_dirty(engine.document(), out);
        const LayoutMap before = view.layouts();
        const Band was{view.height_index(), view.scroll(), view.viewport().height};
        const double total = view.height_index().total_height();
        const bool at_bottom = view.scroll() > 0 && view.scroll() >= view.max_scroll();
        view.settle(engine.document());
        ASSERT_TRUE(view.settled()) << where;
        const bool pinned = at_bottom || view.scroll() >= view.max_scroll();
        const double slack = pinned ? std::abs(view.height_index().total_height() - total) : 0;
        expect_shaped_in_band(view, before, was, slack, where);
        expect_consistent(view, engine.document(), where);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(ViewRandom, EditsKeepTheViewInStepWithAFreshOne) {
    std::vector<SuiteInput> inputs = commonmark_examples();
    // Every fourth example keeps the run short; the fixtures and Debian files are taken whole.
    std::vector<SuiteInput> chosen;
    for (std::size_t i = 0; i < inputs.size(); i += 4)
        chosen.push_back(std::move(inputs[i]));
    for (auto* more : {gfm_examples, fixtures, debian_documents})
        for (SuiteInput& input : more())
            chosen.push_back(std::move(input));
    ASSERT_GT(chosen.size(), 100u);
    std::uint64_t seed = 1;
    for (const SuiteInput& input : chosen) {
        run(input, seed++, input.text.size() > 4000 ? 60 : 25);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
}  // namespace morv
