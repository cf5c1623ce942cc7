// The package verifier: packages of the part writers pass with their summary; packages broken
// one way each fail with that problem's text; and the XML scanner's name and text rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/docx_export/testing/docx_testing.hpp"
#include "app/docx_export/verify.hpp"

namespace morv::docx {
namespace {

using namespace testing;
using Parts = std::vector<zip::PackagePart>;

// A string_view can't be joined to a literal with +, so the cases below wrap it in std::string
// first.
constexpr std::string_view DECL = XML_DECLARATION;

// The richest valid package, with a footer, a note, a table, a link and an image. It must pass
// unchanged, because the broken cases start from it and blame their one alteration for the
// failure.
Assembly with_notes() {
    Assembly a;
    a.footer = true;
    a.body += R"(<w:p><w:r><w:footnoteReference w:id="1"/></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)"
              R"(<w:tbl><w:tblGrid><w:gridCol w:w="3249"/><w:gridCol w:w="6497"/></w:tblGrid></w:tbl>)"
              R"(<w:p><w:hyperlink r:id="rId4" w:history="1"/><a:blip r:embed="rId5"/><w:t>&#x41;&amp;&#65;</w:t></w:p>)";
    // The order matters: the body refers to these by the ids they get on assembly, rId4 for the
    // hyperlink and rId5 for the image. Adding a link ahead of them would shift both.
    a.links = {{"hyperlink", "https://example.com/a b"}, {"image", "media/image1.png"}};
    // The first few bytes of a PNG are enough, since the package passes without holding a whole
    // image. The name is relative to word/, and the verifier reports it as word/media/image1.png.
    a.media = {{"media/image1.png", "\x89PNG\r\n"}};
    a.notes = R"(<w:footnote w:id="1"><w:p><w:r><w:t>Note</w:t></w:r></w:p></w:footnote>)";
    return a;
}

// The reference points into the vector, so it must not be kept across a push_back or a drop. An
// unknown name aborts, so a misspelt part can't turn a case into one that alters nothing.
zip::PackagePart& part(Parts& parts, std::string_view name) {
    auto found = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.name == name; });
    if (found == parts.end())
        std::abort();
    return *found;
}

// An unknown name removes nothing. The package then stays valid and the case fails at its
// ASSERT_FALSE.
void drop(Parts& parts, std::string_view name) {
    std::erase_if(parts, [&](const auto& p) { return p.name == name; });
}

// The main document with `body` in place of its body text.
void set_body(Parts& parts, std::string_view body) {
    // This replaces the whole body, so the fixture's note references, link and image go too, while
    // their parts and relationships stay in the package.
    part(parts, "word/document.xml").data = document_xml(body, std::nullopt, PaperSize::A4);
}

TEST(Verify, PackagesOfThePartWritersPass) {
    auto plain = verify_docx_package(assemble(Assembly{}));
    ASSERT_TRUE(plain) << plain.error().text;
    // The smallest package has 8 parts. The full one below has 12: the notes, their relationships,
    // the footer and the image come on top.
    EXPECT_EQ(plain->part_names.size(), 8u);
    EXPECT_FALSE(plain->footnotes);
    EXPECT_TRUE(plain->footnote_ids.empty());

    auto full = verify_docx_package(assemble(with_notes()));
    ASSERT_TRUE(full) << full.error().text;
    // The names are compared in package order, not sorted.
    EXPECT_EQ(full->part_names,
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/document.xml",
                                        "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml",
                                        "word/settings.xml", "word/footnotes.xml", "word/_rels/footnotes.xml.rels",
                                        "word/footer1.xml", "word/media/image1.png"}));
    EXPECT_EQ(full->table_grids, (std::vector<std::vector<long>>{{3249, 6497}}));
    ASSERT_EQ(full->media.size(), 1u);
    EXPECT_EQ(full->media[0].name, "word/media/image1.png");
    EXPECT_EQ(full->media[0].bytes, "\x89PNG\r\n");
    // Note 1 is listed once although the body refers to it twice, and Word's separator notes, -1
    // and 0, don't appear.
    EXPECT_EQ(full->footnote_ids, std::vector<long>{1});
    ASSERT_TRUE(full->footnotes);
    EXPECT_TRUE(full->footnotes->ends_with("</w:footnotes>"));
    EXPECT_TRUE(full->document.find("<w:tblGrid>") != std::string::npos);
}

// Each case alters a fresh copy of the valid parts and expects the exact text of the problem. The
// parts are zipped again after the change, so apart from the last case the ZIP itself is sound and
// the failure comes from what the parts hold.
TEST(Verify, BrokenPackagesFailWithTheirProblem) {
    struct Case {
        std::string_view what;
        std::function<void(Parts&)> alter;
        std::string error;
    };
    // In the crossed tags, w:r is the innermost open element when </w:p> arrives, so that end tag
    // is the one named. An unbalanced document lists the elements still open and counts its roots:
    // two roots leave the list empty, and a.b left open names both. The lone byte C3 starts a
    // two-byte UTF-8 sequence that never ends.
    const Case cases[] = {
        {"_rels/.rels first", [](Parts& p) { std::swap(p[0], p[1]); }, "[Content_Types].xml must be the first part"},
        {"no settings", [](Parts& p) { drop(p, "word/settings.xml"); }, "missing word/settings.xml"},
        {"no core properties", [](Parts& p) { drop(p, "docProps/core.xml"); }, "missing docProps/core.xml"},
        {"crossed end tags", [](Parts& p) { set_body(p, "<w:p><w:r></w:p></w:r>"); }, "word/document.xml: mismatched </w:p>"},
        {"two roots", [](Parts& p) { part(p, "word/settings.xml").data = std::string(DECL) + "<w:a/><w:b/>"; },
         "word/settings.xml: unbalanced document (open: , roots: 2)"},
        {"left open", [](Parts& p) { part(p, "word/settings.xml").data = std::string(DECL) + "<w:a><w:b>"; },
         "word/settings.xml: unbalanced document (open: w:a, w:b, roots: 1)"},
        {"no root", [](Parts& p) { part(p, "word/settings.xml").data = std::string(DECL); },
         "word/settings.xml: unbalanced document (open: , roots: 0)"},
        {"unquoted attribute", [](Parts& p) { set_body(p, "<w:p w:x=1/>"); }, "word/document.xml: unquoted attribute"},
        {"repeated attribute", [](Parts& p) { set_body(p, R"(<w:p w:x="1" w:x="2"/>)"); },
         "word/document.xml: bad or duplicate attribute w:x on w:p"},
        {"attribute without value", [](Parts& p) { set_body(p, "<w:p w:x/>"); },
         "word/document.xml: attribute without value"},
        {"unterminated attribute", [](Parts& p) { set_body(p, "<w:p w:x='1/>"); },
         "word/document.xml: unterminated attribute"},
        {"&nbsp;", [](Parts& p) { set_body(p, "<w:t>a&nbsp;b</w:t>"); }, "word/document.xml: bad reference &nbsp;"},
        {"a reference to U+0001", [](Parts& p) { set_body(p, "<w:t>&#1;</w:t>"); }, "word/document.xml: bad reference &#1;"},
        {"unterminated reference", [](Parts& p) { set_body(p, "<w:t>a & b</w:t>"); },
         "word/document.xml: unterminated reference"},
        {"a control character", [](Parts& p) { set_body(p, "<w:t>a\x0C</w:t>"); },
         "word/document.xml: illegal character U+000C"},
        {"]]> in text", [](Parts& p) { set_body(p, "<w:t>]]></w:t>"); }, "word/document.xml: markup character in text"},
        {"bad element name", [](Parts& p) { set_body(p, "<1p/>"); }, "word/document.xml: bad element name 1p"},
        {"unterminated tag", [](Parts& p) { part(p, "word/styles.xml").data += "<w:x"; }, "word/styles.xml: unterminated tag"},
        {"text outside the root", [](Parts& p) { part(p, "word/styles.xml").data += "tail"; },
         "word/styles.xml: text outside the root element"},
        {"not UTF-8", [](Parts& p) { part(p, "word/styles.xml").data += "\xC3"; }, "word/styles.xml is not UTF-8"},
        {"a media part without content type", [](Parts& p) { p.push_back({"word/media/image9.gif", "GIF89a"}); },
         "no content type for word/media/image9.gif"},
        {"an undefined relationship", [](Parts& p) { set_body(p, R"(<w:p><a:blip r:embed="rId9"/></w:p>)"); },
         "word/document.xml: undefined relationship rId9"},
        {"an undefined link", [](Parts& p) { set_body(p, R"(<w:hyperlink r:id="rId77"/>)"); },
         "word/document.xml: undefined relationship rId77"},
        {"a relationship to a missing part", [](Parts& p) { drop(p, "word/media/image1.png"); },
         "word/document.xml: rId5 points at missing word/media/image1.png"},
        {"no document relationships", [](Parts& p) { drop(p, "word/_rels/document.xml.rels"); },
         "missing word/_rels/document.xml.rels"},
        {"no footnote relationships", [](Parts& p) { drop(p, "word/_rels/footnotes.xml.rels"); },
         "missing relationships for word/footnotes.xml"},
        {"footnote references [1, 2] against [1]",
         [](Parts& p) {
             // The body names 2 before 1, yet the message lists [1, 2], so the ids are sorted
             // before they are printed.
             set_body(p, R"(<w:p><w:footnoteReference w:id="2"/><w:footnoteReference w:id="1"/></w:p>)");
         },
         "footnote references [1, 2] do not match footnotes [1]"},
        {"a reference without the part",
         [](Parts& p) {
             // Dropping the notes alone would leave a relationship to a missing part, which is a
             // different problem. The document's relationships are therefore rewritten with the
             // styles entry alone, and the body is replaced because its rId4 and rId5 would no
             // longer be defined.
             drop(p, "word/footnotes.xml");
             drop(p, "word/_rels/footnotes.xml.rels");
             RelationshipList rels;
             rels.add("styles", "styles.xml");
             part(p, "word/_rels/document.xml.rels").data = relationships_xml(rels);
             set_body(p, R"(<w:p><w:footnoteReference w:id="1"/></w:p>)");
         },
         "footnote references [1] do not match footnotes []"},
        {"no separator", [](Parts& p) { part(p, "word/footnotes.xml").data = std::string(DECL) + "<w:footnotes/>"; },
         "footnotes.xml lacks Word's separator (-1) or continuation (0)"},
        {"a note with a reference",
         [](Parts& p) {
             // The note keeps the id 1 that the body refers to, so the two lists of ids match and
             // the reference inside the note is what fails.
             part(p, "word/footnotes.xml").data =
                 footnotes_xml(R"(<w:footnote w:id="1"><w:p><w:footnoteReference w:id="1"/></w:p></w:footnote>)");
         },
         "a footnote references another footnote"},
        {"a package that is no ZIP", [](Parts& p) { p.clear(); }, ""},
    };
    for (const Case& c : cases) {
        // The parts are built anew for each case, so no alteration carries over to the next.
        Parts parts = assemble_parts(with_notes());
        c.alter(parts);
        // The last case empties the list, and plain text then stands in for the package.
        std::string bytes = parts.empty() ? std::string("this is not a package at all, only text") : zip_parts(parts);
        auto verified = verify_docx_package(bytes);
        ASSERT_FALSE(verified) << c.what;
        // An empty expectation marks that case: the ZIP reader fails to find the archive's end
        // record before any part is looked at.
        EXPECT_EQ(verified.error().text, c.error.empty() ? "bad end of central directory" : c.error) << c.what;
    }
}

TEST(Verify, NamesAndText) {
    struct Name {
        std::string_view name;
        bool ok;
    };
    // Digits, hyphens and dots may follow the first character but not be it. Letters and digits
    // beyond ASCII count as well, so é may start a name and an Arabic digit may continue one,
    // while the euro sign is neither.
    const Name names[] = {
        {"w:p", true},  {"_a", true},  {"a-b.c", true}, {"é", true},   {"x٣", true},  {"", false}, {"1a", false},
        {"-a", false},  {".a", false}, {"a b", false},  {"a/", false}, {"a\"", false}, {"a=b", false}, {"€", false},
    };
    for (const Name& n : names)
        EXPECT_EQ(xml_name_ok(n.name), n.ok) << n.name;

    struct Text {
        std::string_view text;
        std::optional<std::string> error;
    };
    // The first problem in the text is the one reported, so U+0001 wins over the &nbsp; after it.
    // References must be one of the five XML names, in lower case, or a number that XML allows:
    // D800 is a surrogate and 110000 is one past the last code point. A lone > passes, and only
    // the unbroken sequence ]]> is refused.
    const Text texts[] = {
        {"plain", std::nullopt},
        {"&lt;&gt;&amp;&quot;&apos;&#x41;&#65;&#x1F600;", std::nullopt},
        {"tab\tline\nreturn\r", std::nullopt},
        {"\xEF\xBF\xBE", "illegal character U+FFFE"},
        {"\x01&nbsp;", "illegal character U+0001"},
        {"&x", "unterminated reference"},
        {"&;", "bad reference &;"},
        {"&#;", "bad reference &#;"},
        {"&#xD800;", "bad reference &#xD800;"},
        {"&#x110000;", "bad reference &#x110000;"},
        {"&#12a;", "bad reference &#12a;"},
        {"&LT;", "bad reference &LT;"},
        {"a<b", "markup character in text"},
        {"a]]>b", "markup character in text"},
        {"a]]b>", std::nullopt},
    };
    for (const Text& t : texts)
        EXPECT_EQ(xml_text_error(t.text), t.error) << t.text;
}

// Names must match in full: w:ab isn't taken for w:a, nor w:rsid for w:id. An element without the
// attribute adds nothing, while an empty value adds an empty string.
TEST(Verify, AttributeValuesOfAnElement) {
    std::string_view xml = R"(<w:a w:id="1"/><w:ab w:id="2"/><w:a w:rsid="9" w:id="3">x</w:a><w:a>y</w:a><w:a w:id=""/>)";
    EXPECT_EQ(attribute_values(xml, "w:a", "w:id"), (std::vector<std::string>{"1", "3", ""}));
    EXPECT_TRUE(attribute_values(xml, "w:b", "w:id").empty());
}

}  // namespace
}  // namespace morv::docx
