// The body writer: blocks to WordprocessingML fragments, links, footnotes and formulas, and
// whole documents packaged with the part writers and read back by the verifier, xmllint, pandoc
// and LibreOffice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/docx_export/body.hpp"
#include "app/docx_export/links.hpp"
#include "app/docx_export/testing/docx_body_testing.hpp"
#include "app/docx_export/verify.hpp"
#include "platform/zip/testing/zip_testing.hpp"
#include "testing/commonmark_examples.hpp"
#include "testing/gfm_cases.hpp"

namespace morv::docx {
namespace {

using namespace testing;
using K = BlockKind;
using zip::testing::run;
using zip::testing::Said;
using zip::testing::ScratchFolder;
using zip::testing::write_bytes;


// Writes one block with a fresh context and relationship list, so numbering, relationship ids and
// footnote state start over in each call. The context has no document, image loader or fonts:
// images come out as placeholders and footnote references as their text.
std::string block_xml(const BlockKind& kind, bool in_footnote = false) {
    DocxContext c = DocxContext::make(PaperSize::A4, FontChoice::Inter, 1.0);
    c.in_footnote = in_footnote;
    RelationshipList rels;
    std::string body;
    write_block(c, body, rels, kind);
    return body;
}

RichText runs(std::vector<InlineRun> r) { return RichText{std::move(r)}; }

// `marks` is the raw bit set, so callers can join MarkSet constants with |; without `link` the run
// has an empty link slot.
InlineRun text_run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = std::nullopt) {
    return InlineRun{std::move(text), MarkSet(marks), LinkSlot(link), {}};
}

// Each case writes one block and looks for substrings that must or must not occur. Most fragments
// span several elements on purpose, because the order of properties inside w:pPr and w:rPr is
// fixed by the WordprocessingML schema and is part of what is tested.
TEST(Blocks, FragmentsOfEachKind) {
    struct Case {
        std::string_view name;
        BlockKind kind;
        bool in_footnote;
        std::vector<std::string> present, absent;
    };
    // The opening of a run without w:rPr; a case built on it also shows that the run got no direct
    // formatting.
    const std::string t = R"(<w:r><w:t xml:space="preserve">)";
    std::vector<Case> cases;
    // Form feed, vertical tab and U+FFFE (the bytes EF BF BE) are not XML 1.0 characters. Dropping
    // them must not split the text, so one run "abc&lt;d&amp;e" is expected.
    cases.push_back({"controls dropped and specials escaped", K::Paragraph{RichText::plain("a\fb\vc\xEF\xBF\xBE<d&e")}, false,
                     {"<w:p>" + t + "abc&lt;d&amp;e</w:t></w:r></w:p>"}, {}});
    cases.push_back({"tab and break runs", K::Paragraph{RichText::plain("one\ttwo\nthree")}, false,
                     {t + "one</w:t></w:r><w:r><w:tab/></w:r>" + t + "two</w:t></w:r><w:r><w:br/></w:r>" + t + "three</w:t></w:r>"},
                     {}});
    // The paragraph itself stays even when its text leaves nothing to write.
    cases.push_back({"a lone carriage return writes no run", K::Paragraph{RichText::plain("\r")}, false, {"<w:p></w:p>"}, {"<w:r>"}});
    // Levels outside 1 to 6 take the nearest heading style: 9 becomes Heading6 and, in the next
    // case, 0 becomes Heading1.
    cases.push_back({"heading 9 is Heading6", K::Heading{9, RichText::plain("Deep")}, false, {R"(<w:pPr><w:pStyle w:val="Heading6"/></w:pPr>)"}, {}});
    cases.push_back({"heading 0 is Heading1", K::Heading{0, RichText::plain("Top")}, false, {R"(<w:pStyle w:val="Heading1"/>)"}, {}});
    // Inside a note FootnoteText replaces the heading style. The unwanted string is the bare word,
    // so a heading style of any level would fail the case.
    cases.push_back({"heading in a note", K::Heading{2, RichText::plain("In note")}, true,
                     {R"(<w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>)"}, {"Heading"}});
    // The left indent grows by 330 for each level from 390 and stops at level 8: item 12 gets 390
    // + 8 × 330 = 3030. Only the last item takes the wide gap of 210 after it. The checked item
    // has the other box colour, and its text is struck and muted.
    cases.push_back({"task list", K::TaskList{{TaskItem{0, false, RichText::plain("open")}, TaskItem{12, true, RichText::plain("done")}}}, false,
                     {R"(<w:pPr><w:spacing w:after="60"/><w:ind w:left="390" w:hanging="330"/></w:pPr><w:r><w:rPr><w:color w:val="6B6B66"/></w:rPr><w:t xml:space="preserve">☐</w:t></w:r><w:r><w:rPr><w:color w:val="6B6B66"/></w:rPr><w:tab/></w:r>)",
                      R"(<w:pPr><w:spacing w:after="210"/><w:ind w:left="3030" w:hanging="330"/></w:pPr><w:r><w:rPr><w:color w:val="1A5FB4"/></w:rPr><w:t xml:space="preserve">☑</w:t></w:r>)",
                      R"(<w:r><w:rPr><w:strike/><w:color w:val="6B6B66"/></w:rPr><w:t xml:space="preserve">done</w:t></w:r>)"},
                     {}});
    // Word has nine list levels, 0 to 8, so indent 9 is written as level 8. Both items use numId
    // 1, and again the last one has the wide gap.
    cases.push_back({"bullets", K::BulletList{{ListItem{0, RichText::plain("a")}, ListItem{9, RichText::plain("b")}}}, false,
                     {R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr><w:spacing w:after="60"/>)",
                      R"(<w:numPr><w:ilvl w:val="8"/><w:numId w:val="1"/></w:numPr><w:spacing w:after="210"/>)"},
                     {}});
    // The single item is also the last one, yet its gap stays 60: inside a note the list does not
    // end with 210.
    cases.push_back({"list in a note", K::BulletList{{ListItem{0, RichText::plain("a")}}}, true,
                     {R"(<w:pPr><w:pStyle w:val="FootnoteText"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr><w:spacing w:after="60"/>)"}, {}});
    // Only the paragraph before the last carries its own spacing; the last one leaves the gap to
    // the Quote style.
    cases.push_back({"quote", K::BlockQuote{{RichText::plain("one"), RichText::plain("two")}}, false,
                     {R"(<w:pPr><w:pStyle w:val="Quote"/><w:spacing w:after="120"/></w:pPr><w:r><w:rPr><w:i/><w:iCs/><w:color w:val="6B6B66"/></w:rPr>)",
                      R"(<w:pPr><w:pStyle w:val="Quote"/></w:pPr>)"},
                     {}});
    // In a note the Quote style gives way to FootnoteText with a left indent of 240.
    cases.push_back({"quote in a note", K::BlockQuote{{RichText::plain("one")}}, true,
                     {R"(<w:pPr><w:pStyle w:val="FootnoteText"/><w:ind w:left="240"/></w:pPr>)"}, {"Quote"}});
    // The label, the first paragraph and the last one have different gaps: 60, 80 and 270. A w:pPr
    // that opens with w:keepLines has no w:keepNext, which the schema puts first, so that fragment
    // matches a paragraph that is not tied to the next.
    cases.push_back({"callout", K::Callout{CalloutKind::Warning, {RichText::plain("Careful"), RichText::plain("Really")}}, false,
                     {R"(<w:spacing w:before="60" w:after="60"/><w:ind w:left="200" w:right="200"/></w:pPr><w:r><w:rPr><w:b/><w:bCs/>)",
                      R"(<w:t xml:space="preserve">WARNING</w:t>)", R"(<w:sz w:val="17"/><w:szCs w:val="17"/>)",
                      R"(<w:spacing w:after="80"/><w:ind w:left="200" w:right="200"/>)",
                      R"(<w:pPr><w:keepLines/><w:pBdr>)", R"(<w:spacing w:after="270"/><w:ind w:left="200" w:right="200"/>)"},
                     {}});
    // The line feed that ends the code is not a line of its own, so no break may follow "a".
    cases.push_back({"code with one final line feed", K::CodeBlock{"", "a\n"}, false,
                     {R"(<w:r><w:rPr><w:noProof/></w:rPr><w:t xml:space="preserve">a</w:t></w:r></w:p>)"}, {"<w:br/>"}});
    // Line feeds within the code are all kept: the two between "a" and "b" become two break runs,
    // so the empty line survives. Each break run repeats w:noProof.
    cases.push_back({"code with two line feeds", K::CodeBlock{"", "a\n\nb"}, false,
                     {R"(<w:t xml:space="preserve">a</w:t></w:r><w:r><w:rPr><w:noProof/></w:rPr><w:br/></w:r><w:r><w:rPr><w:noProof/></w:rPr><w:br/></w:r><w:r><w:rPr><w:noProof/></w:rPr><w:t xml:space="preserve">b</w:t>)",
                      R"(<w:pStyle w:val="Code"/><w:pBdr><w:top w:val="single" w:sz="4" w:space="6" w:color="E2E0D8"/>)",
                      R"(<w:shd w:val="clear" w:color="auto" w:fill="F4F3EF"/><w:spacing w:before="60" w:after="270"/><w:ind w:left="160" w:right="160"/>)"},
                     {}});
    // The colour value is left open in the wanted string, since it comes from the highlighting
    // palette; only the italics, w:noProof and the presence of a colour are fixed.
    cases.push_back({"highlighted comment is italic", K::CodeBlock{"python", "# hi\nx = 1\n"}, false,
                     {R"(<w:i/><w:iCs/><w:noProof/><w:color w:val=")", "# hi"}, {}});
    // The rule is an empty paragraph whose bottom border draws the line.
    cases.push_back({"thematic break", K::ThematicBreak{}, false,
                     {R"(<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="E2E0D8"/></w:pBdr><w:spacing w:before="120" w:after="300"/></w:pPr></w:p>)"}, {}});
    // Math of white space alone must not even leave an empty paragraph behind.
    cases.push_back({"blank math writes nothing", K::MathBlock{"   \n "}, false, {}, {"<w:p"}});
    cases.push_back({"a fraction is Office Math", K::MathBlock{"\\frac{a}{b}"}, false,
                     {R"(<w:p><w:pPr><w:keepLines/><w:spacing w:before="120" w:after="210"/><w:jc w:val="center"/></w:pPr><m:oMathPara>)", "<m:f>"}, {}});
    // The second argument of \frac is missing, so there is no Office Math form and the formula is
    // drawn. Its source, with the $$ around it, becomes the picture's description, and the picture
    // is the first relationship of the fresh list, hence rId1.
    cases.push_back({"math without Office Math is a picture", K::MathBlock{"\\frac{a}"}, false,
                     {R"(<w:p><w:pPr><w:keepLines/><w:spacing w:before="120" w:after="210"/><w:jc w:val="center"/></w:pPr><w:r><w:drawing>)",
                      R"(descr="$$\frac{a}$$")", R"(<a:blip r:embed="rId1"/>)"},
                     {"m:oMath", R"(<w:pStyle w:val="Code"/>)"}});
    // Without a loader the placeholder gives the reason, a break and then the alternative text.
    cases.push_back({"image placeholder", K::Image{"pics/map.png", "Map", ""}, false,
                     {R"(<w:t xml:space="preserve">Image not available</w:t></w:r><w:r><w:rPr><w:i/><w:iCs/><w:color w:val="6B6B66"/></w:rPr><w:br/></w:r>)",
                      R"(<w:t xml:space="preserve">Map</w:t>)", R"(<w:shd w:val="clear" w:color="auto" w:fill="FAF9F6"/><w:spacing w:before="120" w:after="270"/>)"},
                     {}});
    // A blank alternative text is replaced by the last path segment of the address, "b.png", and a
    // web source gets a reason of its own.
    cases.push_back({"remote image placeholder", K::Image{"https://example.com/a/b.png", " ", ""}, false,
                     {"Remote image not embedded", R"(<w:t xml:space="preserve">b.png</w:t>)"}, {}});
    // The container's Markdown source is written as code with the nested definition cut out of it.
    // The quoted words must stay, escaped; neither the note's text nor the marker string may reach
    // the body.
    cases.push_back({"container keeps its text without the notes",
                     K::FootnoteContainer{"> Quoted words\n>\n> [^n]: nested\n", {FootnoteDef::make("n", {K::Paragraph{RichText::plain("nested")}})}},
                     false, {R"(<w:pStyle w:val="Code"/>)", "&gt; Quoted words"}, {"nested", "morv-docx-omitted-note"}});
    // Once the definition is cut out nothing but quote markers is left, so no paragraph is
    // written.
    cases.push_back({"container of notes alone writes nothing",
                     K::FootnoteContainer{"> [^n]: nested\n", {FootnoteDef::make("n", {K::Paragraph{RichText::plain("nested")}})}},
                     false, {}, {"<w:p"}});
    cases.push_back({"embed as code", K::FencedEmbed{"raw-markdown", "<div>\n"}, false, {R"(<w:r><w:rPr><w:noProof/><w:color w:val="6B6B66"/></w:rPr><w:t xml:space="preserve">&lt;div&gt;</w:t></w:r></w:p>)"}, {"<w:br/>"}});
    // Bold and italic are written in pairs, the second element being for complex scripts. Inline
    // code names its font and shading on the run itself, unlike a code block, which takes them
    // from its paragraph style.
    cases.push_back({"marks", K::Paragraph{runs({text_run("b", MarkSet::BOLD), text_run("i", MarkSet::ITALIC | MarkSet::STRIKE), text_run("c", MarkSet::CODE | MarkSet::VERBATIM)})}, false,
                     {R"(<w:r><w:rPr><w:b/><w:bCs/></w:rPr><w:t xml:space="preserve">b</w:t></w:r>)",
                      R"(<w:r><w:rPr><w:i/><w:iCs/><w:strike/></w:rPr><w:t xml:space="preserve">i</w:t></w:r>)",
                      R"(<w:r><w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Consolas" w:eastAsia="Consolas"/><w:sz w:val="21"/><w:szCs w:val="21"/><w:shd w:val="clear" w:color="auto" w:fill="F4F3EF"/></w:rPr><w:t xml:space="preserve">c</w:t></w:r>)"},
                     {}});
    // The inline form is described with single dollar signs and sits in the paragraph's own run,
    // without the centred paragraph of a math block.
    cases.push_back({"inline math without Office Math is a picture", K::Paragraph{runs({InlineRun::of_atom(InlineMath{"\\frac{x}", false})})}, false,
                     {R"(<w:p><w:r><w:drawing><wp:inline )", R"(descr="$\frac{x}$")"}, {"m:oMath"}});
    // m:oMathPara would turn the formula into a display formula, so inline math must be a bare
    // m:oMath.
    cases.push_back({"inline math", K::Paragraph{runs({InlineRun::of_atom(InlineMath{"x^2", false})})}, false, {"<m:oMath>"}, {"oMathPara"}});
    // An image inside text with no alternative text still leaves a muted "[image]" in its place.
    cases.push_back({"inline image text", K::Paragraph{runs({InlineRun::of_atom(InlineImage{"a.png", "", "", {}})})}, false,
                     {R"(<w:rPr><w:color w:val="6B6B66"/></w:rPr><w:t xml:space="preserve">[image]</w:t>)"}, {}});
    // With no document there is no footnote index to ask, so the label is written as typed, with
    // its "<" escaped.
    cases.push_back({"reference without a document", K::Paragraph{runs({InlineRun::of_atom(FootnoteRef{"x<y", "x<y"})})}, false,
                     {R"(<w:t xml:space="preserve">[^x&lt;y]</w:t>)"}, {"footnoteReference"}});
    for (const Case& c : cases) {
        std::string xml = block_xml(c.kind, c.in_footnote);
        for (const std::string& p : c.present)
            EXPECT_TRUE(holds(xml, p)) << c.name << "\n  wanted: " << p << "\n  in:     " << xml;
        for (const std::string& a : c.absent)
            EXPECT_FALSE(holds(xml, a)) << c.name << "\n  unwanted: " << a << "\n  in:       " << xml;
        // The fragment uses prefixes such as w: and m: that it does not declare, so it is wrapped
        // in a root with the namespace declarations before parsing. The wrapper also makes the
        // cases that write nothing well-formed.
        EXPECT_EQ(xml_part_error("<r " + std::string(NAMESPACE_SET) + ">" + xml + "</r>"), std::nullopt) << c.name << xml;
    }
}

// Both lists share one context, which block_xml would not allow. The numbering id is the list's
// index in ordered_starts plus 3, so the lists get 3 and 4, and each keeps its own start value, 1
// and 7.
TEST(Blocks, OrderedListsTakeNumberingFromThree) {
    DocxContext c = DocxContext::make(PaperSize::A4, FontChoice::Inter, 1.0);
    RelationshipList rels;
    std::string body;
    write_block(c, body, rels, K::OrderedList{1, {ListItem{0, RichText::plain("a")}}});
    write_block(c, body, rels, K::OrderedList{7, {ListItem{1, RichText::plain("b")}}});
    EXPECT_EQ(c.ordered_starts, (std::vector<std::uint32_t>{1, 7}));
    EXPECT_TRUE(holds(body, R"(<w:ilvl w:val="0"/><w:numId w:val="3"/>)"));
    EXPECT_TRUE(holds(body, R"(<w:ilvl w:val="1"/><w:numId w:val="4"/>)"));
}

// Checks acceptable_link alone; a refused target means that the run is written without a
// hyperlink.
TEST(Links, AcceptedAndRefusedTargets) {
    struct Case {
        std::string_view target;
        bool accepted;
    };
    // The pairs mark the edges of the rules: port 65535 passes but 65536 and an empty port do not;
    // a host may end in one dot but not contain two in a row; a label may not begin or end with a
    // hyphen or contain an underscore. User information is allowed unless it is empty. Spaces are
    // refused, including the no-break space, whose literal is split so that the "b" is not read as
    // part of the hex escape. A mail address may lack a domain, as "list" does, but not its local
    // part.
    const Case cases[] = {
        {"https://docs.example.com:8080/path?q=1#top", true},
        {"HTTPS://DOCS.EXAMPLE.COM:8080/PATH", true},
        {"http://example.com.", true},
        {"http://user@example.com/", true},
        {"http://[::1]:80/", true},
        {"mailto:someone@example.com", true},
        {"mailto:someone@example.com?subject=hi", true},
        {"mailto:list", true},
        {"https://-bad.example.com/", false},
        {"https://bad-.example.com/", false},
        {"https://example..com/", false},
        {"https://example.com:65536/", false},
        {"https://example.com:65535/", true},
        {"https://example.com:/", false},
        {"ftp://example.com/", false},
        {"docs/readme.md", false},
        {"#section", false},
        {"https://example.com/a b", false},
        {"https://example.com/a\xC2\xA0" "b", false},
        {"https://exa\\mple.com/", false},
        {"javascript:alert(1)", false},
        {"https:example.com", false},
        {"https://@example.com/", false},
        {"https://", false},
        {"mailto:", false},
        {"mailto:@example.com", false},
        {"mailto:a@b@c", false},
        {"mailto:a/b@c", false},
        {"https://exa_mple.com/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptable_link(c.target), c.accepted) << c.target;
}

// Runs are grouped by target and not by formatting: three neighbours with different marks share
// one w:hyperlink. A plain run between two equal links ends the first element.
TEST(Links, AdjacentRunsWithOneTargetFormOneHyperlink) {
    const std::string url = "https://example.com/a?b=1&c=2";
    // The last run has a relative target, which is refused, so it must come out as plain text
    // after the hyperlink closes.
    std::string xml = block_xml(K::Paragraph{runs({text_run("x "), text_run("one", 0, url), text_run("two", MarkSet::BOLD, url),
                                                   text_run("three", MarkSet::ITALIC, url), text_run(" y", 0, "docs/x.md")})});
    EXPECT_EQ(occurrences(xml, "<w:hyperlink "), 1u) << xml;
    // The character style comes before the direct formatting in w:rPr, as the schema demands.
    EXPECT_TRUE(holds(xml, R"(<w:hyperlink r:id="rId1" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve">one</w:t></w:r><w:r><w:rPr><w:rStyle w:val="Hyperlink"/><w:b/><w:bCs/></w:rPr>)")) << xml;
    EXPECT_TRUE(holds(xml, R"(three</w:t></w:r></w:hyperlink><w:r><w:t xml:space="preserve"> y</w:t></w:r>)")) << xml;
    DocxContext c = DocxContext::make(PaperSize::A4, FontChoice::Inter, 1.0);
    RelationshipList rels;
    std::string body;
    // Two hyperlink elements, but one relationship: the list hands out the same id for a target it
    // already holds. The target is compared with the raw address, so its "&" is not escaped at
    // this stage.
    write_runs(c, body, rels, runs({text_run("a", 0, url), text_run("b"), text_run("c", 0, url)}), {});
    EXPECT_EQ(occurrences(body, "<w:hyperlink "), 2u);
    ASSERT_EQ(rels.records().size(), 1u);
    EXPECT_EQ(rels.records()[0].target, url);
    EXPECT_TRUE(rels.records()[0].external);
}

// Covers what can happen to a label: "a" is referenced twice in the body, "nope" has no
// definition, "b" is referenced only from inside a note, and "c" is not referenced at all.
TEST(Footnotes, NativeNoteCrossReferenceAndTextForms) {
    WrittenBody w = write_markdown("First[^a] again[^a] and missing[^nope].\n\n[^a]: The note[^b].\n\n[^b]: Inner.\n\n[^c]: Orphan.\n");
    // The first reference is the real footnote. A bookmark encloses it, because NOTEREF can only
    // point at a bookmark.
    EXPECT_TRUE(holds(w.body, R"(<w:bookmarkStart w:id="1" w:name="_morv_fn_1"/><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/></w:r><w:bookmarkEnd w:id="1"/>)")) << w.body;
    // The repeat is a field that refers to that bookmark. The "1" in it is the stored result,
    // which readers show until the field is updated.
    EXPECT_TRUE(holds(w.body, R"(<w:fldSimple w:instr=" NOTEREF _morv_fn_1 \f \h "><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:t>1</w:t></w:r></w:fldSimple>)")) << w.body;
    EXPECT_TRUE(holds(w.body, "[^nope]"));
    ASSERT_TRUE(w.notes);
    // Only "a" became native. Making "b" native from inside note text would put a footnote
    // reference in the footnotes part.
    EXPECT_EQ(w.context.native_footnotes.size(), 1u);
    EXPECT_TRUE(w.notes->starts_with(std::string(R"(<w:footnote w:id="1"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>)") + std::string(NATIVE_FOOTNOTE_PREFIX))) << *w.notes;
    // A note referencing a note shows the other's number and never makes it native.
    EXPECT_TRUE(holds(*w.notes, R"(<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:t>2</w:t></w:r>)")) << *w.notes;
    // b and c remain: after the separator, b by its number, c by its label.
    std::size_t separator = w.body.find(R"(<w:pBdr><w:top w:val="single" w:sz="4" w:space="6" w:color="E2E0D8"/></w:pBdr><w:spacing w:before="360" w:after="60"/><w:ind w:right="6497"/>)");
    // The separator's right indent of 6497 is two thirds of the A4 text width of 9746, so its top
    // border covers only the left third. The search must succeed before the positions below can be
    // compared with it.
    ASSERT_NE(separator, std::string::npos) << w.body;
    std::size_t b = w.body.find(R"(<w:t xml:space="preserve">2 </w:t>)");
    std::size_t c = w.body.find(R"(<w:t xml:space="preserve">c </w:t>)");
    EXPECT_LT(separator, b);
    EXPECT_LT(b, c);
    EXPECT_TRUE(holds(w.body, "Orphan."));
    auto verified = verify_docx_package(assemble(assembly_of(w)));
    ASSERT_TRUE(verified) << verified.error().text;
    // The verifier, reading the finished package, must find the same single note that the context
    // recorded.
    EXPECT_EQ(verified->footnote_ids, (std::vector<long>{1}));
}

// The mark needs a paragraph to stand in, and a list item is not used for it. An empty
// FootnoteText paragraph comes first with the prefix, and the list follows with its own
// paragraphs.
TEST(Footnotes, ADefinitionStartingWithAListGetsAnEmptyMarkParagraph) {
    WrittenBody w = write_markdown("Text[^l].\n\n[^l]:\n    - item one\n    - item two\n");
    ASSERT_TRUE(w.notes) << w.body;
    EXPECT_TRUE(w.notes->starts_with(std::string(R"(<w:footnote w:id="1"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>)") +
                                     std::string(NATIVE_FOOTNOTE_PREFIX) + "</w:p><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/><w:numPr>"))
        << *w.notes;
    // The pending prefix must be used up by the first paragraph; if it stayed set, the items would
    // repeat the mark.
    EXPECT_EQ(occurrences(*w.notes, "<w:footnoteRef/>"), 1u);
}

// ---------------------------------------------------------------------------------------------
// Whole packages read by tools nobody on the project wrote.

std::string read_text(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tests below search for this wording and rely on its order, so a change here needs a change
// there. Details that matter: the ordered list starts at 7, there are two headings and one table,
// the note is referenced twice, "lonely" is never referenced, and the picture does not exist.
const char* const EVERY_CONSTRUCT = R"(# Title of the fixture

Plain text with **bold**, *italic*, ~~struck~~ and `code`, a [web link](https://example.com/page?x=1&y=2), a [mail](mailto:team@example.com) and a [relative one](docs/readme.md).

## Lists heading

- bullet one
  - nested bullet
- bullet two

7. seventh item
8. eighth item

- [ ] open task
- [x] finished task

> A quoted paragraph.

> [!WARNING]
> Mind the step.

```python
# comment
def f(x):
    return x + 1
```

---

Inline math $a^2+b^2$ and a note[^n] and the same note again[^n].

$$
\frac{1}{2}
$$

| Name | Value |
|:-----|------:|
| alpha | 1 |
| beta | 2 |

![A missing picture](missing/picture.png)

[^n]: The footnote text.

[^lonely]: Nobody calls this one.
)";

// Writes Markdown to real .docx files in a scratch folder for outside tools to read. GoogleTest
// builds a new fixture for each test, so every test has its own folder object.
class Packages : public ::testing::Test {
protected:
    // Packages the document, runs the verifier, saves the file and has xmllint parse each part
    // that is not media; returns the path. The checks are EXPECT_ and not ASSERT_, because
    // GoogleTest's fatal assertions need a function that returns void. `paper` goes both to the
    // writer and to the assembly, since table widths and page size must agree.
    std::string write(std::string_view name, std::string_view markdown, PaperSize paper = PaperSize::A4) {
        WrittenBody w = write_markdown(markdown, paper);
        std::string bytes = assemble(assembly_of(w, paper));
        auto verified = verify_docx_package(bytes);
        EXPECT_TRUE(verified) << name << ": " << verified.error().text;
        std::string path = (folder_ / (std::string(name) + ".docx")).string();
        write_bytes(path, bytes);
        auto parts = zip::read_zip_package(bytes);
        EXPECT_TRUE(parts);
        for (const zip::PackagePart& p : *parts) {
            // Media parts hold binary pictures, which xmllint cannot parse.
            if (p.name.starts_with("word/media/"))
                continue;
            // One file name serves all parts in turn: xmllint has finished with it before the next
            // part overwrites it.
            std::string xml = (folder_ / "part.xml").string();
            write_bytes(xml, p.data);
            Said said = run({"/usr/bin/xmllint", "--noout", xml});
            EXPECT_EQ(said.status, 0) << name << " " << p.name << ": " << said.text;
        }
        return path;
    }
    ScratchFolder folder_;
};

// Pandoc is run twice: its Markdown shows that text and marks survive, and its JSON tree shows
// which kind of element each construct became.
TEST_F(Packages, PandocReadsEveryConstruct) {
    std::string path = write("every", EVERY_CONSTRUCT);
    Said md = run({"/usr/bin/pandoc", "-f", "docx", "-t", "markdown", "--wrap=none", path});
    ASSERT_EQ(md.status, 0) << md.text;
    // These strings follow pandoc's own Markdown layout, such as the two spaces after "7.".
    for (std::string_view want : {"# Title of the fixture", "## Lists heading", "**bold**", "*italic*", "~~struck~~",
                                  "[web link](https://example.com/page?x=1&y=2)", "[mail](mailto:team@example.com)",
                                  "relative one", "7.  seventh item", "Mind the step.", "alpha", "Nobody calls this one.",
                                  "The footnote text.", "[^1]"})
        EXPECT_TRUE(holds(md.text, want)) << want << "\n" << md.text;
    // The words of the relative link are wanted above, but its target must be gone from the
    // document.
    EXPECT_FALSE(holds(md.text, "docs/readme.md")) << md.text;
    Said json = run({"/usr/bin/pandoc", "-f", "docx", "-t", "json", path});
    ASSERT_EQ(json.status, 0) << json.text;
    EXPECT_EQ(occurrences(json.text, R"("t":"Note")"), 1u) << "one native footnote; the repeat is a cross-reference";
    // The inline formula and the display fraction must both arrive as math and not as pictures or
    // text.
    EXPECT_GE(occurrences(json.text, R"("t":"Math")"), 2u);
    EXPECT_TRUE(holds(json.text, R"("t":"Table")"));
    // Pandoc puts the start number first in a list's attributes, so this shows that numbering
    // begins at 7.
    EXPECT_TRUE(holds(json.text, R"("t":"OrderedList","c":[[7,)")) << json.text.substr(0, 4000);
}

// Uses Letter paper so that the widths are checked on a page other than the A4 default.
TEST_F(Packages, PythonDocxReadsStylesAndCellsAndGridsAddUp) {
    std::string path = write("every_letter", EVERY_CONSTRUCT, PaperSize::Letter);
    // The script prints the heading styles, the cells of the first table and, for each table, the
    // sum of its grid columns; the checks below match Python's printed lists.
    Said said = zip::testing::python(R"(
import sys, docx, zipfile
from lxml import etree
d = docx.Document(sys.argv[1])
print([p.style.name for p in d.paragraphs if p.style.name.startswith('Heading')])
print([[c.text for c in r.cells] for r in d.tables[0].rows])
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
x = etree.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))
print([sum(int(g.get(W + 'w')) for g in t.iter(W + 'gridCol')) for t in x.iter(W + 'tbl')])
)", {path});
    ASSERT_EQ(said.status, 0) << said.text;
    EXPECT_TRUE(holds(said.text, "['Heading 1', 'Heading 2']")) << said.text;
    EXPECT_TRUE(holds(said.text, "[['Name', 'Value'], ['alpha', '1'], ['beta', '2']]")) << said.text;
    // The columns must fill the text width exactly: 12240 − 2 × 1080 = 10080 twips, with no twip
    // lost to rounding.
    EXPECT_TRUE(holds(said.text, "[10080]")) << said.text;
    Said text = run({"/usr/bin/docx2txt", path, "-"});
    ASSERT_EQ(text.status, 0) << text.text;
    std::size_t title = text.text.find("Title of the fixture"), lists = text.text.find("Lists heading"),
                seventh = text.text.find("seventh item"), beta = text.text.find("beta");
    // Headings, list and table must keep the order of the source.
    EXPECT_TRUE(title < lists && lists < seventh && seventh < beta) << text.text;
}

// Packages every sample and suite example in memory and asks the verifier; no outside tool is
// started, which keeps hundreds of examples affordable.
TEST_F(Packages, SampleFilesAndSuiteExamplesPassTheVerifier) {
    for (const auto& entry : std::filesystem::directory_iterator(MORV_TESTDATA "/markdown")) {
        if (entry.path().extension() != ".md")
            continue;
        WrittenBody w = write_markdown(read_text(entry.path()));
        auto verified = verify_docx_package(assemble(assembly_of(w)));
        EXPECT_TRUE(verified) << entry.path() << ": " << verified.error().text;
        // The body is also parsed alone, so a broken fragment is reported for the writer and not
        // for the packaging.
        EXPECT_EQ(xml_part_error("<r " + std::string(NAMESPACE_SET) + ">" + w.body + "</r>"), std::nullopt) << entry.path();
    }
    std::vector<morv::testing::SuiteExample> examples = morv::testing::commonmark_spec_examples();
    // Guards against a suite that failed to load: the loop below would pass over an empty list
    // without checking anything.
    EXPECT_GT(examples.size(), 600u);
#ifdef MORV_GFM_CASES
    // The GFM cases take part only when the build defines their path.
    std::vector<morv::testing::SuiteExample> gfm = morv::testing::read_gfm_cases(MORV_GFM_CASES);
    EXPECT_FALSE(gfm.empty());
    examples.insert(examples.end(), gfm.begin(), gfm.end());
#endif
    for (const morv::testing::SuiteExample& e : examples) {
        WrittenBody w = write_markdown(e.markdown);
        auto verified = verify_docx_package(assemble(assembly_of(w)));
        EXPECT_TRUE(verified) << e.section << " " << e.number << ": " << verified.error().text;
    }
}

// Converts all files in one LibreOffice run, then reads the text of one PDF back.
TEST_F(Packages, LibreOfficeConvertsThemToPdfWithTheWordsInOrder) {
    // A profile of its own keeps the run apart from any LibreOffice already open for the user. The
    // option takes a file URL, not a plain path.
    std::string profile = "file://" + (folder_ / "profile").string();
    // The call to write sits in the argument list, so the first document is on disk before the
    // command starts.
    std::vector<std::string> argv{"/usr/bin/soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                                  "--outdir", (folder_ / "pdf").string(), write("every_lo", EVERY_CONSTRUCT)};
    std::vector<std::string> names{"every_lo"};
    for (const auto& entry : std::filesystem::directory_iterator(MORV_TESTDATA "/markdown")) {
        if (entry.path().extension() != ".md")
            continue;
        // The prefix keeps a sample from taking the name "every_lo"; the same name is used for the
        // .docx and for the expected PDF.
        names.push_back("sample_" + entry.path().stem().string());
        argv.push_back(write(names.back(), read_text(entry.path())));
    }
    Said said = run(argv);
    ASSERT_EQ(said.status, 0) << said.text;
    // The exit status covers the whole batch, so each document is also checked for a PDF of its
    // own.
    for (const std::string& name : names)
        EXPECT_TRUE(std::filesystem::exists(folder_ / "pdf" / (name + ".pdf"))) << name << ": " << said.text;
    Said text = run({"/usr/bin/pdftotext", (folder_ / "pdf" / "every_lo.pdf").string(), "-"});
    ASSERT_EQ(text.status, 0) << text.text << said.text;
    // Each search begins where the last word was found, so a word that occurs only earlier in the
    // text counts as missing.
    std::size_t at = 0;
    for (std::string_view word : {"Title of the fixture", "Lists heading", "bullet one", "seventh item", "finished task",
                                  "Mind the step", "alpha", "beta", "The footnote text"}) {
        std::size_t found = text.text.find(word, at);
        EXPECT_NE(found, std::string::npos) << word << "\n" << text.text;
        // After a miss the position stays, so one missing word does not make the following ones
        // fail too.
        if (found != std::string::npos)
            at = found;
    }
}

}  // namespace
}  // namespace morv::docx
