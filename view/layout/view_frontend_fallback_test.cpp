// Shaping under an export's font policy: text on a refused face is shaped again with built-in
// faces, each replacement recorded once. The test policy refuses every face that is not one of
// the built-in font files, as a PDF export refuses a face it may not embed.
#include <gtest/gtest.h>

#include <set>

#include "platform/text/builtin_fonts.hpp"
#include "view/layout/font_policy.hpp"
#include "view/layout/shaping.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

bool is_builtin(const text::FontFace& face) {
    for (auto& f : text::builtin_fonts())
        if (f.data == face.data())
            return true;
    return false;
}

struct Counted {
    int asked = 0;
    ExportFontPolicy policy() {
        return ExportFontPolicy([this](const text::FontFace& face, std::string_view) {
            ++asked;
            return is_builtin(face);
        });
    }
};

ExportFontPolicy builtin_policy() {
    return ExportFontPolicy([](const text::FontFace& face, std::string_view) { return is_builtin(face); });
}

// The installed fonts and the built-in faces, plus `file` registered under `family`: an
// installed face of that name that the policy refuses.
text::FontCollection with_system_face(const char* file, const char* family) {
    text::FontCollection fonts(true);
    register_bundled_fonts(fonts);
    auto data = text::FontData::from_file(file);
    EXPECT_TRUE(data) << file;
    if (data) {
        text::RegisterOptions options;
        options.family = family;
        EXPECT_TRUE(fonts.register_font(*data, options));
    }
    return fonts;
}

const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::set<std::string> families(const text::Layout& layout) {
    std::set<std::string> out;
    for (auto& r : layout.runs())
        out.insert(r.face ? r.face.family() : "");
    return out;
}

bool all_builtin(const text::Layout& layout) {
    for (auto& r : layout.runs())
        if (r.face && !is_builtin(r.face))
            return false;
    return true;
}

text::Layout shape(ExportFontPolicy& policy, text::LayoutBuilder& b, std::string_view text,
                   FontChoice font = FontChoice::HelveticaNeue, FontRole role = FontRole::Text) {
    TextStyle style = BODY_STYLE;
    style.font = font;
    style.family = role;
    return shape_with_fallback(policy, b, role, font, FieldInput{text, {}, {}, std::nullopt, text::Alignment::Start},
                               style);
}

}  // namespace

TEST(FontFallback, RefusedHelveticaNeueBecomesInterRecordedOnce) {
    text::LayoutBuilder b(with_system_face(DEJAVU_SANS, "Helvetica Neue"));
    auto policy = builtin_policy();
    for (const char* paragraph : {"First paragraph.", "A second one, longer than the first.", "Third.", "Fourth."}) {
        auto layout = shape(policy, b, paragraph);
        EXPECT_EQ(families(layout), std::set<std::string>{"Inter"});
    }
    ASSERT_EQ(policy.substitutions().size(), 1u);
    EXPECT_EQ(policy.substitutions()[0], (FontSubstitution{"Helvetica Neue", "Inter"}));
    EXPECT_FALSE(policy.unresolved());
    // The built-in stacks sufficed in the layout's own context.
    EXPECT_FALSE(policy.has_builtin_context());
    // Without a policy the refused face is used as it is.
    TextStyle style = BODY_STYLE;
    EXPECT_EQ(families(build_text_layout(b, "First", {}, {}, style, std::nullopt, text::Alignment::Start)),
              std::set<std::string>{"Helvetica Neue"});
}

TEST(FontFallback, AcceptedAndEmptyTextIsShapedOnceAndRecordsNothing) {
    text::LayoutBuilder b(with_system_face(DEJAVU_SANS, "Helvetica Neue"));
    Counted counted;
    auto policy = counted.policy();
    auto empty = shape(policy, b, "");
    EXPECT_EQ(empty.lines().size(), 1u);
    EXPECT_EQ(counted.asked, 0);
    // Inter documents never meet the refused face; each face is asked about once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(families(shape(policy, b, "Inter text", FontChoice::Inter)), std::set<std::string>{"Inter"});
    EXPECT_EQ(counted.asked, 1);
    EXPECT_TRUE(policy.substitutions().empty());
    EXPECT_FALSE(policy.has_builtin_context());
}

TEST(FontFallback, ChineseOnARefusedSystemFaceIsShapedWithBuiltinFacesOnly) {
    text::FontCollection fonts(true);
    register_bundled_fonts(fonts);
    text::LayoutBuilder b(fonts);
    const std::string text = "Hello 中文字体";
    TextStyle plain = BODY_STYLE;
    auto unchecked = build_text_layout(b, text, {}, {}, plain, std::nullopt, text::Alignment::Start);
    if (all_builtin(unchecked))
        GTEST_SKIP() << "no installed font covers Chinese";
    auto policy = builtin_policy();
    auto layout = shape(policy, b, text);
    EXPECT_TRUE(policy.has_builtin_context());  // the third shaping ran
    EXPECT_TRUE(all_builtin(layout));
    EXPECT_FALSE(policy.unresolved());
    // The characters are drawn with built-in faces only (as missing glyphs, here).
    ASSERT_FALSE(policy.substitutions().empty());
    for (auto& s : policy.substitutions()) {
        EXPECT_FALSE(s.system_family.empty());
        EXPECT_EQ(s.builtin_family, "Inter");
    }
    // The Latin part stays in Inter.
    for (auto& r : layout.runs())
        if (r.start == 0) {
            EXPECT_EQ(r.face.family(), "Inter");
        }
}

TEST(FontFallback, NothingAcceptableSetsUnresolvedAndSameNamesRecordNothing) {
    text::FontCollection fonts(false);
    register_bundled_fonts(fonts);
    text::LayoutBuilder b(fonts);
    ExportFontPolicy refuse_all([](const text::FontFace&, std::string_view) { return false; });
    auto layout = shape(refuse_all, b, "Everything is refused", FontChoice::Inter);
    EXPECT_EQ(families(layout), std::set<std::string>{"Inter"});
    EXPECT_TRUE(refuse_all.has_builtin_context());
    EXPECT_TRUE(refuse_all.unresolved());
    // Inter was replaced by Inter: not a substitution.
    EXPECT_TRUE(refuse_all.substitutions().empty());
    refuse_all.record_substitution("Georgia", "Libre Baskerville");
    refuse_all.record_substitution("Georgia", "Libre Baskerville");
    refuse_all.record_substitution("Inter", "Inter");
    refuse_all.record_substitution("Arial", "Inter");
    ASSERT_EQ(refuse_all.substitutions().size(), 2u);
    EXPECT_EQ(refuse_all.substitutions()[1], (FontSubstitution{"Arial", "Inter"}));
}

TEST(FontFallback, CodeAndLabelsGoThroughThePolicyToo) {
    // Code text: a refused "SF Mono" gives way to IBM Plex Mono.
    text::LayoutBuilder b(with_system_face(DEJAVU_MONO, "SF Mono"));
    auto policy = builtin_policy();
    TextStyle code = BODY_STYLE;
    code.family = FontRole::Code;
    const SyntaxSpan spans[] = {{0, 2, SyntaxKind::Keyword}};
    auto layout = shape_with_fallback(policy, b, FontRole::Code, FontChoice::Georgia,
                                      CodeInput{"fn main() {}", spans, std::nullopt}, code);
    EXPECT_EQ(families(layout), std::set<std::string>{"IBM Plex Mono"});
    ASSERT_EQ(policy.substitutions().size(), 1u);
    EXPECT_EQ(policy.substitutions()[0], (FontSubstitution{"SF Mono", "IBM Plex Mono"}));
    // The syntax colours survive the reshaping.
    EXPECT_EQ(Ink::from_brush(layout.runs().front().brush).color, color_role::SYNTAX + 2);

    // A text layout with a policy shapes its styled strings through it.
    auto export_layout = TextLayout::from_fonts(with_system_face(DEJAVU_SANS, "Helvetica Neue"));
    export_layout.attach_policy(builtin_policy());
    auto label = export_layout.shape_styled("Page 1", BODY_STYLE, std::nullopt);
    EXPECT_EQ(families(label), std::set<std::string>{"Inter"});
    ASSERT_NE(export_layout.policy(), nullptr);
    ASSERT_EQ(export_layout.policy()->substitutions().size(), 1u);
    EXPECT_EQ(export_layout.policy()->substitutions()[0].system_family, "Helvetica Neue");
}

TEST(FontFallback, VerdictsNameTheFamilyAndAreCachedPerFace) {
    Counted counted;
    auto policy = counted.policy();
    auto fonts = builtin_font_context();
    auto faces = fonts.registered_faces();
    ASSERT_FALSE(faces.empty());
    auto& first = policy.face_verdict(faces[0]);
    EXPECT_EQ(first.family, "Inter");
    EXPECT_TRUE(first.accepted);
    policy.face_verdict(faces[0]);
    EXPECT_EQ(counted.asked, 1);
    // No test at all accepts nothing.
    ExportFontPolicy none{nullptr};
    EXPECT_FALSE(none.face_verdict(faces[0]).accepted);
}

}  // namespace morv
