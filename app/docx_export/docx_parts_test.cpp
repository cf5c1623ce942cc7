// The Word package parts: exact values of the styles, numbering, content types, relationships
// and core properties; every part well-formed for xmllint; and a package of them read by pandoc
// and by LibreOffice.
#include <gtest/gtest.h>

#include "app/docx_export/context.hpp"
#include "app/docx_export/parts.hpp"
#include "app/docx_export/relationships.hpp"
#include "app/docx_export/testing/docx_testing.hpp"
#include "app/docx_export/verify.hpp"
#include "platform/zip/testing/zip_testing.hpp"

namespace morv::docx {
namespace {

using namespace testing;
using zip::testing::python;
using zip::testing::run;
using zip::testing::Said;
using zip::testing::ScratchFolder;
using zip::testing::write_bytes;

// Needles are matched as one contiguous run of characters, so a long literal also pins attribute
// order, element order and the absence of whitespace between tags. Reordering the writer's output
// breaks these tests even when the XML means the same.
bool has(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// Switches on every optional piece at once, so that the footer, footnotes, ordered lists, media
// and links all reach the parts being checked. The note with id 1 and the reference with id 1 in
// the body belong together; change one and the other must follow.
Assembly full_assembly() {
    Assembly a;
    a.footer = true;
    a.ordered_starts = {1, 7};
    // Appended rather than assigned, which keeps whatever body an Assembly starts with.
    a.body += R"(<w:p><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)";
    a.notes = R"(<w:footnote w:id="1"><w:p><w:r><w:t>A note.</w:t></w:r></w:p></w:footnote>)";
    // The bytes are not real images. That is enough here because the test using this assembly
    // skips the media parts and only parses the XML ones.
    a.media = {{"media/image1.png", "\x89PNG not really"}, {"media/image2.jpg", "\xFF\xD8 nor this"}};
    // The bare ampersand in the hyperlink target is deliberate: copied unescaped into a
    // relationship's Target attribute, it would make that part malformed and xmllint would report
    // it.
    a.links = {{"hyperlink", "https://example.com/?a=1&b=2"}, {"image", "media/image1.png"}};
    return a;
}

TEST(Parts, EveryPartIsWellFormedForXmllint) {
    ScratchFolder folder;
    std::vector<std::string> argv{"/usr/bin/xmllint", "--noout"};
    int i = 0;
    // Each XML part goes to its own numbered file and the paths pile up in argv, so one xmllint
    // process checks them all after the loop. The folder has to outlive that run.
    for (const zip::PackagePart& p : assemble_parts(full_assembly())) {
        if (p.name.starts_with("word/media/"))
            continue;
        std::string path = (folder / ("part" + std::to_string(i++) + ".xml")).string();
        write_bytes(path, p.data);
        argv.push_back(path);
        EXPECT_TRUE(p.data.starts_with(XML_DECLARATION)) << p.name;
        // Exactly one newline is allowed per part, so the markup has to be written without line
        // breaks or indentation between elements.
        EXPECT_EQ(std::count(p.data.begin(), p.data.end(), '\n'), 1) << p.name;
    }
    Said said = run(argv);
    EXPECT_EQ(said.status, 0) << said.text;
    // With --noout xmllint does not print the parsed document, which is why the text can be
    // expected to be empty as well as the status zero.
    EXPECT_EQ(said.text, "");
}

TEST(Parts, ContentTypesHaveMediaDefaultsOnlyForTheirMedia) {
    struct Case {
        std::vector<std::string> media;
        bool png, jpg;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"media/image1.png", "media/image2.png"}, true, false},
        {{"media/image1.jpg"}, false, true},
        {{"media/image1.png", "media/image2.jpg"}, true, true},
    };
    // Comparing with a bool checks both directions: a Default entry must be there when a file with
    // that extension is present, and must be missing when none is.
    for (const Case& c : cases) {
        std::string xml = content_types_xml(c.media, false, false);
        EXPECT_EQ(has(xml, R"(<Default Extension="png" ContentType="image/png"/>)"), c.png);
        EXPECT_EQ(has(xml, R"(<Default Extension="jpg" ContentType="image/jpeg"/>)"), c.jpg);
        EXPECT_FALSE(has(xml, "footnotes"));
        EXPECT_FALSE(has(xml, "footer"));
    }
    std::string both = content_types_xml({}, true, true);
    EXPECT_TRUE(has(both, R"(<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>)"));
    EXPECT_TRUE(has(both, R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)"));
    EXPECT_TRUE(both.ends_with(R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>)"));
}

TEST(Parts, DefaultsAndHeadingsFollowTheClampedScale) {
    struct Case {
        double scale;
        std::string size, line;
    };
    // Sizes grow linearly between limits of 0.5 and 3: 24 becomes 72 at both 3.0 and 5.0, and 0.2
    // is raised to 0.5, giving 12 and a line of 195. NaN is treated as 1.0, not as either limit.
    const Case cases[] = {
        {1.0, "24", "390"}, {5.0, "72", "1170"}, {0.2, "12", "195"}, {3.0, "72", "1170"}, {std::nan(""), "24", "390"},
    };
    Palette paper = base_palette(Theme::PaperLight);
    for (const Case& c : cases) {
        std::string xml = styles_xml("Inter", "Consolas", paper, c.scale);
        EXPECT_TRUE(has(xml, R"(<w:color w:val="1C1C1A"/><w:sz w:val=")" + c.size + R"("/><w:szCs w:val=")" + c.size + "\"/>"))
            << c.scale;
        // Only the line height follows the scale; the 210 after the paragraph stays the same in
        // every case.
        EXPECT_TRUE(has(xml, R"(<w:spacing w:after="210" w:line=")" + c.line + R"(" w:lineRule="atLeast"/>)")) << c.scale;
    }
    std::string one = styles_xml("Inter", "Consolas", paper, 1.0);
    // w:sz counts half-points, so 45 is 22.5 pt. Outline levels start at 0, which puts Heading1 at
    // level 0 and the sixth heading, checked next, at level 5.
    EXPECT_TRUE(has(one, R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="420" w:after="180" w:line="570" w:lineRule="atLeast"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val="45"/><w:szCs w:val="45"/></w:rPr></w:style>)"));
    EXPECT_TRUE(has(one, R"(<w:outlineLvl w:val="5"/></w:pPr><w:rPr><w:b/><w:bCs/><w:color w:val="6B6B66"/><w:sz w:val="20"/>)"));
    EXPECT_TRUE(has(one, R"(<w:outlineLvl w:val="3"/></w:pPr><w:rPr><w:b/><w:bCs/><w:sz w:val="25"/>)"));  // 24.75
    std::string two = styles_xml("Inter", "Consolas", paper, 2.0);
    // Doubling the scale doubles the line height from 570 to 1140, while the spacing before and
    // after the heading keeps its unscaled 420 and 180.
    EXPECT_TRUE(has(two, R"(<w:spacing w:before="420" w:after="180" w:line="1140" w:lineRule="atLeast"/>)"));
    EXPECT_TRUE(has(one, R"(<w:left w:val="single" w:sz="18" w:space="12" w:color="B2B1AA"/>)"));
    EXPECT_TRUE(has(one, R"(<w:rPr><w:color w:val="1A5FB4"/><w:u w:val="single"/></w:rPr>)"));
    EXPECT_TRUE(has(one, R"(<w:rFonts w:ascii="Inter" w:hAnsi="Inter" w:cs="Inter" w:eastAsia="Inter"/>)"));
    EXPECT_TRUE(has(one, R"(<w:rPr><w:rFonts w:ascii="Consolas" w:hAnsi="Consolas" w:cs="Consolas" w:eastAsia="Consolas"/><w:sz w:val="20"/>)"));
}

TEST(Parts, PaletteAndFontsOfTheExport) {
    // The scale of 9 is out of range on purpose and comes back as 3.0, the same upper limit that
    // styles_xml applies.
    DocxContext c = DocxContext::make(PaperSize::Letter, FontChoice::JetBrainsMono, 9);
    EXPECT_EQ(c.scale, 3.0);
    // Text width is the page width less the left and right margins of 1080 twips: 12240 - 2160 =
    // 10080 for Letter and 11906 - 2160 = 9746 for A4.
    EXPECT_EQ(c.text_width, 10080);
    EXPECT_EQ(DocxContext::make(PaperSize::A4, FontChoice::Inter, 1).text_width, 9746);
    EXPECT_EQ(c.body_font, "JetBrains Mono");
    // A monospaced body font is used for code too; with a proportional one such as Libre
    // Baskerville, code falls back to Consolas.
    EXPECT_EQ(c.code_font, "JetBrains Mono");
    EXPECT_EQ(code_font_name(FontChoice::LibreBaskerville), "Consolas");
    EXPECT_EQ(body_font_name(FontChoice::HelveticaNeue), "Helvetica Neue");
    EXPECT_EQ(body_font_name(FontChoice::TimesNewRoman), "Times New Roman");
    const Palette& p = c.palette;
    EXPECT_EQ(docx_color(p.ink), "1C1C1A");
    EXPECT_EQ(docx_color(p.muted), "6B6B66");
    EXPECT_EQ(docx_color(p.accent), "1A5FB4");
    EXPECT_EQ(docx_color(p.border), "E2E0D8");
    EXPECT_EQ(docx_color(p.shade), "F4F3EF");
    EXPECT_EQ(docx_color(p.surface), "FAF9F6");
    EXPECT_EQ(docx_color(quote_rule_color(p)), "B2B1AA");
    // A size of 14 gives 21 half-points, a factor of 1.5. By that factor the next case would come
    // to 0.75, but 2 is expected, so the result has a lower bound of 2, or one point.
    EXPECT_EQ(half_points(1.0, 14), 21);
    EXPECT_EQ(half_points(0.5, 1), 2);
}

TEST(Parts, TitleLosesOneTextSuffixAndIsEscaped) {
    struct Case {
        std::string_view title, written;
    };
    // The suffix match is case-sensitive, so notes.MD keeps its ending, and only one suffix is
    // removed, so x.md.md becomes x.md. A title without a known suffix passes through unchanged.
    const Case cases[] = {
        {"notes.md", "notes"},         {"notes.MD", "notes.MD"},       {"a&b.txt", "a&amp;b"},
        {"x.markdown", "x"},           {"x.md.md", "x.md"},            {"plain", "plain"},
        {"<q>.txt", "&lt;q&gt;"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(has(core_properties_xml(c.title), "<dc:title>" + std::string(c.written) + "</dc:title><dc:creator>Morv</dc:creator>"))
            << c.title;
}

TEST(Parts, NumberingHasBothAbstractsAndOneInstancePerOrderedList) {
    std::string none = numbering_xml({}, {});
    EXPECT_TRUE(has(none, R"(<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>)"));
    EXPECT_TRUE(has(none, R"(<w:abstractNum w:abstractNumId="1">)"));
    // Instances 1 and 2 always exist, even without ordered lists: 1 points to the bullet
    // definition and 2 to the ordered one. Instances for ordered lists therefore start at 3.
    EXPECT_TRUE(none.ends_with(R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>)"));
    // Two abstract definitions of nine levels each make 18.
    EXPECT_EQ(attribute_values(none, "w:lvl", "w:ilvl").size(), 18u);
    // Levels are counted from 0 in w:ilvl but from 1 in the text pattern, so level 8 prints its
    // own counter with %9.
    EXPECT_TRUE(has(none, R"(<w:lvl w:ilvl="8"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%9."/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="3030" w:hanging="300"/></w:pPr></w:lvl>)"));
    EXPECT_TRUE(has(none, R"(<w:numFmt w:val="bullet"/><w:lvlText w:val="•"/>)"));

    std::vector<std::uint32_t> starts{1, 7};
    std::string two = numbering_xml({}, starts);
    std::string override3 = R"(<w:num w:numId="3"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride>)";
    // The second list gets instance 4 and begins at 7. The start applies to level 0 only; the
    // nested levels restart at 1.
    std::string override4 = R"(<w:num w:numId="4"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="7"/></w:lvlOverride><w:lvlOverride w:ilvl="1"><w:startOverride w:val="1"/></w:lvlOverride>)";
    EXPECT_TRUE(has(two, override3));
    EXPECT_TRUE(has(two, override4));
    EXPECT_FALSE(has(two, R"(w:numId="5")"));
    // Both lists override all nine levels, 2 x 9 = 18; the two fixed instances carry no overrides.
    EXPECT_EQ(attribute_values(two, "w:lvlOverride", "w:ilvl").size(), 18u);

    ListMarkers m;
    m.bullets = BulletStyle::preset(BulletStyle::Kind::Diamond);
    m.ordered = OrderedStyle::Outline;
    std::string diamond = numbering_xml(m, {});
    std::vector<std::string> glyphs = attribute_values(diamond, "w:lvlText", "w:val");
    // Values come in document order, so indexes 0 to 8 are the bullet levels and 9 to 17 the
    // ordered ones; index 10, for example, is ordered level 1. The assertion is fatal because the
    // lines below index into the vector.
    ASSERT_EQ(glyphs.size(), 18u);
    EXPECT_EQ(glyphs[0], "◆");
    EXPECT_EQ(glyphs[1], "◇");
    EXPECT_EQ(glyphs[8], "▪");
    std::vector<std::string> formats = attribute_values(diamond, "w:numFmt", "w:val");
    EXPECT_EQ(formats[9], "upperRoman");
    EXPECT_EQ(formats[10], "upperLetter");
    EXPECT_EQ(formats[17], "decimal");
    // Markup characters are chosen as bullets to show that they are escaped. attribute_values
    // returns the text as written, so the expected values are the entities; level 5 shows the
    // third glyph.
    m.bullets = BulletStyle::custom(U'<', U'★', U'&');
    m.ordered = OrderedStyle::Academic;
    std::string custom = numbering_xml(m, {});
    glyphs = attribute_values(custom, "w:lvlText", "w:val");
    EXPECT_EQ(glyphs[0], "&lt;");
    EXPECT_EQ(glyphs[1], "★");
    EXPECT_EQ(glyphs[5], "&amp;");
    formats = attribute_values(custom, "w:numFmt", "w:val");
    EXPECT_EQ(formats[10], "lowerLetter");
    EXPECT_EQ(formats[11], "lowerRoman");
}

TEST(Parts, RelationshipsAreDeduplicatedInOrderOfFirstUse) {
    RelationshipList rels;
    EXPECT_EQ(rels.add("styles", "styles.xml"), "rId1");
    EXPECT_EQ(rels.add("numbering", "numbering.xml"), "rId2");
    EXPECT_EQ(rels.add("settings", "settings.xml"), "rId3");
    EXPECT_EQ(rels.add("image", "media/image1.png"), "rId4");
    EXPECT_EQ(rels.add("hyperlink", "https://a.example/", true), "rId5");
    // Adding the same type and target again returns the earlier id and adds no record, so callers
    // may call add at each use.
    EXPECT_EQ(rels.add("image", "media/image1.png"), "rId4");
    EXPECT_EQ(rels.add("hyperlink", "https://a.example/", true), "rId5");
    // The type is part of what makes an entry unique: this target is already rId4 as an image, yet
    // as a hyperlink it gets a new id.
    EXPECT_EQ(rels.add("hyperlink", "media/image1.png", true), "rId6");
    EXPECT_EQ(rels.records().size(), 6u);
    std::string xml = relationships_xml(rels);
    EXPECT_TRUE(has(xml, R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"));
    EXPECT_TRUE(has(xml, R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://a.example/" TargetMode="External"/>)"));
}

TEST(Parts, DocumentSettingsFootnotesAndFooterFrames) {
    std::string a4 = document_xml("<w:p/>", std::nullopt, PaperSize::A4);
    // Without a footer id the section properties open directly with the page size; with one, as in
    // the Letter case, the footer reference comes first.
    EXPECT_TRUE(has(a4, std::string("<w:document ") + std::string(NAMESPACE_SET) + "><w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"));
    EXPECT_TRUE(a4.ends_with(R"(<w:pgMar w:top="1080" w:right="1080" w:bottom="1080" w:left="1080" w:header="540" w:footer="540" w:gutter="0"/><w:cols w:space="720"/></w:sectPr></w:body></w:document>)"));
    std::string letter = document_xml("", std::string("rId5"), PaperSize::Letter);
    EXPECT_TRUE(has(letter, R"(<w:sectPr><w:footerReference w:type="default" r:id="rId5"/><w:pgSz w:w="12240" w:h="15840"/>)"));
    std::vector<std::string> prefixes;
    // Cuts out the name between "xmlns:", which is six characters long, and the next equals sign,
    // then resumes one character further on. The list fixes both the set of prefixes and their
    // order.
    for (std::size_t at = NAMESPACE_SET.find("xmlns:"); at != std::string_view::npos; at = NAMESPACE_SET.find("xmlns:", at + 1))
        prefixes.emplace_back(NAMESPACE_SET.substr(at + 6, NAMESPACE_SET.find('=', at) - at - 6));
    EXPECT_EQ(prefixes, (std::vector<std::string>{"w", "r", "wp", "a", "pic", "m"}));

    EXPECT_FALSE(has(settings_xml(false), "footnotePr"));
    // Ids -1 and 0 are the separator notes that footnotes_xml writes ahead of the caller's notes.
    // The settings must name the same two, and real notes start at 1.
    EXPECT_TRUE(has(settings_xml(true), R"(<w:defaultTabStop w:val="720"/><w:footnotePr><w:footnote w:id="-1"/><w:footnote w:id="0"/></w:footnotePr><w:compat>)"));
    EXPECT_TRUE(has(settings_xml(false), R"(w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15")"));
    std::string notes = footnotes_xml("<w:footnote w:id=\"1\"/>");
    EXPECT_TRUE(has(notes, R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:type="continuationSeparator" w:id="0">)"));
    EXPECT_TRUE(notes.ends_with("<w:continuationSeparator/></w:r></w:p></w:footnote><w:footnote w:id=\"1\"/></w:footnotes>"));

    std::string footer = footer_xml(base_palette(Theme::PaperLight), 1.0);
    const std::string rpr = R"(<w:rPr><w:color w:val="6B6B66"/><w:sz w:val="17"/><w:szCs w:val="17"/></w:rPr>)";
    EXPECT_TRUE(has(footer, "<w:r>" + rpr + R"(<w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>)"));
    EXPECT_TRUE(has(footer, "<w:r>" + rpr + R"(<w:t>1</w:t></w:r><w:r>)" + rpr + R"(<w:fldChar w:fldCharType="end"/></w:r><w:r>)" + rpr + R"(<w:t xml:space="preserve"> / </w:t></w:r><w:r>)" + rpr + R"(<w:fldChar w:fldCharType="begin"/></w:r>)"));
    EXPECT_TRUE(has(footer, R"(<w:instrText xml:space="preserve"> NUMPAGES </w:instrText>)"));
    // Two fields, page number and page count, each with a begin, a separate and an end mark, make
    // six.
    EXPECT_EQ(attribute_values(footer, "w:fldChar", "w:fldCharType").size(), 6u);
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and both can use
// the name minimal.docx.
class Readers : public ::testing::Test {
protected:
    std::string write(const Assembly& a) {
        std::string path = (folder_ / "minimal.docx").string();
        std::string bytes = assemble(a);
        auto verified = verify_docx_package(bytes);
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // called on a valid package. The failure is not fatal: the file is still written and the
        // reader still runs.
        EXPECT_TRUE(verified) << verified.error().text;
        write_bytes(path, bytes);
        return path;
    }
    ScratchFolder folder_;
};

TEST_F(Readers, PandocReadsTheParagraph) {
    Assembly a;
    a.footer = true;
    Said said = run({"/usr/bin/pandoc", "-f", "docx", "-t", "plain", "--wrap=none", write(a)});
    EXPECT_EQ(said.status, 0) << said.text;
    // The match is exact, so the footer's page numbers must not show up in pandoc's text although
    // the footer is switched on.
    EXPECT_EQ(said.text, "A paragraph of text.\n");
}

TEST_F(Readers, LibreOfficeConvertsItToAPdfOfThePaper) {
    Assembly a;
    a.footer = true;
    a.paper = PaperSize::Letter;
    std::string path = write(a);
    // A profile inside the scratch folder keeps this run apart from the user's own LibreOffice
    // settings and from any instance already open.
    std::string profile = "file://" + (folder_ / "profile").string();
    Said said = run({"/usr/bin/soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                     "--outdir", folder_.path().string(), path});
    ASSERT_EQ(said.status, 0) << said.text;
    Said info = run({"/usr/bin/pdfinfo", (folder_ / "minimal.pdf").string()});
    // The converter's output is added to the message because a missing PDF would first show up
    // here, and that output is what could explain it.
    ASSERT_EQ(info.status, 0) << info.text << said.text;
    // The page size in twips divided by 20 gives points: 12240 / 20 = 612 and 15840 / 20 = 792.
    EXPECT_TRUE(has(info.text, "612 x 792 pts (letter)")) << info.text;
    Said text = run({"/usr/bin/pdftotext", (folder_ / "minimal.pdf").string(), "-"});
    EXPECT_TRUE(has(text.text, "A paragraph of text.")) << text.text;
    // Both spellings are accepted because pdftotext rebuilds spaces from glyph positions and may
    // drop those around the slash. The page count shows that the footer fields were evaluated.
    EXPECT_TRUE(has(text.text, "1/1") || has(text.text, "1 / 1")) << text.text;
}

}  // namespace
}  // namespace morv::docx
