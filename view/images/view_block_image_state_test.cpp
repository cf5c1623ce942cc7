/*
 * Checks which image sources count as remote, then drives an ImageState through register_block and
 * reads it back through sources, entry, remote_entry and the counters. Registering a block
 * replaces what it held before, and registering it with null withdraws it. Blocks that name the
 * same source share one entry, which stays until its last owner leaves. Each test makes its own
 * state, so none depends on another having run.
 */
#include "view/images/image_state.hpp"

#include <gtest/gtest.h>

#include "core/model/document.hpp"

namespace morv {
namespace {

// A source is remote when it opens with two slashes of either direction, or with a scheme other
// than file, in any letter case. The near misses fix the edges: "c:/a.png" has one letter before
// the colon and is a drive, "ab:c" has two and is a scheme, "1ab:x" starts with a digit, and in
// "dir/a:b.png" a slash comes before the colon.
TEST(ImageSources, RemoteAndLocalTable) {
    struct Case {
        std::string_view source;
        bool remote;
    };
    const Case cases[] = {
        {"//host/a.png", true},        {"\\\\host\\a.png", true},   {"/\\host/a.png", true},
        {"\\/host/a.png", true},       {"https://x/a.png", true},   {"HTTP://x/a.png", true},
        {"HtTpS://x", true},           {"ftp://x/a", true},         {"data:image/png;base64,AA", true},
        {"gopher+x.y-z:abc", true},    {"ab:c", true},              {"a.png", false},
        {"/usr/share/a.png", false},   {"C:\\pics\\a.png", false},  {"c:/a.png", false},
        {"file:///a.png", false},      {"FILE:///a.png", false},    {"FiLe:a.png", false},
        {":a.png", false},             {"1ab:x", false},            {"ab c:x", false},
        {"dir/a:b.png", false},        {"", false},                 {"/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(images::is_remote_image(c.source), c.remote) << c.source;
}

BlockKind image_block(std::string src) { return BlockKind::Image{std::move(src), "", ""}; }

// Text goes before each image, and the sources keep their order and their repeats, so sorting and
// dropping duplicates is left to the ImageState under test.
BlockKind paragraph_with_images(std::vector<std::string> sources) {
    std::vector<InlineRun> runs;
    for (auto& s : sources) {
        push_run(runs, InlineRun{"x ", {}, {}, {}});
        push_run(runs, InlineRun::of_atom(InlineImage{s, "alt", "", {}}));
    }
    return BlockKind::Paragraph{RichText::from_runs(std::move(runs))};
}

// Flattens both forms of Sources, the single one and the list, into plain strings in stored order.
// Null gives an empty vector, so a block without sources can be compared like any other.
std::vector<std::string> texts(const ImageState::Sources* s) {
    std::vector<std::string> out;
    if (!s)
        return out;
    if (auto* one = std::get_if<ImageState::Sources::One>(&s->value))
        out.push_back(*one->source);
    else
        for (auto& x : std::get<ImageState::Sources::Many>(s->value).sources)
            out.push_back(*x);
    return out;
}

TEST(ImageState, InlineSourcesAreRemoteOnlyDistinctAndSorted) {
    ImageState state;
    const BlockId a{1}, b{2};
    const BlockKind local = paragraph_with_images({"pic.png", "file:///x.png"});
    state.register_block(a, &local);
    // A paragraph with only local images leaves no record at all: the result is null, not an empty
    // list, and no entry is made.
    EXPECT_EQ(state.sources(a), nullptr);
    EXPECT_EQ(state.entry_count(), 0u);

    // Three images with two distinct sources, the later one in sort order first, so the expected
    // list shows both the sorting and the dropped repeat.
    const BlockKind twice = paragraph_with_images({"https://z/b.png", "https://a/a.png", "https://z/b.png"});
    state.register_block(b, &twice);
    EXPECT_EQ(texts(state.sources(b)), (std::vector<std::string>{"https://a/a.png", "https://z/b.png"}));
    EXPECT_EQ(state.remote_count(), 2u);
    auto remote = state.remote_entry("https://a/a.png");
    ASSERT_TRUE(remote);
    // A remote source starts as an offer that carries its own source text; nothing has been loaded
    // for it.
    auto* offered = std::get_if<LoadState::RemoteOffered>(&remote->second->value);
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->source, "https://a/a.png");
    EXPECT_FALSE(state.remote_entry("pic.png"));
}

TEST(ImageState, SharedEntriesFollowTheirOwners) {
    ImageState state;
    const BlockId a{1}, b{2};
    const BlockKind pic = image_block("pic.png");
    state.register_block(a, &pic);
    state.register_block(b, &pic);
    const ImageState::Entry* e = state.entry("pic.png");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owners, (std::vector<BlockId>{a, b}));
    EXPECT_FALSE(e->remote);
    // A local source starts as Pending, where a remote one starts as RemoteOffered.
    EXPECT_TRUE(std::holds_alternative<LoadState::Pending>(e->state.value));
    // The two blocks hold the entry's own key string.
    auto& sa = std::get<ImageState::Sources::One>(state.sources(a)->value).source;
    auto& sb = std::get<ImageState::Sources::One>(state.sources(b)->value).source;
    EXPECT_EQ(sa.get(), sb.get());

    auto decoded = std::make_shared<const DecodedImage>(DecodedImage{1, 1, {0, 0, 0, 255}});
    state.set_state("pic.png", LoadState{LoadState::Ready{decoded}});
    EXPECT_EQ(state.ready_count(), 1u);
    // Taken after set_state, so the checks below measure only what the later registrations change.
    const std::uint64_t revision = state.revision();
    EXPECT_NE(revision, 0u);

    // Registering unchanged blocks again changes nothing.
    state.register_block(a, &pic);
    EXPECT_EQ(state.entry("pic.png")->owners.size(), 2u);
    EXPECT_EQ(state.revision(), revision);

    // Removing one owner keeps the entry and its picture.
    state.register_block(a, nullptr);
    EXPECT_EQ(state.sources(a), nullptr);
    ASSERT_NE(state.entry("pic.png"), nullptr);
    EXPECT_EQ(state.entry("pic.png")->owners, (std::vector<BlockId>{b}));
    EXPECT_EQ(state.ready_count(), 1u);

    // A new source moves the block; the old entry goes with its last owner.
    const BlockKind other = image_block("other.png");
    state.register_block(b, &other);
    EXPECT_EQ(state.entry("pic.png"), nullptr);
    EXPECT_EQ(state.ready_count(), 0u);
    EXPECT_GT(state.revision(), revision);
    EXPECT_EQ(texts(state.sources(b)), (std::vector<std::string>{"other.png"}));
    EXPECT_EQ(state.entry("other.png")->owners, (std::vector<BlockId>{b}));
    EXPECT_EQ(state.block_count(), 1u);
}

TEST(ImageState, RemoteCountFollowsEntriesAndRemovals) {
    ImageState state;
    const BlockId a{1}, b{2};
    const BlockKind two = paragraph_with_images({"https://x/1.png", "//h/2.png"});
    const BlockKind one = image_block("https://x/1.png");
    state.register_block(a, &two);
    state.register_block(b, &one);
    EXPECT_EQ(state.remote_count(), 2u);
    EXPECT_EQ(state.entry("https://x/1.png")->owners.size(), 2u);
    state.register_block(a, nullptr);
    EXPECT_EQ(state.remote_count(), 1u);
    EXPECT_EQ(state.entry("//h/2.png"), nullptr);
    EXPECT_EQ(state.entry("https://x/1.png")->owners, (std::vector<BlockId>{b}));
}

TEST(ImageState, BuiltFromADocumentInOrder) {
    Document doc = Document::from_kinds(false, {image_block("a.png"), paragraph_with_images({"https://x/y.png"}),
                                                image_block("a.png")});
    ImageState state = build_image_state(doc);
    EXPECT_EQ(state.entry_count(), 2u);
    // Blocks 0 and 2 share one entry and are listed in document order, so three blocks make two
    // entries.
    EXPECT_EQ(state.entry("a.png")->owners, (std::vector<BlockId>{doc.blocks()[0].id, doc.blocks()[2].id}));
    // Building from a document leaves the revision at 0; it is later changes to the state that
    // raise it.
    EXPECT_EQ(state.revision(), 0u);
}

}  // namespace
}  // namespace morv
