// Tokenizer: the token stream of the HTML forms that clipboard HTML holds, and of broken ones.
#include "core/clipboard/html/tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morv::clipboard {
namespace {

// One line per token: <name a="v" ...>, </name>, "text", [conditional].
std::string spell(std::string_view html) {
    std::string out;
    // The tokenizer is given a view, so `html` has to outlive the loop; callers pass strings that
    // live until spell returns.
    Tokenizer tokenizer(html);
    while (std::optional<HtmlToken> token = tokenizer.next()) {
        // One space parts the tokens, which makes token borders visible: "a < b" spells as three
        // quoted texts, "a ", "<" and " b", not as one.
        if (!out.empty())
            out += ' ';
        if (const auto* s = std::get_if<StartTag>(&*token)) {
            out += "<" + s->name;
            for (const Attribute& a : s->attrs)
                out += " " + a.name + "=\"" + a.value + "\"";
            out += ">";
        } else if (const auto* e = std::get_if<EndTag>(&*token)) {
            out += "</" + e->name + ">";
        } else if (const auto* t = std::get_if<Text>(&*token)) {
            // Text is spelled as the token holds it, with its references still undecoded, whereas
            // attribute values come out of the tokenizer already decoded.
            out += "\"" + std::string(t->text) + "\"";
        } else {
            // std::get throws when the token holds some other alternative, so a token kind added
            // without a branch here fails the test instead of being misprinted.
            out += "[" + std::string(std::get<Conditional>(*token).text) + "]";
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::string html;
    std::string tokens;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name for the
// parameter; without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Tokens : public ::testing::TestWithParam<Case> {};

TEST_P(Tokens, Are) { EXPECT_EQ(spell(GetParam().html), GetParam().tokens) << GetParam().html; }

// In QueryKeepsLegacyNameBeforeEquals, "&copy" stays literal because "=" follows it, "&amp;"
// becomes "&", and the final "&lt" becomes "<" because nothing follows it in the value.
INSTANTIATE_TEST_SUITE_P(Forms, Tokens, ::testing::Values(
    Case{"Empty", "", ""},
    Case{"TextOnly", "plain", "\"plain\""},
    Case{"UpperCaseNames", "<B CLASS=Big>x</B>", "<b class=\"Big\"> \"x\" </b>"},
    Case{"SelfClosingLineBreak", "<br/><br />", "<br> <br>"},
    Case{"AttributeWithoutValue", "<input checked type=checkbox>", "<input checked=\"\" type=\"checkbox\">"},
    Case{"ApostropheValueDecoded", "<a title='a &amp; b'>", "<a title=\"a & b\">"},
    Case{"UnquotedValueKeepsSlash", "<a href=/x/y/>t", "<a href=\"/x/y/\"> \"t\""},
    Case{"SpacesAroundEquals", "<td colspan = 3 >", "<td colspan=\"3\">"},
    Case{"StrayCharactersInTag", "<p / = a>", "<p a=\"\">"},
    Case{"QueryKeepsLegacyNameBeforeEquals", "<a href=\"?a=1&copy=2&amp;b=&lt\">", "<a href=\"?a=1&copy=2&b=<\">"},
    Case{"LessThanBeforeSpaceOrDigit", "a < b <3", "\"a \" \"<\" \" b \" \"<\" \"3\""},
    Case{"LoneLessThanAtEnd", "x<", "\"x\" \"<\""},
    Case{"CommentThenText", "<!-- c -->after", "\"after\""},
    Case{"UnclosedComment", "a<!-- never closed <b>", "\"a\""},
    Case{"DeclarationsGiveNothing", "<!DOCTYPE html><?xml version=\"1.0\"?>x", "\"x\""},
    Case{"EndTagWithoutLetter", "a</ >b</3>c", "\"a\" \"b\" \"c\""},
    Case{"EndTagWithSpace", "</DIV  >", "</div>"},
    Case{"CdataHoldsLessThan", "<![CDATA[a<b]]>c", "\"a<b\" \"c\""},
    Case{"UnclosedCdata", "<![CDATA[a<b", "\"a<b\""},
    Case{"WordConditionals", "<![if !supportLists]>1.<![endif]>", "[if !supportLists] \"1.\" [endif]"},
    Case{"ConditionalTrimmed", "<![ \u00a0 endif \t]>", "[endif]"},
    Case{"ScriptRemovedWhole", "<script>if (a<b) x()</script>after", "\"after\""},
    Case{"ScriptMixedCase", "<ScRiPt type=x>a</SCRIPT >b", "\"b\""},
    Case{"ScriptEndNeedsBoundary", "<script>a</scripts>b</script>c", "\"c\""},
    Case{"StyleWithoutEndRemovesRest", "a<style>p { }<p>never", "\"a\""},
    Case{"TitleAndTextarea", "<title>t</title><textarea>u</textarea>v", "\"v\""},
    Case{"UnclosedQuoteRunsToEnd", "<a href=\"x>y", "<a href=\"x>y\">"},
    Case{"UnclosedTag", "<p class=a", "<p class=\"a\">"},
    Case{"DuplicateAttributesKept", "<a x=1 X=2>", "<a x=\"1\" x=\"2\">"}));

TEST(TokenizerCaps, TagKeepsFirst64Attributes) {
    std::string html = "<p";
    for (int i = 0; i < 70; ++i)
        html += " a" + std::to_string(i) + "=" + std::to_string(i);
    // The text after the tag shows that the attributes past the cap are still consumed: if a64 to
    // a69 were left unread, they would turn up in the second token.
    html += ">text";
    Tokenizer tokenizer(html);
    auto first = tokenizer.next();
    ASSERT_TRUE(first && std::holds_alternative<StartTag>(*first));
    const auto& tag = std::get<StartTag>(*first);
    ASSERT_EQ(tag.attrs.size(), MAX_ATTRIBUTES);
    EXPECT_EQ(tag.attrs.back().name, "a63");
    EXPECT_EQ(tag.attrs.back().value, "63");
    auto second = tokenizer.next();
    ASSERT_TRUE(second && std::holds_alternative<Text>(*second));
    EXPECT_EQ(std::get<Text>(*second).text, "text");
}

TEST(TokenizerCaps, TextIsASliceOfTheInput) {
    std::string html = "<p>a &amp; b</p>";
    Tokenizer tokenizer(html);
    // Skips the start tag of the paragraph, so that the next token is its text.
    tokenizer.next();
    auto text = tokenizer.next();
    ASSERT_TRUE(text && std::holds_alternative<Text>(*text));
    std::string_view slice = std::get<Text>(*text).text;
    EXPECT_EQ(slice, "a &amp; b");
    // Equal addresses prove that nothing was copied; 3 is the length of "<p>".
    EXPECT_EQ(slice.data(), html.data() + 3);
}

TEST(TokenizerCaps, NulInAttributeValueBecomesReplacement) {
    // The length is passed because a string built from a plain literal would stop at the NUL; the
    // 15 bytes count the NUL but not the literal's terminator.
    std::string html("<a title=\"x\0y\">", 15);
    EXPECT_EQ(spell(html), "<a title=\"x\xEF\xBF\xBDy\">");
}

}  // namespace
}  // namespace morv::clipboard
