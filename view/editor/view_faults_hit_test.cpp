// The field under a point and the field row above or below are found by binary search; they
// must be the fields the linear walk over every field finds, on random tables and lists, and a
// table of 10,000 columns must be hit-tested and crossed without trouble.
#include <gtest/gtest.h>

#include <random>

#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Zero when x lies within the box, since both differences are then at most 0; for a box from 10 to
// 30, x = 4 gives 6 and x = 35 gives 5.
float distance(const Field& f, float x) { return std::max({f.box.x - x, x - (f.box.x + f.box.w), 0.f}); }

// The nearest field of the row whose box top is `top`, walking every field.
const Field* slow_nearest(const std::vector<Field>& fields, float top, float x) {
    // A row is the set of fields whose tops are exactly equal as floats, so callers pass a top
    // copied from a field. Null comes back only when no field has that top.
    const Field* best = nullptr;
    // The strict comparison keeps the earlier field when two are equally far, so the tested lookup
    // must break ties the same way.
    for (const Field& f : fields)
        if (f.box.y == top && (!best || distance(f, x) < distance(*best, x)))
            best = &f;
    return best;
}

const Field* slow_field_at_point(const std::vector<Field>& fields, float x, float y) {
    if (fields.empty())
        return nullptr;
    // Stops at the first field whose bottom is below y. A point exactly on a bottom edge has
    // already left that field.
    std::size_t c = 0;
    while (c < fields.size() && fields[c].box.y + fields[c].box.h <= y)
        ++c;
    // Below everything the last field is taken, and above everything the first. In a gap the
    // nearer side wins and a tie goes to the later field: with a bottom at 30 and the next top at
    // 40, y = 34 picks c - 1 and y = 35 picks c. Inside field c the right-hand difference is not
    // positive, so c is kept.
    std::size_t candidate = c >= fields.size() ? fields.size() - 1
                            : c == 0         ? 0
                            : y - (fields[c - 1].box.y + fields[c - 1].box.h) < fields[c].box.y - y ? c - 1
                                                                                                     : c;
    return slow_nearest(fields, fields[candidate].box.y, x);
}

const Field* slow_adjacent(const std::vector<Field>& fields, const Field* current, bool down, float x) {
    if (fields.empty())
        return nullptr;
    // With no current field the walk enters from outside: the first row going down, the last going
    // up.
    if (!current)
        return slow_nearest(fields, down ? fields.front().box.y : fields.back().box.y, x);
    if (down) {
        // The first field with a greater top marks the next row only because fields are stored in
        // order of their tops; others in the current row share its top and are passed over.
        for (const Field& f : fields)
            if (f.box.y > current->box.y)
                return slow_nearest(fields, f.box.y, x);
    } else {
        // The test precedes the decrement, so the unsigned index runs from size - 1 to 0 without
        // wrapping.
        for (std::size_t i = fields.size(); i-- > 0;)
            if (fields[i].box.y < current->box.y)
                return slow_nearest(fields, fields[i].box.y, x);
    }
    // The current row is already the outermost one in this direction.
    return nullptr;
}

std::string random_table(std::mt19937& rng) {
    // One to nine columns and 0 to 19 body rows; the header is written besides, hence rows + 1
    // below.
    const std::size_t cols = 1 + rng() % 9, rows = rng() % 20;
    static const char* const cells[] = {"", "a", "word", "a much longer cell that wraps over lines", "1", "x y z"};
    std::string md;
    for (std::size_t r = 0; r < rows + 1; ++r) {
        md += "|";
        for (std::size_t c = 0; c < cols; ++c)
            md += std::string(" ") + cells[rng() % std::size(cells)] + " |";
        md += "\n";
        // Markdown needs the delimiter row right after the header to read these lines as a table.
        if (r == 0) {
            md += "|";
            for (std::size_t c = 0; c < cols; ++c)
                md += " --- |";
            md += "\n";
        }
    }
    // The leading newline leaves a blank line that ends the table before the list starts.
    if (rng() % 3 == 0)
        md += "\n- [ ] one\n- [x] two items\n  - nested\n";
    return md;
}

TEST(ViewFaultsHit, FieldLookupsEqualTheLinearWalkOnRandomTables) {
    // The fixed seed lets a failing round be reproduced.
    std::mt19937 rng(70);
    std::size_t probes = 0;
    for (int round = 0; round < 60; ++round) {
        const Document doc = parse_markdown(random_table(rng));
        EditorView view = view_of(doc);
        view.set_geometry(doc, Rect{0, 0, 200 + static_cast<float>(rng() % 900), 3000}, 1);
        view.settle(doc);
        for (const Block& block : doc.blocks()) {
            const auto it = view.layouts().find(block.id);
            if (it == view.layouts().end())
                continue;
            const std::vector<Field>& fields = it->second.fields;
            const float height = it->second.height;
            for (int i = 0; i < 60; ++i, ++probes) {
                // Both ranges reach past the laid-out fields, so points outside them are probed as
                // well.
                const float x = std::uniform_real_distribution<float>(-50, 1200)(rng);
                float y = std::uniform_real_distribution<float>(-30, height + 30)(rng);
                if (i % 4 == 0 && !fields.empty())  // exactly on an edge
                    y = fields[rng() % fields.size()].box.y;
                // Pointers are compared, so both searches must land on the same element of the
                // same vector, not merely on an equal box.
                ASSERT_EQ(field_at_point(fields, x, y), slow_field_at_point(fields, x, y))
                    << "round " << round << " at " << x << ", " << y;
                // Every fifth probe has no current field, which covers entry from outside.
                const Field* current = fields.empty() || i % 5 == 0 ? nullptr : &fields[rng() % fields.size()];
                for (bool down : {true, false})
                    ASSERT_EQ(adjacent_field_row(fields, current, down, x), slow_adjacent(fields, current, down, x))
                        << "round " << round << (down ? " down" : " up");
            }
        }
    }
    // Blocks without a layout are skipped, so this keeps the test from passing with hardly any
    // comparisons; each laid-out block adds 60.
    EXPECT_GT(probes, 3000u);
}

// Bad input: a table of 10,000 columns. Hit tests across the viewport answer text in a cell, and
// the caret crosses its rows.
TEST(ViewFaultsHit, TenThousandColumnTable) {
    std::string md = "|";
    for (int c = 0; c < 10000; ++c)
        md += " c" + std::to_string(c) + " |";
    md += "\n|";
    for (int c = 0; c < 10000; ++c)
        md += " - |";
    md += "\n|";
    for (int c = 0; c < 10000; ++c)
        md += " " + std::to_string(c) + " |";
    md += "\n";
    const Document doc = parse_markdown(md);
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 1000, 700}, 1);
    view.settle(doc);
    std::size_t cells = 0;
    // A grid of 100 by 28 points; those that hit nothing, or something other than text, are not
    // counted.
    for (float y = 0; y < 700; y += 7)
        for (float x = 0; x < 1000; x += 37)
            if (const auto hit = view.hit_test(doc, true, x, y))
                if (const auto* text = hit->as<HitTarget::Text>())
                    cells += text->point.sub.is<SubTarget::TableCell>();
    EXPECT_GT(cells, 0u);
    const BlockId table = doc.blocks()[0].id;
    // Starts in the last column of the first row, with one more row below, so a single move down
    // can stay in the table.
    Selection s = Selection::caret(TextPoint{table, SubTarget{SubTarget::TableCell{0, 9999}}, 0, Affinity::Downstream});
    s = view.move_vertical(doc, s, true, false);
    EXPECT_EQ(s.focus.block, table);
    EXPECT_TRUE(s.focus.sub.is<SubTarget::TableCell>());
}

}  // namespace
}  // namespace morv
