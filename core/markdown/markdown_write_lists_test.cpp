// List markers and separator parts.
#include <gtest/gtest.h>

#include "core/markdown/write_parts.hpp"

namespace morv {
namespace {

const BlockKind BULLETS = BlockKind::BulletList{{ListItem{0, RichText::plain("a")}}};
const BlockKind ORDERED = BlockKind::OrderedList{1, {ListItem{0, RichText::plain("a")}}};
const BlockKind TASKS = BlockKind::TaskList{{TaskItem{0, false, RichText::plain("a")}}};
const BlockKind PARAGRAPH = BlockKind::Paragraph{RichText::plain("p")};
const BlockKind DEFINITION = BlockKind::FootnoteDefinition{FootnoteDef::make("1", {})};

BlockKind raw(std::string source) { return BlockKind::FencedEmbed{"raw-markdown", std::move(source)}; }
// A footnote container is written as its source, like a raw block.
BlockKind container(std::string source) {
    return BlockKind::FootnoteContainer{std::move(source), {FootnoteDef::make("n", {})}};
}

// A part that owns its kind (Part::of borrows one that must outlive it) and keeps a source.
Part kept(BlockKind kind, std::size_t block, std::string source) {
    Part p = Part::made(std::move(kind), block);
    p.source = std::move(source);
    return p;
}

// The markers of the parts, '_' for none and 'S' for a separator.
std::string shape(const std::vector<Part>& parts) {
    std::string out;
    for (const Part& p : parts) {
        const auto* e = p.kind().as<BlockKind::FencedEmbed>();
        if (e && e->source == SEPARATOR_SOURCE)
            out += 'S';
        else
            out += p.marker.value_or('_');
    }
    return out;
}

TEST(ListMarkerOf, Texts) {
    EXPECT_EQ(list_marker_of("- a"), '-');
    EXPECT_EQ(list_marker_of("  * a"), '*');
    EXPECT_EQ(list_marker_of("\xE2\x80\x83+x"), '+');
    EXPECT_EQ(list_marker_of("-x"), '-');
    EXPECT_EQ(list_marker_of("12) a"), ')');
    EXPECT_EQ(list_marker_of("3.a"), '.');
    EXPECT_EQ(list_marker_of("123"), std::nullopt);
    EXPECT_EQ(list_marker_of(""), std::nullopt);
    EXPECT_EQ(list_marker_of("a. b"), std::nullopt);
    EXPECT_EQ(list_marker_of("<!-- -->"), std::nullopt);
}

TEST(ChooseListMarkers, NewListsAlternate) {
    std::vector<Part> parts{Part::of(BULLETS, 0)};
    EXPECT_TRUE(choose_list_markers(parts).empty());
    EXPECT_EQ(shape(parts), "-");
    parts = {Part::of(ORDERED, 0)};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), ".");
    parts = {Part::of(PARAGRAPH, 0), Part::of(BULLETS, 1), Part::of(TASKS, 2), Part::of(BULLETS, 3)};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), "_-*-");
    parts = {Part::of(ORDERED, 0), Part::of(ORDERED, 1)};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), ".)");
    // Bullet and ordered lists do not merge, so each starts from its first candidate.
    parts = {Part::of(BULLETS, 0), Part::of(ORDERED, 1), Part::of(BULLETS, 2)};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), "-.-");
}

TEST(ChooseListMarkers, NewListsAvoidKeptNeighbours) {
    std::vector<Part> parts{Part::of(BULLETS, 0), Part::of(BULLETS, 1, "- kept")};
    EXPECT_TRUE(choose_list_markers(parts).empty());
    EXPECT_EQ(shape(parts), "*-");
    parts = {Part::of(TASKS, 0, "- [ ] kept"), Part::of(BULLETS, 1)};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), "-*");
    parts = {Part::of(ORDERED, 0), Part::of(ORDERED, 1), Part::of(ORDERED, 2, "1) kept")};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), ").)");
    // Between two kept '.' lists two new lists cannot alternate: a separator follows them.
    parts = {Part::of(ORDERED, 0, "1. a"), Part::of(ORDERED, 1), Part::of(ORDERED, 2), Part::of(ORDERED, 3, "1. b")};
    EXPECT_TRUE(choose_list_markers(parts).empty());
    EXPECT_EQ(shape(parts), ".).S.");
    // A raw block that starts like a list counts as a neighbour too.
    parts = {Part::of(BULLETS, 0), Part::made(raw("- raw"), 1)};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), "*-");
}

TEST(ChooseListMarkers, KeptListsThatWouldMergeAreReported) {
    std::vector<Part> parts{Part::of(BULLETS, 0, "* a"), Part::of(BULLETS, 1, "* b")};
    EXPECT_EQ(choose_list_markers(parts), std::vector<std::size_t>{1});
    EXPECT_EQ(shape(parts), "*S*");
    EXPECT_EQ(parts[1].block, 1u);
    parts = {Part::of(BULLETS, 0, "* a"), Part::of(BULLETS, 1, "- b")};
    EXPECT_TRUE(choose_list_markers(parts).empty());
    EXPECT_EQ(shape(parts), "*-");
    // A raw list after a list gets a separator but no report.
    parts = {Part::of(BULLETS, 0, "- a"), Part::made(raw("- b"), 1)};
    EXPECT_TRUE(choose_list_markers(parts).empty());
    EXPECT_EQ(shape(parts), "-S-");
    // So does a container that starts with a list, which a new list avoids instead.
    parts = {Part::of(BULLETS, 0, "- a"), Part::made(container("- b\n\n  [^n]: x"), 1)};
    EXPECT_TRUE(choose_list_markers(parts).empty());
    EXPECT_EQ(shape(parts), "-S-");
    parts = {Part::of(BULLETS, 0), Part::made(container("- b\n\n  [^n]: x"), 1)};
    choose_list_markers(parts);
    EXPECT_EQ(shape(parts), "*-");
}

TEST(ChooseListMarkers, IndentedRawBlocksAreCutOff) {
    for (const BlockKind& before : {BULLETS, DEFINITION, raw("1. x"), raw("[^n]: x"), container("- x\n\n  [^n]: y")}) {
        for (const BlockKind& indented : {raw("    code"), container("  > [^n]: y")}) {
            std::vector<Part> parts{Part::of(before, 0), Part::made(indented, 1)};
            choose_list_markers(parts);
            ASSERT_EQ(parts.size(), 3u) << debug_string(before) << " then " << debug_string(indented);
            EXPECT_EQ(parts[1].block, 1u);
        }
    }
    std::vector<Part> parts{Part::of(PARAGRAPH, 0), Part::made(raw("    code"), 1)};
    choose_list_markers(parts);
    EXPECT_EQ(parts.size(), 2u);
    // Kept raw blocks are left as they are.
    parts = {Part::of(BULLETS, 0), kept(raw("    code"), 1, "    code")};
    choose_list_markers(parts);
    EXPECT_EQ(parts.size(), 2u);
}

TEST(ChooseListMarkers, NoListsNoChange) {
    std::vector<Part> parts{Part::of(PARAGRAPH, 0), Part::of(DEFINITION, 1), Part::made(BlockKind::ThematicBreak{}, 2)};
    EXPECT_TRUE(choose_list_markers(parts).empty());
    EXPECT_EQ(shape(parts), "___");
}

}  // namespace
}  // namespace morv
