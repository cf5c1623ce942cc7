// The text layout front end: family stacks, marks and links turned into properties, optical
// sizes, wrap widths, scaled styles and metrics, and shaping against Debian's hb-shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "platform/text/builtin_fonts.hpp"
#include "view/layout/shaping.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using text::FamilyName;
using Kind = FamilyName::Kind;

// Built on the first call and kept until the process ends, so tests that call it share one set of
// fonts instead of loading them again. LayoutsShareTheProcessFonts expects this set to include
// installed fonts, so a family name that comes early in a stack can resolve to a font of the
// machine.
const SharedFonts& shared() {
    static const SharedFonts fonts;
    return fonts;
}

// Returned as a mutable reference because the layout builder is constructed on it. The tests that
// use it share the one static collection, so a change made to it by one test would be seen by the
// next.
text::FontCollection& builtin_only() {
    static text::FontCollection fonts = builtin_font_context();
    return fonts;
}

// Marks come in as raw bits, so a caller can write MarkSet::CODE | MarkSet::VERBATIM directly. A
// link left out is an empty optional, which is not the same as an empty address.
InlineRun run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = {}) {
    return InlineRun{std::move(text), MarkSet(marks), std::move(link), {}};
}

// Byte offsets into the result are what run_at expects. The runs "a ", "code" and " b" join to "a
// code b", so the code starts at byte 2 and the last run at byte 6.
std::string joined(const std::vector<InlineRun>& runs) {
    std::string out;
    for (auto& r : runs)
        out += r.text;
    return out;
}

// Shapes runs with no inline boxes and start alignment. Without a wrap width, lines end only at
// the text's own breaks; an empty run list shapes the empty string.
text::Layout shape(text::LayoutBuilder& b, const std::vector<InlineRun>& runs, const TextStyle& style = BODY_STYLE,
                   std::optional<float> wrap = std::nullopt) {
    // Built from the same runs that are handed on, so the two lengths agree. build_text_layout
    // stops the program when runs reach past the text, as RunsPastTheTextStopTheProgram shows.
    const std::string text = joined(runs);
    return build_text_layout(b, text, runs, {}, style, wrap, text::Alignment::Start);
}

// The runs covering byte `at`.
std::vector<const text::GlyphRun*> runs_at(const text::Layout& layout, std::size_t at) {
    // The pointers refer into the layout's own run list, so the layout has to outlive the result.
    // Ranges are half open: where one run ends at byte 6 and the next starts there, byte 6 belongs
    // to the second.
    std::vector<const text::GlyphRun*> out;
    for (auto& r : layout.runs())
        if (r.start <= at && at < r.end)
            out.push_back(&r);
    return out;
}

// Expects exactly one run at the byte and returns a reference into the layout. Calling it on a
// temporary layout works within one statement, because the temporary lives until the statement
// ends; a reference kept longer would dangle.
const text::GlyphRun& run_at(const text::Layout& layout, std::size_t at) {
    auto found = runs_at(layout, at);
    EXPECT_EQ(found.size(), 1u) << "one run at byte " << at;
    // A failed EXPECT does not leave the function, so a missing run still needs something to
    // return. The static default run keeps the reference valid, and the caller's own checks then
    // fail on its default values.
    static const text::GlyphRun none{};
    return found.empty() ? none : *found.front();
}

// An axis the run does not set gives no value rather than 0, so comparing the result with a number
// fails when the axis is missing.
std::optional<float> axis_value(const text::GlyphRun& run, std::uint32_t axis) {
    for (auto& v : run.variations)
        if (v.tag == axis)
            return v.value;
    return std::nullopt;
}

// Turns a stack into strings that compare and print easily. Named families are quoted and generic
// ones are not, so a font that happens to be named "serif" cannot pass for the generic serif
// family.
std::vector<std::string> names(const std::vector<FamilyName>& stack) {
    std::vector<std::string> out;
    for (auto& f : stack) {
        // A kind without a case adds nothing, which leaves the list one entry short and makes the
        // comparison with the expected stack fail.
        switch (f.kind) {
        case Kind::Named: out.push_back('"' + f.name + '"'); break;
        case Kind::SansSerif: out.push_back("sans-serif"); break;
        case Kind::Serif: out.push_back("serif"); break;
        case Kind::Monospace: out.push_back("monospace"); break;
        case Kind::Emoji: out.push_back("emoji"); break;
        case Kind::SystemUi: out.push_back("system-ui"); break;
        }
    }
    return out;
}

// Start and end bytes of the lines in order. Comparing two of these lists checks where the lines
// break, which is stricter than comparing the number of lines.
std::vector<std::pair<std::size_t, std::size_t>> line_ranges(const text::Layout& layout) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (auto& l : layout.lines())
        out.push_back({l.start, l.end});
    return out;
}

}  // namespace

TEST(FontStacks, EveryRoleAndDocumentFontInBothModes) {
    using V = std::vector<std::string>;
    // The stack expected for code when the document font is not monospace; the Georgia and
    // Helvetica Neue cases share it. A document in JetBrains Mono or IBM Plex Mono puts its own
    // font there instead.
    const V code_long = {"\"SF Mono\"", "\"IBM Plex Mono\"", "\"JetBrains Mono\"", "\"Inconsolata\"",
                         "\"Menlo\"",   "\"Consolas\"",      "monospace",          "emoji"};
    // The member stack is the result expected with the last argument of font_stack false, builtin
    // the one with it true.
    struct Case {
        FontRole role;
        FontChoice font;
        V stack, builtin;
    };
    // Built-in stacks drop the families that are not among the bundled faces: Helvetica Neue,
    // Inter, Arial shrinks to Inter, and Georgia leaves Libre Baskerville in front. Fonts that are
    // bundled have the same stack in both modes. The role cast from 9 is expected to give the same
    // stacks as Mono.
    const Case cases[] = {
        {FontRole::Text, FontChoice::HelveticaNeue,
         {"\"Helvetica Neue\"", "\"Inter\"", "\"Arial\"", "sans-serif", "emoji"},
         {"\"Inter\"", "sans-serif", "emoji"}},
        {FontRole::Text, FontChoice::Inter, {"\"Inter\"", "sans-serif", "emoji"}, {"\"Inter\"", "sans-serif", "emoji"}},
        {FontRole::Text, FontChoice::IbmPlexSans,
         {"\"IBM Plex Sans\"", "\"Inter\"", "sans-serif", "emoji"},
         {"\"IBM Plex Sans\"", "\"Inter\"", "sans-serif", "emoji"}},
        {FontRole::Text, FontChoice::NunitoSans,
         {"\"Nunito Sans\"", "\"Inter\"", "sans-serif", "emoji"},
         {"\"Nunito Sans\"", "\"Inter\"", "sans-serif", "emoji"}},
        {FontRole::Text, FontChoice::Georgia,
         {"\"Georgia\"", "\"Libre Baskerville\"", "serif", "emoji"},
         {"\"Libre Baskerville\"", "serif", "emoji"}},
        {FontRole::Text, FontChoice::TimesNewRoman,
         {"\"Times New Roman\"", "\"EB Garamond\"", "serif", "emoji"},
         {"\"EB Garamond\"", "serif", "emoji"}},
        {FontRole::Text, FontChoice::EbGaramond, {"\"EB Garamond\"", "serif", "emoji"}, {"\"EB Garamond\"", "serif", "emoji"}},
        {FontRole::Text, FontChoice::LibreBaskerville,
         {"\"Libre Baskerville\"", "serif", "emoji"},
         {"\"Libre Baskerville\"", "serif", "emoji"}},
        {FontRole::Text, FontChoice::Inconsolata,
         {"\"Inconsolata\"", "monospace", "emoji"},
         {"\"Inconsolata\"", "monospace", "emoji"}},
        {FontRole::Code, FontChoice::Georgia, code_long, {"\"IBM Plex Mono\"", "monospace", "emoji"}},
        {FontRole::Code, FontChoice::HelveticaNeue, code_long, {"\"IBM Plex Mono\"", "monospace", "emoji"}},
        {FontRole::Code, FontChoice::JetBrainsMono,
         {"\"JetBrains Mono\"", "monospace", "emoji"},
         {"\"JetBrains Mono\"", "monospace", "emoji"}},
        {FontRole::Code, FontChoice::IbmPlexMono,
         {"\"IBM Plex Mono\"", "monospace", "emoji"},
         {"\"IBM Plex Mono\"", "monospace", "emoji"}},
        {FontRole::Interface, FontChoice::Georgia,
         {"system-ui", "\"Segoe UI\"", "\"Inter\"", "sans-serif", "emoji"},
         {"\"Inter\"", "sans-serif", "emoji"}},
        {FontRole::Mono, FontChoice::Inter,
         {"\"JetBrains Mono\"", "monospace", "emoji"},
         {"\"JetBrains Mono\"", "monospace", "emoji"}},
        {FontRole(9), FontChoice::Georgia,
         {"\"JetBrains Mono\"", "monospace", "emoji"},
         {"\"JetBrains Mono\"", "monospace", "emoji"}},
    };
    for (auto& c : cases) {
        // Role and font are printed as their enum numbers, so a failure deep in the table can be
        // traced to its row.
        SCOPED_TRACE(testing::Message() << "role " << int(c.role) << " font " << int(c.font));
        EXPECT_EQ(names(font_stack(c.role, c.font, false)), c.stack);
        EXPECT_EQ(names(font_stack(c.role, c.font, true)), c.builtin);
    }
    // The replacement family of each role is its built-in stack's first family.
    EXPECT_EQ(builtin_family(FontRole::Text, FontChoice::TimesNewRoman), "EB Garamond");
    EXPECT_EQ(builtin_family(FontRole::Code, FontChoice::Inter), "IBM Plex Mono");
    // A monospace document font serves as its own code family, while Inter, one line up, falls to
    // IBM Plex Mono.
    EXPECT_EQ(builtin_family(FontRole::Code, FontChoice::Inconsolata), "Inconsolata");
    EXPECT_EQ(builtin_family(FontRole::Interface, FontChoice::JetBrainsMono), "Inter");
    EXPECT_EQ(builtin_family(FontRole::Mono, FontChoice::Georgia), "JetBrains Mono");
}

// With installed fonts and the full stack, the expected result holds on a machine where no
// installed font answers to Georgia, or to the families ahead of IBM Plex Mono in the code stack.
TEST(FontStacks, GeorgiaFallsToLibreBaskervilleInBothContexts) {
    TextStyle georgia = BODY_STYLE;
    georgia.font = FontChoice::Georgia;
    for (bool system : {true, false}) {
        SCOPED_TRACE(system ? "with installed fonts" : "built-in only");
        text::LayoutBuilder b(system ? shared().fonts() : builtin_only());
        for (bool builtin : {false, true}) {
            // The two loops vary different things: system picks the collection that fonts are
            // looked up in, builtin picks which stack of names is asked for. All four combinations
            // must end at the same faces.
            georgia.builtin_only = builtin;
            // "Serif " takes six bytes, so the inline code starts at byte 6.
            auto layout = shape(b, {run("Serif "), run("code", MarkSet::CODE)}, georgia);
            EXPECT_EQ(run_at(layout, 0).face.family(), "Libre Baskerville");
            // Inline code takes the long monospace stack, whose first built-in face is IBM Plex Mono.
            EXPECT_EQ(run_at(layout, 6).face.family(), "IBM Plex Mono");
        }
    }
}

// Inline code is set at floor(0.875 × size), so the 16-point body gives 14. The paragraph's line
// height stays in force as long as some text of normal size is on the line.
TEST(RunProperties, InlineCodeIsSevenEighthsOfTheParagraphSize) {
    text::LayoutBuilder b(shared().fonts());
    auto layout = shape(b, {run("a "), run("code", MarkSet::CODE), run(" b")});
    EXPECT_EQ(run_at(layout, 0).size, 16);
    const auto& code = run_at(layout, 2);
    EXPECT_EQ(code.size, 14);
    // The first member of Ink is true for code and the second is the colour. Code by itself
    // changes the first and keeps the style's colour.
    EXPECT_EQ(Ink::from_brush(code.brush), (Ink{true, color_role::INK}));
    EXPECT_EQ(layout.lines()[0].bottom - layout.lines()[0].top, 26);  // the paragraph's line height wins
    // A paragraph of code alone has the code's 14-point line height.
    auto only = shape(b, {run("code", MarkSet::CODE)});
    // Stops the test here if there is no line, since lines()[0] is read next.
    ASSERT_EQ(only.lines().size(), 1u);
    EXPECT_EQ(only.lines()[0].bottom - only.lines()[0].top, 14);
    // floor(0.875 × 13.5) = 11.
    TextStyle small = BODY_STYLE;
    small.size = 13.5f;
    // VERBATIM shrinks the text just as CODE does. The product is 11.8125, so rounding to nearest
    // would give 12 and fail.
    EXPECT_EQ(run_at(shape(b, {run("x", MarkSet::VERBATIM)}, small), 0).size, 11);
}

// A monospace document font is used for inline code too, where a proportional one would lead to
// IBM Plex Mono. The family then matches on both runs, but the code still shrinks from 16 to 14.
TEST(RunProperties, JetBrainsMonoDocumentsSetInlineCodeInJetBrainsMono) {
    text::LayoutBuilder b(shared().fonts());
    TextStyle style = BODY_STYLE;
    style.font = FontChoice::JetBrainsMono;
    auto layout = shape(b, {run("text "), run("code", MarkSet::CODE)}, style);
    EXPECT_EQ(run_at(layout, 0).face.family(), "JetBrains Mono");
    EXPECT_EQ(run_at(layout, 5).face.family(), "JetBrains Mono");
    EXPECT_EQ(run_at(layout, 5).size, 14);
}

// A link decides the colour first and gives ACCENT whatever the marks are; without one, VERBATIM
// gives MUTED, and otherwise the style's colour stays. The first member of Ink depends on the CODE
// bit alone, so it holds for linked and for muted code alike.
TEST(RunProperties, ColoursOfLinksVerbatimAndCode) {
    text::LayoutBuilder b(shared().fonts());
    struct Case {
        std::uint8_t marks;
        bool link;
        Ink ink;
    };
    const Case cases[] = {
        {MarkSet::VERBATIM, true, {false, color_role::ACCENT}},  // a link inside verbatim text is accent
        {MarkSet::VERBATIM, false, {false, color_role::MUTED}},
        {MarkSet::CODE, true, {true, color_role::ACCENT}},
        {MarkSet::CODE | MarkSet::VERBATIM, false, {true, color_role::MUTED}},
        {MarkSet::BOLD, true, {false, color_role::ACCENT}},
        {MarkSet::ITALIC, false, {false, color_role::MUTED}},  // the style's own colour
    };
    TextStyle quote = BODY_STYLE;
    quote.color = color_role::MUTED;
    for (auto& c : cases) {
        SCOPED_TRACE(mark_names(MarkSet(c.marks)) + (c.link ? " link" : ""));
        // The unmarked run is six bytes long, so the marked one starts at byte 6. A row without a
        // link passes an empty optional, not an empty string.
        auto layout = shape(b, {run("plain "), run("marked", c.marks, c.link ? std::optional<std::string>("https://x.org") : std::nullopt)},
                            quote);
        // The neighbour keeps the style's colour, which shows that the marks do not spill over the
        // boundary between the runs.
        EXPECT_EQ(Ink::from_brush(run_at(layout, 0).brush), (Ink{false, color_role::MUTED}));
        const auto& marked = run_at(layout, 6);
        EXPECT_EQ(Ink::from_brush(marked.brush), c.ink);
        EXPECT_EQ(marked.underline.enabled, c.link);
        // The underline's colour is compared just where an underline is drawn; it has to be the
        // same ink as the text above it.
        if (c.link) {
            EXPECT_EQ(Ink::from_brush(marked.underline.brush), c.ink);
        }
    }
}

// The joined text is "a bold it gone": bold covers bytes 2 to 5, italic 7 and 8, strike 10 to 13,
// with plain spaces at 6 and 9. The offsets below depend on these lengths, so a changed word moves
// them.
TEST(RunProperties, BoldItalicAndStrikeOnTheirRangesOnly) {
    text::LayoutBuilder b(shared().fonts());
    TextStyle inter = BODY_STYLE;
    // Weight is read from the font's wght axis, so the test needs a family that has one. Slant is
    // read from the face instead, as italic text gets a face of its own.
    inter.font = FontChoice::Inter;
    auto layout = shape(b, {run("a "), run("bold", MarkSet::BOLD), run(" "), run("it", MarkSet::ITALIC), run(" "),
                            run("gone", MarkSet::STRIKE)},
                        inter);
    EXPECT_EQ(axis_value(run_at(layout, 0), text::tag("wght")), 400);
    EXPECT_EQ(axis_value(run_at(layout, 2), text::tag("wght")), 700);
    EXPECT_FALSE(run_at(layout, 0).face.italic());
    EXPECT_TRUE(run_at(layout, 7).face.italic());
    EXPECT_FALSE(run_at(layout, 0).strikethrough.enabled);
    EXPECT_TRUE(run_at(layout, 10).strikethrough.enabled);
    // Style-wide italic and strike.
    inter.italic = true;
    inter.strike = true;
    auto whole = shape(b, {run("all")}, inter);
    EXPECT_TRUE(run_at(whole, 0).face.italic());
    EXPECT_TRUE(run_at(whole, 0).strikethrough.enabled);
}

// The size is clamped to the range 17 to 28: 12 and 16.5 rise to 17, 20 passes unchanged and 40
// drops to 28.
TEST(RunProperties, OpticalSizeFollowsTheSizeWithin17And28) {
    text::LayoutBuilder b(shared().fonts());
    TextStyle style = BODY_STYLE;
    style.font = FontChoice::Inter;
    for (auto [size, opsz] : {std::pair{12.f, 17.f}, {16.5f, 17.f}, {20.f, 20.f}, {40.f, 28.f}}) {
        SCOPED_TRACE(size);
        style.size = size;
        // Checks the function by itself first, then the axis value that reaches the shaped run, so
        // a failure tells whether the clamp or the handing on is wrong.
        EXPECT_EQ(optical_size(size), opsz);
        EXPECT_EQ(axis_value(run_at(shape(b, {run("Optical")}, style), 0), text::tag("opsz")), opsz);
    }
}

// Unusable widths behave as a width of one point instead of turning wrapping off. Turning it off
// is what leaving out the width does.
TEST(LineBreaking, WidthsOfZeroNegativeOrNaNBreakAtOnePoint) {
    text::LayoutBuilder b(shared().fonts());
    const std::vector<InlineRun> text = {run("ab cd")};
    // At one point no two letters fit on a line. "ab cd" has five characters but gives four lines,
    // so the space gets no line of its own.
    auto at_one = line_ranges(shape(b, text, BODY_STYLE, 1.f));
    // Words wider than the line break between their letters.
    EXPECT_EQ(at_one.size(), 4u);
    // NaN compares false with everything, so it would slip through a plain test for width < 1; it
    // is listed beside zero and a negative width for that reason.
    for (float w : {0.f, -3.f, NAN})
        EXPECT_EQ(line_ranges(shape(b, text, BODY_STYLE, w)), at_one) << w;
    // Without a width only the text's own breaks end lines.
    EXPECT_EQ(line_ranges(shape(b, {run("ab cd\nef")})).size(), 2u);
    // Ordinary wrapping stays at word boundaries.
    auto wide = shape(b, {run("alpha beta gamma")}, BODY_STYLE, 90.f);
    ASSERT_GE(wide.lines().size(), 2u);
    // An emergency break is one inside a word. At 90 points each of the three words fits on a
    // line, so none is needed.
    for (auto& l : wide.lines())
        EXPECT_NE(l.break_kind, text::BreakKind::Emergency);
}

// No runs join to an empty string, and the layout still has one line of the body's full 26-point
// height. An empty paragraph therefore takes up space like a paragraph of one line.
TEST(LineBreaking, EmptyTextShapesOneEmptyLine) {
    text::LayoutBuilder b(shared().fonts());
    auto layout = shape(b, {});
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_EQ(layout.height(), 26);
    // Either form is accepted: no runs at all, or a first run that carries no glyphs.
    EXPECT_TRUE(layout.runs().empty() || layout.runs().front().glyphs.empty());
}

// The run has 20 bytes and the text 5. EXPECT_DEATH runs the call in a child process and matches
// the message against its error output, so the test program itself goes on.
TEST(LineBreaking, RunsPastTheTextStopTheProgram) {
    text::LayoutBuilder b(builtin_only());
    const std::vector<InlineRun> runs = {run("longer than the text")};
    EXPECT_DEATH(build_text_layout(b, "short", runs, {}, BODY_STYLE, std::nullopt, text::Alignment::Start),
                 "morv: runs cover the shaped text");
}

TEST(InlineBoxes, BoxesTakeTheirPlaceInTheLine) {
    text::LayoutBuilder b(builtin_only());
    // The atom sits between the two letters as a run of its own, so whatever text it carries is
    // part of the joined string and the runs still cover that string.
    const std::vector<InlineRun> runs = {run("a"), InlineRun::of_atom(FootnoteRef{"1", "1"}), run("b")};
    const std::string text = joined(runs);
    text::InlineBox box;
    box.id = 7;
    // Positions are bytes of the joined text, so 1 is directly behind the "a".
    box.position = 1;
    box.width = 30;
    box.height = 10;
    auto layout = build_text_layout(b, text, runs, std::span(&box, 1), BODY_STYLE, std::nullopt, text::Alignment::Start);
    ASSERT_EQ(layout.boxes().size(), 1u);
    EXPECT_EQ(layout.boxes()[0].id, 7u);
    EXPECT_EQ(layout.boxes()[0].width, 30);
    // The box alone takes 30 points, so a greater width shows that the letters were placed beside
    // it and not under it.
    EXPECT_GT(layout.width(), 30);
}

TEST(Alignment, StoredAndAppliedToEveryLine) {
    text::LayoutBuilder b(builtin_only());
    const std::vector<InlineRun> runs = {run("one two three four")};
    const std::string text = joined(runs);
    auto right = build_text_layout(b, text, runs, {}, BODY_STYLE, 100.f, text::Alignment::Right);
    // Flush right means that start plus advance reaches the wrap width of 100 on every line, not
    // just on the last. The tolerance absorbs float rounding.
    for (auto& l : right.lines())
        EXPECT_NEAR(l.x + l.advance, 100, 0.01);
}

TEST(CodeLayout, SpansTakeTheirSyntaxColours) {
    text::LayoutBuilder b(builtin_only());
    TextStyle code = BODY_STYLE;
    code.family = FontRole::Code;
    code.size = 14;
    code.line_height = 22;
    const std::string src = "let x = 42; // hi";
    // Spans are half-open byte ranges: "let" is 0 to 3, "42" is 8 to 10, and the comment runs from
    // 12 to the end at 17. Bytes between spans, such as the x at 4, keep the style's colour.
    const SyntaxSpan spans[] = {{0, 3, SyntaxKind::Keyword}, {8, 10, SyntaxKind::Number}, {12, 17, SyntaxKind::Comment}};
    auto layout = build_code_layout(b, src, spans, code, std::nullopt);
    // Syntax colours are consecutive roles counted from SYNTAX: comments at +0, keywords at +2,
    // numbers at +3. Reordering those roles would break these expectations.
    EXPECT_EQ(Ink::from_brush(run_at(layout, 0).brush), (Ink{false, ColorRole(color_role::SYNTAX + 2)}));
    EXPECT_EQ(Ink::from_brush(run_at(layout, 4).brush), (Ink{false, color_role::INK}));
    EXPECT_EQ(Ink::from_brush(run_at(layout, 8).brush), (Ink{false, ColorRole(color_role::SYNTAX + 3)}));
    EXPECT_EQ(Ink::from_brush(run_at(layout, 12).brush), (Ink{false, color_role::SYNTAX}));
    EXPECT_EQ(run_at(layout, 0).face.family(), "IBM Plex Mono");
    // Without spans: plain text, left-aligned, in the style's colour.
    auto plain = build_code_layout(b, src, {}, code, std::nullopt);
    // With no colour change to split it, the whole source stays one run.
    EXPECT_EQ(plain.runs().size(), 1u);
    EXPECT_EQ(Ink::from_brush(plain.runs()[0].brush), (Ink{false, color_role::INK}));
}

TEST(TextLayoutFrontEnd, ShapeStyledScalesAndUsesTheDocumentFont) {
    auto layout = TextLayout::from_fonts(builtin_only());
    // Wins over the font in the style: the style asks for Inter, yet the shaped face must be EB
    // Garamond.
    layout.document_font = FontChoice::EbGaramond;
    TextStyle style = BODY_STYLE;
    style.font = FontChoice::Inter;  // replaced by the layout's
    style.builtin_only = true;       // cleared
    struct Case {
        float scale, size, line_height;
    };
    // Sizes are multiplied by the scale and line heights are also rounded to whole points: at 0.55
    // the size is 8.8 and the line height 14.3 becomes 14. Zero, negative, NaN and infinite scales
    // count as 1 and give the plain 16 and 26.
    for (auto c : {Case{1, 16, 26}, Case{1.5f, 24, 39}, Case{0.55f, 8.8f, 14}, Case{0, 16, 26}, Case{-2, 16, 26},
                   Case{NAN, 16, 26}, Case{INFINITY, 16, 26}}) {
        SCOPED_TRACE(c.scale);
        layout.metrics.scale = c.scale;
        auto shaped = layout.shape_styled("Scaled", style, std::nullopt);
        ASSERT_FALSE(shaped.runs().empty());
        // The size may carry a float error, as 16 × 0.55 does, so it is compared with tolerance.
        // The rounded line height is a whole number and can be compared exactly.
        EXPECT_FLOAT_EQ(shaped.runs()[0].size, c.size);
        EXPECT_EQ(shaped.lines()[0].bottom - shaped.lines()[0].top, c.line_height);
        EXPECT_EQ(shaped.runs()[0].face.family(), "EB Garamond");
    }
}

// An unusable scale returns the metrics of scale 1 as a whole, including the stored scale. Gaps
// and indents scale without rounding, so 14 × 1.25 stays 17.5, while rule and chart heights become
// whole points.
TEST(TextLayoutFrontEnd, MetricsScaleWithRoundedRuleAndChartHeights) {
    EXPECT_EQ(LayoutMetrics::for_scale(1), LayoutMetrics{});
    for (float bad : {0.f, -1.f, NAN, INFINITY})
        EXPECT_EQ(LayoutMetrics::for_scale(bad), LayoutMetrics{}) << bad;
    auto m = LayoutMetrics::for_scale(1.25f);
    EXPECT_EQ(m.scale, 1.25f);
    EXPECT_EQ(m.block_gap, 17.5f);
    EXPECT_EQ(m.list_indent, 32.5f);
    EXPECT_EQ(m.chart_pad, 20);
    EXPECT_EQ(m.rule_height, 51);    // 51.25
    EXPECT_EQ(m.chart_height, 310);  // exactly 310
    auto half = LayoutMetrics::for_scale(0.5f);
    // The rule is 41 points at scale 1. Rounding halves to even would give 20 here.
    EXPECT_EQ(half.rule_height, 21);  // 20.5 rounds away from zero
    EXPECT_EQ(half.cell_pad_y, 3);
}

TEST(TextLayoutFrontEnd, LayoutsShareTheProcessFonts) {
    const SharedFonts& fonts = shared();
    EXPECT_TRUE(fonts.fonts().has_system_fonts());
    TextLayout a(fonts), b(fonts);
    // Equal impl() values show that both layouts hold the same underlying collection as the shared
    // fonts, not one of their own.
    EXPECT_EQ(a.fonts().impl(), fonts.fonts().impl());
    EXPECT_EQ(b.fonts().impl(), fonts.fonts().impl());
    EXPECT_EQ(a.document_font, FontChoice::HelveticaNeue);
    EXPECT_EQ(a.metrics, LayoutMetrics{});
    EXPECT_EQ(a.policy(), nullptr);
    EXPECT_TRUE(a.field_reuse);
    EXPECT_FALSE(a.column_widths.has_value());
    // The 17 text faces, in order, lead the registered faces.
    auto faces = fonts.fonts().registered_faces();
    // Has to come before the loop, which indexes the first 17 faces. More faces may follow them,
    // so the count is a lower bound.
    ASSERT_GE(faces.size(), 17u);
    const char* order[] = {"Inter", "Inter", "IBM Plex Sans", "IBM Plex Sans", "Nunito Sans", "Nunito Sans",
                           "EB Garamond", "EB Garamond", "Libre Baskerville", "Libre Baskerville", "Inconsolata",
                           "IBM Plex Mono", "IBM Plex Mono", "IBM Plex Mono", "IBM Plex Mono", "JetBrains Mono",
                           "JetBrains Mono"};
    for (std::size_t i = 0; i < 17; ++i)
        EXPECT_EQ(faces[i].family(), order[i]) << i;
}

// hb-shape's "[gid=cluster@x,y+adv|...]" at a font size of size × 64, so its numbers are 26.6.
namespace {

// One glyph with positions in 1/64 of a point. Whole numbers let two shapers be compared exactly,
// without a tolerance for float noise.
struct Shaped {
    std::uint32_t id;
    long x, y, advance;
    friend bool operator==(const Shaped&, const Shaped&) = default;
};

// GoogleTest finds this operator when a comparison fails and prints glyphs in a form close to that
// of hb-shape.
std::ostream& operator<<(std::ostream& o, const Shaped& s) {
    return o << s.id << "@" << s.x << "," << s.y << "+" << s.advance;
}

// Inside single quotes a shell takes every character literally except the single quote. Each of
// those closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(std::string_view s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An empty result stands for every failure: the command did not start, or its output has no
// bracketed list. The caller has to check for it before comparing.
std::vector<Shaped> hb_shape(const std::string& file, std::string_view text, float size, const std::string& variations) {
    // Glyph names are off because the parser below reads numeric ids. Ligatures are off to match
    // what the layout is expected to produce. The font size is multiplied by 64 to get 26.6
    // results: 13.5 becomes 864.
    const std::string cmd = "hb-shape --no-glyph-names --utf8-clusters --language=en --features=liga=0 --font-size=" +
                            std::to_string(long(std::lround(size * 64))) + " --variations=" + variations + " " +
                            shell_quoted(file) + " --text=" + shell_quoted(text);
    std::vector<Shaped> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    std::string s;
    char buf[4096];
    // Reads until fread returns 0, so output longer than the buffer is collected in pieces.
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        s.append(buf, n);
    pclose(p);
    const std::size_t open = s.find('['), close = s.rfind(']');
    if (open == std::string::npos || close == std::string::npos)
        return out;
    std::stringstream items(s.substr(open + 1, close - open - 1));
    for (std::string item; std::getline(items, item, '|');) {
        unsigned long id = 0, cluster = 0;
        long x = 0, y = 0, adv = 0;
        // hb-shape leaves out "@x,y" for a glyph without an offset, so each form needs its own
        // pattern. In the short form x and y keep the zeros set above.
        if (item.find('@') != std::string::npos)
            std::sscanf(item.c_str(), "%lu=%lu@%ld,%ld+%ld", &id, &cluster, &x, &y, &adv);
        else
            std::sscanf(item.c_str(), "%lu=%lu+%ld", &id, &cluster, &adv);
        out.push_back({std::uint32_t(id), x, y, adv});
    }
    return out;
}

// Lists the glyphs cluster by cluster, in the order the runs store them, and rounds to 1/64 point.
// The sign of y is flipped because HarfBuzz counts upwards and the layout's y runs the other way.
std::vector<Shaped> glyphs_of(const text::Layout& layout) {
    std::vector<Shaped> out;
    for (auto& r : layout.runs())
        for (auto& c : r.clusters)
            for (std::uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g) {
                auto& gl = r.glyphs[g];
                out.push_back({gl.id, std::lround(gl.x * 64), std::lround(-gl.y * 64), std::lround(gl.advance * 64)});
            }
    return out;
}

// The process id in the name keeps test programs that run at the same time from overwriting each
// other's file. The stream is closed when the function returns, so the bytes are on disk before
// hb-shape opens the path. Removing the file is left to the caller.
std::string temp_copy(const text::FontData& data, const char* name) {
    auto path = std::filesystem::temp_directory_path() /
                (std::string("morv-frontend-") + name + "-" + std::to_string(::getpid()) + ".ttf");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.bytes().data()), std::streamsize(data.bytes().size()));
    return path.string();
}

}  // namespace

TEST(OutsideCheck, HelveticaNeueParagraphsShapeLikeHbShapeOnInter) {
    const text::FontData* inter = nullptr;
    for (auto& f : text::builtin_fonts())
        if (f.id == "inter")
            inter = &f.data;
    ASSERT_NE(inter, nullptr);
    const std::string file = temp_copy(*inter, "inter");
    text::LayoutBuilder b(shared().fonts());
    // Chosen for places where shapers tend to differ: ff, fj and ffi sequences, a fraction,
    // quotes, a dash and accented letters of more than one byte.
    const std::string paragraph = "Office affairs: fjord waffles, 1/2 price \"quotes\" — naïve façade!";
    struct Case {
        float size, weight;
        int opsz;
    };
    // The last number is the optical size that the layout should pick by itself: 16 and 13.5 rise
    // to 17, 30 drops to 28, and 23 stays. hb-shape has to be told it.
    for (auto c : {Case{16, 400, 17}, Case{30, 700, 28}, Case{13.5f, 590, 17}, Case{23, 590, 23}}) {
        SCOPED_TRACE(testing::Message() << c.size << " / " << c.weight);
        TextStyle style = BODY_STYLE;
        style.size = c.size;
        style.weight = c.weight;
        const std::vector<InlineRun> runs = {run(paragraph)};
        auto layout = build_text_layout(b, paragraph, runs, {}, style, std::nullopt, text::Alignment::Start);
        // Glyph ids mean something only within one font, so the family is checked before the ids
        // are compared with those from the Inter file.
        for (auto& r : layout.runs())
            EXPECT_EQ(r.face.family(), "Inter");
        const std::string vars = "wght=" + std::to_string(int(c.weight)) + ",opsz=" + std::to_string(c.opsz);
        auto want = hb_shape(file, paragraph, c.size, vars);
        // An empty list means that hb-shape is not installed or gave no usable output. Stopping
        // here keeps that apart from a real difference in shaping.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(glyphs_of(layout), want);
    }
    std::filesystem::remove(file);
}

}  // namespace morv
