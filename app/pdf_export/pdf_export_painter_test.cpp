// The PDF painter alone: rounded rectangles, the schemes a link may open, the embedding check and
// the instance cache of variable faces, and the image cache's encodings and single warnings.
#include <gtest/gtest.h>

#include <cstring>

#include "app/pdf_export/painter.hpp"
#include "app/pdf_export/testing/pdf_export_testing.hpp"
#include "platform/image/image.hpp"
#include "platform/text/text.hpp"

namespace morv {
namespace {

using namespace pdf_export_testing;
namespace stdfs = std::filesystem;

// A zero radius falls back to one plain rectangle verb. An oversized one is clamped to half the
// shorter side, and a rectangle without usable dimensions gives an empty path.
TEST(PdfPainterGeometry, RoundedRectanglesClampTheirRadiusAndUseTheQuarterCircleFactor) {
    const pdf::Path square = rounded_rect_path({10, 20, 100, 50}, 0);
    ASSERT_EQ(square.verbs().size(), 1u);
    EXPECT_EQ(square.verbs()[0], pdf::Path::Verb::Rectangle);

    // A radius past half the height gives a pill: r = 25.
    const pdf::Path pill = rounded_rect_path({10, 20, 100, 50}, 400);
    // The count stays at ten although r = 25 uses up the full height of 50, so the two side edges
    // have no length left. A path that dropped such edges would fail here.
    ASSERT_EQ(pill.verbs().size(), 10u);
    const auto p = pill.points();
    // Drawing starts on the top edge one radius in from the left, 10 + 25 = 35, and the edge ends
    // one radius before the right side, 110 - 25 = 85.
    EXPECT_FLOAT_EQ(p[0].x, 35);
    EXPECT_FLOAT_EQ(p[0].y, 20);
    EXPECT_FLOAT_EQ(p[1].x, 85);
    // The first corner's control points lie 0.44771522 r from the corner on its two edges.
    EXPECT_FLOAT_EQ(p[2].x, 110 - 25 * 0.44771522f);
    // Here 25 × 0.44771522 is about 11.19, so the control points are near (98.81, 20) and (110,
    // 31.19), and the curve ends on the right side at y = 20 + 25 = 45.
    EXPECT_FLOAT_EQ(p[2].y, 20);
    EXPECT_FLOAT_EQ(p[3].x, 110);
    EXPECT_FLOAT_EQ(p[3].y, 20 + 25 * 0.44771522f);
    EXPECT_FLOAT_EQ(p[4].y, 45);

    // NaN compares false with everything, so a plain "width <= 0" test would let it through. Both
    // it and the negative width have to end in an empty path.
    EXPECT_TRUE(rounded_rect_path({0, 0, std::nanf(""), 4}, 2).empty());
    EXPECT_TRUE(rounded_rect_path({0, 0, -3, 4}, 2).empty());
}

// The scheme is compared without regard to case and as a whole word, so "httpx" fails although it
// begins with "http". Control characters refuse the link even after an allowed scheme.
TEST(PdfPainterLinks, OnlyTheAllowedSchemesWithoutControlCharactersAreLinked) {
    struct Case {
        std::string url;
        bool linked;
    };
    // The bytes c2 85 are U+0085, a control character beyond ASCII, while c3 a9 is é and passes.
    // Bytes above 0x7f are therefore no reason for refusal by themselves.
    for (const Case& c : std::vector<Case>{{"https://example.com", true},
                                           {"HTTPS://EXAMPLE.COM", true},
                                           {"http://a", true},
                                           {"mailto:a@b.c", true},
                                           {"Tel:+1555", true},
                                           {"ftp://files", true},
                                           {"javascript:alert(1)", false},
                                           {"file:///etc/passwd", false},
                                           {"https://a\nb", false},
                                           {"https://a\x7f", false},
                                           {"https://a\xc2\x85", false},
                                           {"https://caf\xc3\xa9", true},
                                           {"no colon here", false},
                                           {"", false},
                                           {"httpx://a", false}})
        EXPECT_EQ(pdf_link_allowed(c.url), c.linked) << c.url;
}

// The built-in Inter with its OS/2 fsType set, or its OS/2 table renamed away.
text::FontData inter_with(std::optional<std::uint16_t> fs_type) {
    // The font is patched in a copy, because the built-in bytes are shared with the other tests.
    // The checksums in the table directory are left as they were.
    const auto bytes = pdf::testing::builtin("inter").bytes();
    std::vector<std::byte> copy(bytes.begin(), bytes.end());
    // Font files store numbers with the high byte first, so both readers assemble them by hand
    // instead of copying into an integer.
    auto u16 = [&](std::size_t at) { return std::size_t(copy[at]) << 8 | std::size_t(copy[at + 1]); };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    // The table count is at byte 4. The directory records follow the 12-byte header, 16 bytes
    // each, so record 2 starts at 12 + 32 = 44.
    const std::size_t tables = u16(4);
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::memcmp(&copy[record], "OS/2", 4) != 0)
            continue;
        // Changing one letter of the tag hides the table from a lookup by name, while the size of
        // the file and the offsets of the other tables stay valid.
        if (!fs_type) {
            std::memcpy(&copy[record], "XS/2", 4);
        } else {
            // A record holds its table's offset in the file at its own byte 8, and fsType in turn
            // is at byte 8 of the OS/2 table. The two eights are unrelated.
            const std::size_t at = u32(record + 8) + 8;
            copy[at] = std::byte(*fs_type >> 8);
            copy[at + 1] = std::byte(*fs_type & 0xff);
        }
    }
    return text::FontData::from_bytes(std::move(copy));
}

// Everything a painter needs, with one page already open. The order of the members matters: the
// image cache is built from the document and the control, and the painter from all of them, so
// each has to be declared after what it uses.
struct PainterSetup {
    std::atomic<bool> cancel{false};
    // An atomic cannot be copied, so the control has to refer to the flag above. That is how a
    // test can set cancel after construction and still reach the cache and the painter.
    ExportControl control{cancel};
    pdf::Document document;
    PdfImageCache images;
    PdfDestinationNames names;
    PdfPainter painter{document, images, names, Color{}, control};

    explicit PainterSetup(ExportImageContext context = {}) : images(document, std::move(context), control) {
        painter.set_page(document.begin_page(pdf::A4));
    }
};

// A run with a single glyph whose only varying input is the weight, so two runs of one face can
// differ only in their variation settings.
GlyphRun run_of(const text::FontFace& face, float weight) {
    GlyphRun run;
    run.face = face;
    run.variations = {{text::tag("wght"), weight}};
    run.text = "A";
    run.size = 16;
    run.glyphs = {{0, 1, 1, 10, 40, 9, 0, 0}};
    return run;
}

// Each case paints two weights of the same face. A permitted face yields one instance for each
// weight, and a refused one yields none and leaves a single error behind.
TEST(PdfPainterFonts, TheEmbeddingFieldDecidesAndOnlyTheFirstErrorIsKept) {
    struct Case {
        std::optional<std::uint16_t> fs_type;
        bool permitted;
    };
    // 0x030c combines the accepted 0x0004 and 0x0008 with the refused 0x0100 and 0x0200, which
    // shows that a refusing bit outweighs a permitting one. A face without the table counts as
    // refused.
    for (const Case& c : {Case{0x0000, true}, Case{0x0004, true}, Case{0x0008, true}, Case{0x0002, false},
                          Case{0x0100, false}, Case{0x0200, false}, Case{0x030c, false}, Case{std::nullopt, false}}) {
        auto face = text::load_face(inter_with(c.fs_type), 0);
        ASSERT_TRUE(face);
        PainterSetup s;
        s.painter(run_of(*face, 400));
        s.painter(run_of(*face, 700));
        if (c.permitted) {
            // 0xffff only labels the case without an OS/2 table in a failure message; no case sets
            // that value.
            EXPECT_EQ(s.painter.font_error(), std::nullopt) << std::hex << c.fs_type.value_or(0xffff);
            EXPECT_EQ(s.painter.font_instances(), 2u);
        } else {
            EXPECT_EQ(s.painter.font_error(), "A font selected for export does not permit PDF embedding")
                << std::hex << c.fs_type.value_or(0xffff);
            EXPECT_EQ(s.painter.font_instances(), 0u);
        }
    }
}

TEST(PdfPainterFonts, OneInstancePerWeightOfAVariableFace) {
    auto face = text::load_face(pdf::testing::builtin("inter"), 0);
    ASSERT_TRUE(face);
    PainterSetup s;
    // The weights alternate, so a cache that remembered only the latest instance would build five.
    // The document's own font count must agree with the painter's.
    for (float weight : {400.f, 700.f, 400.f, 700.f, 400.f})
        s.painter(run_of(*face, weight));
    EXPECT_EQ(s.painter.font_instances(), 2u);
    EXPECT_EQ(s.document.font_count(), 2u);
}

// An ASSERT in here returns from this helper alone, so the calling test goes on and fails later,
// when the image it needs is not there.
void write_image(const stdfs::path& path, std::uint32_t w, std::uint32_t h, bool jpeg, bool alpha = false) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        // The colours vary slowly and wrap at 256. With alpha on, i is a multiple of 3 at every
        // third pixel (0, 12, 24), and only those become translucent.
        px[i] = std::uint8_t(i / 7), px[i + 1] = std::uint8_t(i / 13), px[i + 2] = 90;
        px[i + 3] = alpha && i % 3 == 0 ? 100 : 255;
    }
    auto bytes = jpeg ? image::encode_jpeg(image::PixelView(w, h, px), 90) : image::encode_png(image::PixelView(w, h, px));
    ASSERT_TRUE(bytes);
    write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

TEST(PdfPainterImages, LargeJpegsStayJpegAndEverythingElseIsRawWithOneWarningPerFailingSource) {
    ScratchFolder folder;
    // 512 × 256 × 4 is exactly 524,288. One column less gives 523,264 and is stored raw, so the
    // limit itself already counts as large.
    write_image(folder / "exact.jpg", 512, 256, true);  // 524,288 RGBA bytes
    write_image(folder / "short.jpg", 511, 256, true);
    write_image(folder / "big.png", 1024, 512, false);
    write_image(folder / "alpha.png", 32, 16, false, true);
    write_bytes(folder / "broken.png", "not a PNG at all");
    write_bytes(folder / "doc.md", "x\n");
    // The sources below are bare file names and are found through the folder of this document
    // path.
    PainterSetup s(ExportImageContext{folder / "doc.md", {}, {}, {}});

    struct Case {
        const char* source;
        std::optional<bool> jpeg;  // none: a failure
    };
    for (const Case& c : {Case{"exact.jpg", true}, Case{"short.jpg", false}, Case{"big.png", false},
                          Case{"alpha.png", false}, Case{"missing.png", std::nullopt}, Case{"broken.png", std::nullopt}}) {
        // The later rounds must repeat the first result, and a failing source must not add another
        // warning, which the count of two further down relies on.
        for (int again = 0; again < 3; ++again) {
            const auto image = load_pdf_image(s.images, c.source, 4096);
            ASSERT_EQ(image.has_value(), c.jpeg.has_value()) << c.source;
            if (image) {
                EXPECT_EQ(image->jpeg, *c.jpeg) << c.source;
            }
        }
    }
    // Decoded no larger than asked: twice a 100 px box.
    const auto small = load_pdf_image(s.images, "big.png", 200);
    ASSERT_TRUE(small);
    // The cache goes by source and not by size: big.png came in at 1024 px under the limit of
    // 4096, so asking for 200 now still returns that entry.
    EXPECT_EQ(small->width, 1024u);  // the first load's entry is the one kept
    ASSERT_EQ(s.images.warnings().size(), 2u);
    EXPECT_TRUE(s.images.warnings()[0].starts_with("missing.png: ")) << s.images.warnings()[0];
    EXPECT_TRUE(s.images.warnings()[1].starts_with("broken.png: ")) << s.images.warnings()[1];

    // Only a cache that has not seen big.png shows the size limit at work. It applies to the
    // longer side: 1024 becomes 200, and 512 × 200 / 1024 = 100.
    PainterSetup fresh(ExportImageContext{folder / "doc.md", {}, {}, {}});
    const auto fitted = load_pdf_image(fresh.images, "big.png", 200);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 200u);
    EXPECT_EQ(fitted->height, 100u);
}

// Helpers that decode and encode ahead change nothing in the file: the same image objects in
// the same order and the same warnings, whatever order the loads come in, at the side worked
// ahead or another.
TEST(PdfPainterImages, WorkingAheadEmbedsTheSameImagesInTheSameOrder) {
    ScratchFolder folder;
    write_image(folder / "exact.jpg", 512, 256, true);
    write_image(folder / "big.png", 1024, 512, false);
    write_image(folder / "alpha.png", 32, 16, false, true);
    write_image(folder / "other.png", 64, 64, false);
    write_bytes(folder / "broken.png", "not a PNG at all");
    write_bytes(folder / "doc.md", "x\n");
    const ExportImageContext context{folder / "doc.md", {}, {}, {}};
    // The order differs from the list worked ahead, big.png is asked for at 200 instead of 1300,
    // other.png was not prepared, and alpha.png comes twice.
    const std::vector<std::pair<std::string, std::uint32_t>> loads{
        {"alpha.png", 1300}, {"missing.png", 1300}, {"exact.jpg", 1300}, {"big.png", 200},
        {"broken.png", 1300}, {"other.png", 1300},  {"alpha.png", 1300}};
    // Builds one whole PDF in a fresh setup, so the two runs share no cache. The page has to be
    // finished before the document.
    auto file_of = [&](bool ahead, std::vector<std::string>& warnings) {
        PainterSetup s(context);
        if (ahead)
            s.images.work_ahead({"exact.jpg", "big.png", "missing.png", "alpha.png", "broken.png", "unused.png"}, 1300);
        for (const auto& [source, side] : loads)
            if (const auto image = load_pdf_image(s.images, source, side))
                s.painter(ImageBySource{source, 0, 0, float(image->width), float(image->height)});
        warnings = s.images.warnings();
        s.document.finish_page();
        auto bytes = s.document.finish();
        return bytes ? *bytes : "failed: " + bytes.error().text;
    };
    std::vector<std::string> alone_warnings;
    const std::string alone = file_of(false, alone_warnings);
    // One warning each for missing.png and broken.png. The file unused.png does not exist either,
    // but it is never loaded, so working ahead on it must not add a third.
    ASSERT_EQ(alone_warnings.size(), 2u);
    std::vector<std::string> warnings;
    const std::string ahead = file_of(true, warnings);
    EXPECT_EQ(warnings, alone_warnings);
    // The files are compared byte for byte, but only their sizes are printed, because a failing
    // EXPECT_EQ would print both PDFs.
    EXPECT_TRUE(ahead == alone) << ahead.size() << " bytes against " << alone.size();
}

TEST(PdfPainterImages, ACancelledExportLoadsAndDrawsNoMoreImages) {
    ScratchFolder folder;
    write_image(folder / "a.png", 8, 8, false);
    write_bytes(folder / "doc.md", "x\n");
    PainterSetup s(ExportImageContext{folder / "doc.md", {}, {}, {}});
    // Set after construction, as when an export is stopped halfway. Painting then skips the image
    // silently, whereas an explicit load reports the cancellation as that source's warning.
    s.cancel = true;
    s.painter(ImageBySource{"a.png", 0, 0, 100, 100});
    EXPECT_EQ(s.images.find("a.png"), std::nullopt);
    EXPECT_TRUE(s.images.warnings().empty());
    const auto loaded = load_pdf_image(s.images, "a.png", 16);
    EXPECT_EQ(loaded, std::nullopt);
    ASSERT_EQ(s.images.warnings().size(), 1u);
    EXPECT_EQ(s.images.warnings()[0], "a.png: PDF export cancelled");
}

TEST(PdfPainterLinks, LinksNeedAUsableRectangleAndAKnownDestination) {
    PainterSetup s;
    NamedDestinations named;
    // The key is built from the same default footnote target that the link below carries, so the
    // two match.
    TargetKey note{TargetKey::Note{FootnoteTarget{}}};
    named.emplace(note, ExportDestination{0, 10, 20});
    // The painter was built while this table was empty. The new names have to be in place before
    // the links are painted, since a link whose target has no name is dropped.
    s.names = pdf_destination_names(named);
    s.painter(Link{std::string_view("https://example.com"), 1, 2, 30, 10});
    s.painter(Link{std::string_view("javascript:x"), 1, 2, 30, 10});
    s.painter(Link{std::string_view("https://example.com"), 1, 2, -30, 10});
    s.painter(Link{std::string_view("https://example.com"), std::nanf(""), 2, 30, 10});
    s.painter(Link{FootnoteTarget{}, 5, 5, 10, 10});
    s.painter(Link{TargetKey::Reference{BlockId{99}, {}, 3}, 5, 5, 10, 10});
    // The accepted URL and the footnote remain. The refused scheme, the negative width, the NaN
    // position and the reference without a name leave no entry.
    ASSERT_EQ(s.painter.links().size(), 2u);
    EXPECT_EQ(s.painter.links()[0].uri, "https://example.com");
    EXPECT_EQ(s.painter.links()[1].uri, std::nullopt);
    EXPECT_EQ(s.painter.links()[1].destination, "note-1");
}

}  // namespace
}  // namespace morv
