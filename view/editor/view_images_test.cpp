// Image load updates of a view and the images its viewport needs.
#include <gtest/gtest.h>

#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Every byte is 0x80 and each pixel takes four bytes, so picture(10, 10) holds 400. Widening w to
// size_t first keeps the product out of 32-bit arithmetic.
DecodedImage picture(std::uint32_t w, std::uint32_t h) {
    return DecodedImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0x80)};
}

struct Fixture {
    // The view is built from doc, and members are initialised in declaration order, so doc has to
    // stay declared before view.
    Document doc;
    EditorView view;
    explicit Fixture(const std::string& markdown, Rect viewport = Rect{0, 0, 800, 600})
        : doc(parse_markdown(markdown)), view(view_of(doc)) {
        // Geometry comes first, then settle, so each test starts with its blocks laid out. Without
        // that start, a later "not laid out" check would prove nothing about the image call before
        // it.
        view.set_geometry(doc, viewport, 1);
        view.settle(doc);
    }
    // Looks the block's id up in the view's layout cache. False after an image call means that
    // call dropped the layout, and the next settle builds it again. The index is not checked, so
    // it must name an existing block.
    bool laid_out(std::size_t i) const { return view.layouts().contains(doc.blocks()[i].id); }
};

TEST(ViewImages, ASizeThenASmallerPictureKeepsTheSize) {
    Fixture f("![a](pic.png)\n\ntext\n");
    f.view.set_image_dimensions(f.doc, "pic.png", 800, 600);
    EXPECT_FALSE(f.laid_out(0)) << "a new size re-lays out the owner";
    f.view.settle(f.doc);
    // Read after settle, so the difference checked at the end can only come from the picture's
    // arrival.
    const auto revision = f.view.images().revision();
    f.view.set_image_ready(f.doc, "pic.png", picture(400, 300));
    EXPECT_TRUE(f.laid_out(0)) << "the box keeps the reported size";
    // The picture is 400 by 300, yet the size reported earlier wins. That is why its arrival needs
    // no new layout.
    EXPECT_EQ(f.view.image_dimensions("pic.png"), (ImageSize{800, 600}));
    EXPECT_EQ(f.view.images().ready_count(), 1u);
    EXPECT_NE(f.view.images().revision(), revision);
}

TEST(ViewImages, APictureBeforeAnySizeReLaysOutItsOwners) {
    Fixture f("![a](pic.png)\n\n![b](pic.png)\n");
    // One shared picture is handed over twice, so the second call passes the very same object and
    // not merely equal pixels.
    auto shared = std::make_shared<const DecodedImage>(picture(40, 30));
    f.view.set_image_ready_shared(f.doc, "pic.png", shared);
    EXPECT_FALSE(f.laid_out(0));
    EXPECT_FALSE(f.laid_out(1));
    EXPECT_EQ(f.view.image_dimensions("pic.png"), (ImageSize{40, 30}));
    f.view.settle(f.doc);
    const auto revision = f.view.images().revision();
    f.view.set_image_ready_shared(f.doc, "pic.png", shared);
    EXPECT_EQ(f.view.images().revision(), revision) << "the same picture twice changes nothing";
    EXPECT_TRUE(f.view.settled());
}

TEST(ViewImages, FailuresAndRemoteStates) {
    Fixture f("![a](pic.png)\n\n![r](https://example.org/r.png)\n");
    f.view.set_image_failed(f.doc, "pic.png", "first");
    EXPECT_FALSE(f.laid_out(0));
    f.view.settle(f.doc);
    // The second failure replaces the stored message but leaves the layout that settle has just
    // rebuilt.
    f.view.set_image_failed(f.doc, "pic.png", "second");
    EXPECT_TRUE(f.laid_out(0)) << "one refresh for two failures";
    EXPECT_EQ(std::get<LoadState::Failed>(f.view.image_status("pic.png")->value).message, "second");

    // A remote size is kept for the picture that follows.
    const std::string remote = "https://example.org/r.png";
    // A remote source starts out as offered, before any call has been made for it.
    ASSERT_TRUE(std::holds_alternative<LoadState::RemoteOffered>(f.view.image_status(remote)->value));
    f.view.set_image_dimensions(f.doc, remote, 20, 10);
    // Unlike a local image, an offered remote one keeps its layout when only a size arrives. The
    // picture itself is what drops it, two lines below.
    EXPECT_TRUE(f.laid_out(1));
    f.view.set_image_ready(f.doc, remote, picture(20, 10));
    EXPECT_FALSE(f.laid_out(1));
    EXPECT_EQ(f.view.images().ready_count(), 1u);
    // Going back to offered discards both the picture and its size, so the ready count falls from
    // 1 to 0.
    f.view.set_remote_status(f.doc, remote, RemoteStatus{RemoteStatus::Offered{}});
    EXPECT_EQ(f.view.images().ready_count(), 0u);
    EXPECT_FALSE(f.view.image_dimensions(remote));
    // The same call that gives a local source Failed gives a remote one RemoteFailed.
    f.view.set_image_failed(f.doc, remote, "no route");
    EXPECT_EQ(std::get<LoadState::RemoteFailed>(f.view.image_status(remote)->value).message, "no route");
    f.view.set_remote_status(f.doc, "pic.png", RemoteStatus{RemoteStatus::Loading{}});
    EXPECT_TRUE(std::holds_alternative<LoadState::Failed>(f.view.image_status("pic.png")->value)) << "local: ignored";

    // Clearing makes failed local images load again and leaves remote ones.
    f.view.clear_images(f.doc);
    EXPECT_TRUE(std::holds_alternative<LoadState::Pending>(f.view.image_status("pic.png")->value));
    EXPECT_TRUE(std::holds_alternative<LoadState::RemoteFailed>(f.view.image_status(remote)->value));
}

TEST(ViewImages, InvalidPixelsAndUnknownSourcesAndZeroSizes) {
    Fixture f("![a](pic.png)\n");
    // The buffer has the right length, 2049 * 4 = 8196 bytes, so it is the dimensions that get
    // refused here.
    DecodedImage wide = picture(2049, 1);
    f.view.set_image_ready(f.doc, "pic.png", wide);
    EXPECT_EQ(std::get<LoadState::Failed>(f.view.image_status("pic.png")->value).message, "Invalid image pixels");
    // Returns the source to pending, so the next failure cannot be left over from this one.
    f.view.clear_images(f.doc);
    DecodedImage short_one = picture(10, 10);
    // Leaves 399 bytes where 10 by 10 pixels need 400.
    short_one.pixels.pop_back();
    f.view.set_image_ready(f.doc, "pic.png", short_one);
    EXPECT_EQ(std::get<LoadState::Failed>(f.view.image_status("pic.png")->value).message, "Invalid image pixels");
    // No block uses this source, so neither call may create a status for it.
    f.view.set_image_ready(f.doc, "other.png", picture(2, 2));
    f.view.set_image_dimensions(f.doc, "other.png", 2, 2);
    EXPECT_FALSE(f.view.image_status("other.png"));
    f.view.clear_images(f.doc);
    // One zero side is enough for the size not to be recorded.
    f.view.set_image_dimensions(f.doc, "pic.png", 0, 10);
    EXPECT_FALSE(f.view.image_dimensions("pic.png"));
}

TEST(ViewImages, AnImageAboveTheViewportGrowingKeepsTheTopBlockInPlace) {
    std::string md = "![a](pic.png)\n\n";
    for (int i = 0; i < 100; ++i)
        md += "Paragraph " + std::to_string(i) + " with some words.\n\n";
    Fixture f(md);
    f.view.scroll_to(1500);
    f.view.settle(f.doc);
    // Block tops in the height index start 72 points below the scroll origin. At scroll 1500 the
    // viewport's top edge is therefore height 1428 in the index.
    const HeightIndex::Entry top = f.view.height_index().block_at(f.view.scroll() - 72);
    // The block's y on screen: a top of 1400 at scroll 1500 gives 72 + 1400 - 1500 = -28, partly
    // scrolled off.
    const double before = 72 + top.top - f.view.scroll();
    f.view.set_image_dimensions(f.doc, "pic.png", 2000, 1500);
    f.view.settle(f.doc);
    // The block is found again by id because its top has moved. Its screen position holds only if
    // scroll grew by as much as the content above it.
    EXPECT_NEAR(72 + *f.view.height_index().top_of(top.id) - f.view.scroll(), before, 1e-6);
}

TEST(ViewImages, LocalImagesNeededWithinFourHundredPoints) {
    std::string md;
    for (int i = 0; i < 60; ++i)
        md += "Paragraph " + std::to_string(i) + ".\n\n";
    md += "![a](near.png)\n\n![b](near.png)\n";
    Fixture f(md, Rect{0, 0, 800, 300});
    // Put the image block's top 390 and then 410 points below the viewport's bottom.
    const std::size_t image = f.doc.blocks().size() - 2;
    // Adding 72 turns the index height into a scroll coordinate, the unit scroll_to takes.
    const double top = 72 + f.view.height_index().top_at(image);
    // The viewport is 300 high, so its bottom lands at top - 390, which is within the 400-point
    // margin.
    f.view.scroll_to(top - 300 - 390);
    EXPECT_EQ(f.view.needed_images(f.doc), std::vector<std::string>{"near.png"}) << "two blocks, one source";
    f.view.scroll_to(top - 300 - 410);
    EXPECT_TRUE(f.view.needed_images(f.doc).empty());
    // Back within range, so the empty result below comes from the reported size and not from
    // distance.
    f.view.scroll_to(top - 300 - 390);
    f.view.set_image_dimensions(f.doc, "near.png", 10, 10);
    EXPECT_TRUE(f.view.needed_images(f.doc).empty()) << "a reported size is under way";
    f.view.set_geometry(f.doc, Rect{0, 0, 800, 0}, 1);
    EXPECT_TRUE(f.view.needed_images(f.doc).empty());
}

TEST(ViewImages, RemoteImagesNeededOnlyOnScreenAndOffered) {
    Fixture none("text\n");
    EXPECT_TRUE(none.view.needed_remote_images(none.doc).empty());
    const std::string remote = "https://example.org/i.png";
    // The image sits inside a paragraph, so this covers inline images; the block form has its own
    // test below.
    std::string md = "Text with ![inline](" + remote + ") image.\n\n";
    for (int i = 0; i < 80; ++i)
        md += "Paragraph " + std::to_string(i) + ".\n\n";
    Fixture f(md);
    EXPECT_EQ(f.view.needed_remote_images(f.doc), std::vector<std::string>{remote});
    f.view.set_remote_status(f.doc, remote, RemoteStatus{RemoteStatus::Loading{}});
    f.view.settle(f.doc);
    EXPECT_TRUE(f.view.needed_remote_images(f.doc).empty());
    // A failed remote image is not asked for again until its status returns to offered.
    f.view.set_remote_status(f.doc, remote, RemoteStatus{RemoteStatus::Failed{"x"}});
    f.view.settle(f.doc);
    EXPECT_TRUE(f.view.needed_remote_images(f.doc).empty());
    f.view.set_remote_status(f.doc, remote, RemoteStatus{RemoteStatus::Offered{}});
    f.view.settle(f.doc);
    EXPECT_EQ(f.view.needed_remote_images(f.doc).size(), 1u);
    // Scrolled off screen: not needed.
    f.view.scroll_to(2000);
    f.view.settle(f.doc);
    EXPECT_TRUE(f.view.needed_remote_images(f.doc).empty());
}

}  // namespace
}  // namespace morv

namespace morv {
namespace {

TEST(ViewImagesRemote, AnImageBlockOnScreenIsNeededWhileItOffersLoading) {
    const std::string remote = "https://example.org/block.png";
    Fixture f("![r](" + remote + ")\n\ntext\n");
    const CachedBlockLayout& layout = f.view.layouts().at(f.doc.blocks()[0].id);
    // These are assertions that stop the test, because image_action is dereferenced below.
    ASSERT_TRUE(layout.image_rect);
    ASSERT_TRUE(layout.image_action) << "the placeholder offers \"Load image\"";
    EXPECT_EQ(f.view.needed_remote_images(f.doc), std::vector<std::string>{remote});
    // Its button is an object of the hit test.
    const auto p = f.view.placement_at(0, layout.image_action->y);
    // The button's rectangle is relative to its placement, so the placement's x and top are added.
    // The extra 2 points put the hit inside the button and not on its edge.
    const auto hit = f.view.hit_test(f.doc, true, p->x + layout.image_action->x + 2,
                                     static_cast<float>(p->top + layout.image_action->y + 2));
    ASSERT_TRUE(hit && hit->as<HitTarget::ImageAction>());
    EXPECT_EQ(hit->as<HitTarget::ImageAction>()->source, remote);
    f.view.set_remote_status(f.doc, remote, RemoteStatus{RemoteStatus::Loading{}});
    f.view.settle(f.doc);
    EXPECT_TRUE(f.view.needed_remote_images(f.doc).empty());
}

}  // namespace
}  // namespace morv
