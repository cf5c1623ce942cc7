// Block layout for an export: a text layout with a font policy shapes every field, chip and label
// through it. The test context holds the built-in faces plus DejaVu Sans registered as "Helvetica
// Neue", a face the policy refuses, as a PDF export refuses a face it may not embed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model/document.hpp"
#include "platform/text/builtin_fonts.hpp"
#include "view/images/image_state.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using K = BlockKind;

// Compares the font data rather than the family name. DejaVu Sans registered as "Helvetica Neue"
// therefore counts as foreign, whatever name it carries.
bool is_builtin(const text::FontFace& face) {
    for (const auto& f : text::builtin_fonts())
        if (f.data == face.data())
            return true;
    return false;
}

// The policy accepts a face on its data alone; the second argument of the callback is ignored. The
// lambda captures nothing, so the policy can outlive this call.
ExportFontPolicy builtin_policy() {
    return ExportFontPolicy([](const text::FontFace& face, std::string_view) { return is_builtin(face); });
}

// If the DejaVu file can't be read, the expectation fails but the collection is still returned,
// holding only the bundled fonts. The first test then stops at its check that a view uses a face
// that isn't built in.
text::FontCollection with_refused_helvetica() {
    text::FontCollection fonts(false);
    register_bundled_fonts(fonts);
    auto data = text::FontData::from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_TRUE(data);
    if (data) {
        text::RegisterOptions options;
        options.family = "Helvetica Neue";
        EXPECT_TRUE(fonts.register_font(*data, options));
    }
    return fonts;
}

// Every shaped text of a layout: its fields, its labels and the labels inside its chips.
std::vector<const text::Layout*> texts_of(const CachedBlockLayout& out) {
    // The pointers borrow from `out`, so the vector is valid only while that layout lives and its
    // fields, chips and labels stay where they are.
    std::vector<const text::Layout*> all;
    for (const Field& f : out.fields) {
        all.push_back(&f.layout);
        for (const InlineChip& chip : f.chips) {
            if (auto* note = std::get_if<FootnoteChip>(&chip.content))
                all.push_back(&note->label.layout);
            else if (auto* image = std::get_if<ImageChip>(&chip.content))
                all.push_back(&image->caption.layout);
        }
    }
    for (const Label& l : out.labels)
        all.push_back(&l.layout);
    return all;
}

// Gives one name per glyph run drawn with a face that isn't built in, duplicates included, and
// skips runs without a face. An empty result is how the tests see that no refused face was used.
std::vector<std::string> families(const CachedBlockLayout& out) {
    std::vector<std::string> names;
    for (const text::Layout* l : texts_of(out))
        for (const text::GlyphRun& run : l->runs())
            if (run.face && !is_builtin(run.face))
                names.push_back(run.face.family());
    return names;
}

// The order of the runs matters: the note becomes chip 0 and the picture chip 1 of the field, and
// the tests fetch them by those positions.
RichText with_chips() {
    std::vector<InlineRun> runs;
    push_run(runs, InlineRun{"Exported text with a note ", {}, {}, {}});
    push_run(runs, InlineRun::of_atom(FootnoteRef{"n", "n"}));
    push_run(runs, InlineRun{" and a picture ", {}, {}, {}});
    push_run(runs, InlineRun::of_atom(InlineImage{"https://example.org/p.png", "a picture", "", {}}));
    return RichText::from_runs(std::move(runs));
}

// `doc` is built from `list` and `callout`, so it has to be declared after them. `ctx` points into
// `doc` and `images` of this same object; a copy would still point at the members of the object it
// was copied from.
struct Documents {
    K::BulletList list{{ListItem{0, with_chips()}, ListItem{1, RichText::plain("second item")},
                        ListItem{0, RichText::plain("third item")}}};
    K::Callout callout{CalloutKind::Tip, {RichText::plain("A tip in the export.")}};
    Document doc = Document::from_kinds(false, {list, callout, K::FootnoteDefinition{FootnoteDef::make("n", {})}});
    ImageState images;
    ShapeContext ctx;
    Documents() {
        const BlockKind kind(list);
        images.register_block(BlockId{1}, &kind);
        // The address has to equal the one in with_chips(), since the state is stored under it.
        // This state is what makes an export caption read "Load image · a picture".
        images.set_state("https://example.org/p.png", LoadState{LoadState::RemoteOffered{}});
        ctx.notes = &doc.notes();
        ctx.images = &images;
    }
};

TEST(ExportBlockLayout, RefusedFacesAreReplacedAndEachSubstitutionIsRecordedOnce) {
    Documents d;
    TextLayout view = TextLayout::from_fonts(with_refused_helvetica());
    const CachedBlockLayout seen = view.shape(d.list, FontChoice::HelveticaNeue, nullptr, d.ctx, 500, 1);
    // A view draws with the installed face as it is.
    ASSERT_FALSE(families(seen).empty());
    EXPECT_EQ(families(seen).front(), "Helvetica Neue");

    TextLayout exporter = TextLayout::from_fonts(with_refused_helvetica());
    exporter.attach_policy(builtin_policy());
    // The second round shapes the same blocks again with the same policy. With two kinds in two
    // rounds there are four layouts and many refused runs, yet the list of substitutions must
    // still hold a single entry.
    for (int round = 0; round < 2; ++round) {
        for (const BlockKind& kind : {BlockKind(d.list), BlockKind(d.callout)}) {
            const CachedBlockLayout out = exporter.shape(kind, FontChoice::HelveticaNeue, nullptr, d.ctx, 500, 1);
            EXPECT_TRUE(families(out).empty()) << kind.name() << " still uses a refused face";
            for (const text::Layout* l : texts_of(out))
                EXPECT_FALSE(l->lines().empty());
            EXPECT_TRUE(std::isfinite(out.height) && out.height > 0);
        }
    }
    const ExportFontPolicy& policy = *exporter.policy();
    ASSERT_EQ(policy.substitutions().size(), 1u);
    EXPECT_EQ(policy.substitutions()[0], (FontSubstitution{"Helvetica Neue", "Inter"}));
    EXPECT_FALSE(policy.unresolved());
}

TEST(ExportBlockLayout, ExportsReuseNothingAndKeepTheTextsTheyShow) {
    Documents d;
    TextLayout exporter = TextLayout::from_fonts(with_refused_helvetica());
    exporter.attach_policy(builtin_policy());
    CachedBlockLayout first = exporter.shape(d.list, FontChoice::HelveticaNeue, nullptr, d.ctx, 500, 1);
    // An export gives its fields no reuse key, so a later layout has nothing to match them by.
    for (const Field& f : first.fields)
        EXPECT_FALSE(f.reuse_key) << debug_string(f.sub);
    // `note` and `image` refer into `first`, so they are read before `first` is handed on as the
    // previous layout, which shape() takes through a non-const pointer.
    const auto& note = std::get<FootnoteChip>(first.fields[0].chips.at(0).content);
    ASSERT_TRUE(note.shown);
    EXPECT_EQ(*note.shown, "1");
    const auto& image = std::get<ImageChip>(first.fields[0].chips.at(1).content);
    EXPECT_EQ(image.caption.key.text, "Load image · a picture");
    // Laid out again with the previous layout: every field and label is shaped anew.
    const std::uint64_t before = exporter.shaping_count();
    CachedBlockLayout again = exporter.shape(d.list, FontChoice::HelveticaNeue, &first, d.ctx, 500, 1);
    // This is a lower bound: one shaping per field is required, and labels and chip texts may add
    // more.
    EXPECT_GE(exporter.shaping_count() - before, again.fields.size());
    EXPECT_EQ(again.height, first.height);
    // The policy leaves the layout's own reuse setting as it found it.
    EXPECT_TRUE(exporter.field_reuse);

    // A view keeps neither copy and reuses everything.
    TextLayout view = TextLayout::from_fonts(with_refused_helvetica());
    CachedBlockLayout seen = view.shape(d.list, FontChoice::HelveticaNeue, nullptr, d.ctx, 500, 1);
    EXPECT_FALSE(std::get<FootnoteChip>(seen.fields[0].chips.at(0).content).shown);
    EXPECT_EQ(std::get<ImageChip>(seen.fields[0].chips.at(1).content).caption.key.text, "");
    // The count is taken after the first layout. If it hasn't moved after the second, every field,
    // label and chip text came from `seen`; a single text shaped again would raise it.
    const std::uint64_t steady = view.shaping_count();
    view.shape(d.list, FontChoice::HelveticaNeue, &seen, d.ctx, 500, 1);
    EXPECT_EQ(view.shaping_count(), steady);
}

TEST(ExportBlockLayout, NothingAcceptableMarksThePolicyUnresolvedAndStillLaysOut) {
    Documents d;
    TextLayout exporter = TextLayout::from_fonts(builtin_font_context());
    // Refuses even the built-in faces, so no replacement can pass. The layout must still come out
    // complete, with text, width and label, and the failure shows only in the policy's flag.
    exporter.attach_policy(ExportFontPolicy([](const text::FontFace&, std::string_view) { return false; }));
    const CachedBlockLayout out = exporter.shape(d.callout, FontChoice::Inter, nullptr, d.ctx, 400, 1);
    EXPECT_TRUE(exporter.policy()->unresolved());
    // Inter stood in for Inter: nothing to tell the user about a substitution.
    EXPECT_TRUE(exporter.policy()->substitutions().empty());
    ASSERT_EQ(out.fields.size(), 1u);
    EXPECT_EQ(out.fields[0].layout.text(), "A tip in the export.");
    EXPECT_GT(out.fields[0].layout.width(), 0.f);
    EXPECT_EQ(std::string(out.labels.at(0).layout.text()), "TIP");

    // Accepted text leaves the flag down.
    TextLayout fine = TextLayout::from_fonts(builtin_font_context());
    fine.attach_policy(builtin_policy());
    fine.shape(d.callout, FontChoice::Inter, nullptr, d.ctx, 400, 1);
    EXPECT_FALSE(fine.policy()->unresolved());
    EXPECT_TRUE(fine.policy()->substitutions().empty());
}

}  // namespace
}  // namespace morv
